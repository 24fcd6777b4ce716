// The files the program writes, as its parts see them: a FilePort names and
// creates them, an OutStream writes one and puts it in place at once.
// StdFilePort (base/stdfileport.h) is the one real implementation, over
// std::filesystem and POSIX files, that everybody uses.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nimb {

// An output file being written. Nothing reaches the named file until commit()
// succeeds: the text goes to a temporary file in the same folder, which is
// flushed and renamed over the old file. In a folder that takes no new file
// but holds a target this process may write, the text is kept until commit() and then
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
    // Each of lines as writeLine writes it, in one call.
    virtual void writeLines(std::span<const std::string_view> lines) {
        for (std::string_view line : lines) {
            writeLine(line);
        }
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
