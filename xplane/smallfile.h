// A small file of the plugin's contract (its settings, its status) read
// whole without ever blocking: what is at the path is looked at before it is
// opened, so a FIFO or a device there is named and never read; a regular
// file is opened non-blocking and looked at again once open (it may have been
// replaced meanwhile). Standard library and POSIX only: the plugin uses it
// too.
#pragma once

#include "base/filedescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace nimb::xplane {

struct SmallFile {
    enum class Kind {
        Read,       // `text` holds it
        Missing,    // nothing at the path
        NotAFile,   // a folder, a FIFO, a device or a socket: `what` says which; never opened
        TooLarge,   // over the bound: `what` gives its size ("65 MiB"); not read
        Unreadable, // `what` is the system's reason
    };
    Kind kind = Kind::Missing;
    std::string what;
    std::string text;
};

// A size in whole MiB, rounded up: "65 MiB".
std::string mebibytes(std::int64_t bytes);

// Reads the file at `path` whole when it is a regular file of at most
// maxBytes. One that grows while it is read is Unreadable ("it grew while it
// was read"): the program and the plugin write a new file and rename it over
// the old one, so a file that grows is written by something else.
SmallFile readSmallFile(const std::string& path, std::size_t maxBytes);

// What a file of another kind than a regular file is: "a folder", "a FIFO",
// "a device", "a socket".
std::string kindOfFile(mode_t mode);

// Looks at `path` without opening it: Missing, NotAFile or Unreadable with
// `what`, or Read for a regular file (then `st` holds what stat gave).
SmallFile::Kind lookAtFile(const std::string& path, struct stat& st, std::string& what);

// Opens a regular file non-blocking and looks at what was opened. An invalid
// descriptor with `kind` (NotAFile or Unreadable) and `what` on failure.
FileDescriptor openRegularFile(const std::string& path, struct stat& st, SmallFile::Kind& kind,
                               std::string& what);

} // namespace nimb::xplane
