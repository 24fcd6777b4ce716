#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace nimb {

// Has the kernel provide the whole pages of [data, data + size) at once,
// ready for writing, instead of one page fault for every page as a buffer
// fills (a 1 MB body is 256 faults). A kernel without it (before 5.14)
// refuses the call and the pages fault as before.
inline void populateForWriting(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (std::uintptr_t(data) + size) & ~(page - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace nimb
