// The two small ports through which the cycle-file processing talks to the
// world. The GUI implements DisplayPort over the main window and the download
// window; the console mode implements it over stdout. FilePort has one real
// implementation over std::filesystem (StdFilePort) that everybody uses.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nimb {

// Everything processData reads from, and writes back into, the window (and the
// application-wide state) of the run.
class DisplayPort {
  public:
    virtual ~DisplayPort() = default;

    // The three switches: "Save RAW file", "Apply ICAO Filter", "Save METAR file".
    virtual bool saveRawChecked() const = 0;
    virtual bool applyFilterChecked() const = 0;
    virtual bool saveMetarChecked() const = 0;

    // "Keep every report line": every report line of the text as it has
    // them, in place of one newest report per station.
    virtual bool keepEveryReportChecked() const { return false; }
    // The age limit of the newest-report rule in hours (1 to 6; a value out
    // of that range is taken as the nearest end).
    virtual int maxReportAgeHours() const { return 2; }

    // The filter list, first to last.
    virtual std::size_t filterRowCount() const = 0;
    virtual std::string filterRow(std::size_t index) const = 0;

    // The station list. clearStations() starts a rebuild, stationsComplete()
    // ends it (a list view may defer its redraw until then).
    virtual void clearStations() = 0;
    virtual void appendStation(std::string_view row) = 0;
    virtual void stationsComplete() {}
    virtual std::size_t stationCount() const = 0;
    // Valid until the station list changes next.
    virtual std::string_view stationRow(std::size_t index) const = 0;

    // Texts.
    virtual void setCountText(const std::string& text) = 0;
    virtual void showStatus(const std::string& text, bool redrawNow) = 0;
    virtual void setRunCaption(const std::string& caption) = 0;

    // Application-wide state of the run: the output folders (none when unset)
    // and the candidate count of the last processed text.
    virtual std::optional<std::string> rawFolder() const = 0;
    virtual std::optional<std::string> metarFolder() const = 0;
    virtual void setCandidateCount(int count) = 0;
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
