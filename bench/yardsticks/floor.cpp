// The floor of a run over a local cycle file, as a whole process: read the
// file once, find its lines once with memchr, write its bytes to a temporary
// file in the output folder and rename that to METAR.rwx. Nothing a run of
// Nimbulator does can take less.
//
// usage: bench_floor FILE FOLDER
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "bench_floor: %s: %s\n", what, std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_floor FILE FOLDER\n", stderr);
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0)
        return fail("open");
    // Page-aligned, as the program reads its --input: a read into a buffer
    // that starts inside a page is copied at about half the speed.
    struct Text {
        char* bytes;
        std::size_t length;
        char* data() { return bytes; }
        std::size_t size() const { return length; }
        ~Text() { std::free(bytes); }
    };
    const std::size_t length = static_cast<std::size_t>(st.st_size);
    const long page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    Text text{static_cast<char*>(
                  std::aligned_alloc(std::size_t(page), (length + std::size_t(page)) /
                                                            std::size_t(page) * std::size_t(page))),
              length};
    if (!text.bytes)
        return fail("aligned_alloc");
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(in, text.data() + got, text.size() - got);
        if (n <= 0)
            return fail("read");
        got += static_cast<std::size_t>(n);
    }
    ::close(in);

    std::size_t lines = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        ++lines;
        p = lf ? static_cast<const char*>(lf) + 1 : end;
    }

    const std::string folder = argv[2];
    std::string temp = folder + "/.METAR.rwx.XXXXXX";
    const int out = ::mkstemp(temp.data());
    if (out < 0)
        return fail("mkstemp");
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(out, text.data() + done, text.size() - done);
        if (n <= 0)
            return fail("write");
        done += static_cast<std::size_t>(n);
    }
    if (::close(out) != 0 || std::rename(temp.c_str(), (folder + "/METAR.rwx").c_str()) != 0)
        return fail("close/rename");
    std::printf("%zu lines\n", lines);
    return 0;
}
