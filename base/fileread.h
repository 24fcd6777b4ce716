// A regular file of known size read into memory at once: the one read of
// --input and of "Load local RWX".
//
// Most of the time of a large read goes to the kernel providing the fresh
// pages of the buffer (a fault, a zeroed page and the copy for every 4 KiB),
// one page after the other. The file is read in up to four parts side by
// side, each on a thread of its own with pread, so that the pages come side
// by side too: a whole run over 100 MB took a quarter less, over 10 MB a
// sixth (docs/performance.md, "The road at its floor"). A file of less than
// two parts' worth is read on the calling thread alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nimb {

// Reads the first `size` bytes of the file open as `fd` into `into`, from
// the file's start, with pread: the descriptor's position does not move.
// Returns how many bytes from the start were read without a gap: `size`, or
// fewer when the file ends sooner (it shrank meanwhile); or -1 with errno
// set when a read fails.
std::int64_t readFileStart(int fd, char* into, std::size_t size);

} // namespace nimb
