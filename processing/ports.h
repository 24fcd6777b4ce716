// The parts through which the cycle-file processing talks to the world.
//
// A run reads its settings (RunSettings), a plain value its caller fills once
// when the run starts: the window from its switches, its filter list and the
// folders of the application, the console mode from its command line. It
// writes the station rows it keeps into a StationList (the window's list
// model, the console's rows in memory) and says what it does through a
// RunStatus, which shows what its side has room for and ignores the rest.
// FilePort has one real implementation over std::filesystem (StdFilePort)
// that everybody uses.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimb {

// What a run reads: taken once, before the run starts.
// The age limit of the newest-report rule, in hours: the range the window
// and the console offer, and the default.
inline constexpr int kMinReportAgeHours = 1;
inline constexpr int kMaxReportAgeHours = 6;
inline constexpr int kDefaultReportAgeHours = 2;

struct RunSettings {
    // The three switches: "Save RAW file", "Apply ICAO Filter", "Save METAR file".
    bool saveRaw = false;
    bool applyFilter = false;
    bool saveMetar = false;
    // The filter list, first to last.
    std::vector<std::string> filter;
    // The output folders; none when unset.
    std::optional<std::string> rawFolder;
    std::optional<std::string> metarFolder;
    // "Keep every report line": every report line of the text as it has
    // them, in place of one newest report per station.
    bool keepEveryReport = false;
    // The age limit of the newest-report rule in hours (a value out of
    // kMinReportAgeHours to kMaxReportAgeHours is taken as the nearest end).
    int maxAgeHours = kDefaultReportAgeHours;
};

// The station list a run writes. clear() starts a rebuild, complete() ends
// it (a list view may defer its redraw until then).
class StationList {
  public:
    virtual ~StationList() = default;
    virtual void clear() = 0;
    virtual void append(std::string_view row) = 0;
    virtual void complete() {}
    virtual std::size_t count() const = 0;
    // Valid until the list changes next.
    virtual std::string_view row(std::size_t index) const = 0;
};

// What a run shows. Each defaults to showing nothing, for a side that has no
// place for it.
class RunStatus {
  public:
    virtual ~RunStatus() = default;
    // A progress or error text; redrawNow: show it before the run goes on.
    virtual void show(const std::string& /*text*/, bool /*redrawNow*/) {}
    // "N stations out of M listed", once METAR.rwx has been written.
    virtual void setCountText(const std::string& /*text*/) {}
    // The caption of the run button when the run is over.
    virtual void setRunCaption(const std::string& /*caption*/) {}
    // The candidate count of the text processed (the M of the count text),
    // kept for a later rewrite of METAR.rwx from the list.
    virtual void setCandidateCount(int /*count*/) {}
};

// An output file being written. Nothing reaches the named file until commit()
// succeeds: the text goes to a temporary file in the same folder, which is
// flushed and renamed over the old file. In a folder that takes no new file
// but holds a target we may write, the text is kept until commit() and then
// written over the old file in place (replacedInPlace()).
class OutStream {
  public:
    virtual ~OutStream() = default;
    virtual void write(std::string_view text) = 0;
    // text followed by the line delimiter "\n"; a stream may do both in one
    // step (a METAR.rwx of a million rows is a million lines)
    virtual void writeLine(std::string_view text) {
        write(text);
        write("\n");
    }
    // 0 while every write so far went well, else an errno-style code.
    virtual int lastError() const = 0;
    // Flushes and renames over the target; returns 0 or an errno-style code.
    // After an error the old file is untouched and the temporary file is gone.
    // In place, space is reserved before the old file is touched, so only an
    // error in the middle of the rewrite itself could leave a mix.
    virtual int commit() = 0;
    // Closes the stream; an uncommitted stream is discarded.
    virtual void close() = 0;
    // True after a commit() that rewrote the existing file in place rather
    // than replacing it.
    virtual bool replacedInPlace() const { return false; }
};

// The first error of a stream's writes, else the error of committing it:
// 0 when the file is in place. The caller closes the stream.
inline int commitWrites(OutStream& out) {
    const int error = out.lastError();
    return error != 0 ? error : out.commit();
}

class FilePort {
  public:
    virtual ~FilePort() = default;
    virtual bool folderExists(const std::string& folder) const = 0;
    // The path of the file `name` in `folder`, or none when none can be named.
    virtual std::optional<std::string> fileInFolder(const std::string& folder,
                                                    std::string_view name) const = 0;
    virtual std::optional<std::string> fileInAppFolder(std::string_view name) const = 0;
    virtual bool fileExists(const std::string& path) const = 0;
    virtual bool deleteFile(const std::string& path) = 0;
    // An empty file opened for writing, or nullptr (with *error set) when it
    // cannot be created.
    virtual std::unique_ptr<OutStream> createTextFile(const std::string& path, int* error) = 0;
    // Mac type codes have no meaning on Linux; kept as a no-op there.
    virtual void setTypeCode(OutStream& stream, std::string_view code) = 0;
};

} // namespace nimb
