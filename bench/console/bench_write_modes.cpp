// How METAR.rwx can be written, and what replacing it costs, outside the
// program: the rows of a cycle file (lines of 10 characters or more that are
// not date stamps, as the processing keeps them) written to a temporary file
// in FOLDER, which is then renamed over FOLDER/out, five times each way:
//
//   buffer   rows and line feeds copied into a 1 MiB buffer, written when full
//            (what the program's file stream does)
//   writev2  writev(2) of (row, "\n") pairs straight from the text, 1024
//            segments a call
//   writev1  writev(2) of each row with the line feed that follows it in the
//            text
//   whole    the whole text in one write(2), as bench_floor writes it
//   fresh    the buffer way, into a folder without the old file: the rename
//            replaces nothing
//
// Prints the time of the writes and of close + rename for each.
//
// usage: bench_write_modes FILE FOLDER
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

double nowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool isDateStamp(std::string_view line) {
    return line.size() >= 5 && line[4] == '/' && line[0] >= '0' && line[0] <= '9';
}

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            std::perror("write");
            std::exit(1);
        }
        data += n;
        size -= std::size_t(n);
    }
}

void writevAll(int fd, iovec* v, int count) {
    // Partial writes do not happen on a regular file short of a full disk.
    if (::writev(fd, v, count) < 0) {
        std::perror("writev");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_write_modes FILE FOLDER\n", stderr);
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::string text(std::size_t(st.st_size), '\0');
    for (std::size_t got = 0; got < text.size();) {
        const ssize_t n = ::read(in, text.data() + got, text.size() - got);
        if (n <= 0) {
            std::perror("read");
            return 1;
        }
        got += std::size_t(n);
    }
    ::close(in);
    std::vector<std::string_view> rows;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string::npos)
            lf = text.size();
        const std::string_view line(text.data() + pos, lf - pos);
        // The last line needs a line feed of its own in writev1: left out.
        if (line.size() >= 10 && !isDateStamp(line) && lf < text.size())
            rows.push_back(line);
        pos = lf + 1;
    }

    const std::string folder = argv[2];
    const std::string fresh = folder + "/fresh";
    ::mkdir(fresh.c_str(), 0755);
    std::printf("%zu rows\n", rows.size());
    for (const char* mode : {"buffer", "writev2", "writev1", "whole", "fresh"}) {
        const std::string m = mode;
        const std::string dir = m == "fresh" ? fresh : folder;
        for (int rep = 0; rep < 5; ++rep) {
            const std::string temp = dir + "/.out.tmp", out = dir + "/out";
            if (m == "fresh")
                ::unlink(out.c_str());
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) {
                std::perror(temp.c_str());
                return 1;
            }
            const double t0 = nowMs();
            if (m == "buffer" || m == "fresh") {
                std::string buffer;
                buffer.reserve(1 << 20);
                for (std::string_view r : rows) {
                    if (buffer.size() + r.size() + 1 > (1u << 20)) {
                        writeAll(fd, buffer.data(), buffer.size());
                        buffer.clear();
                    }
                    buffer.append(r);
                    buffer.push_back('\n');
                }
                writeAll(fd, buffer.data(), buffer.size());
            } else if (m == "writev2" || m == "writev1") {
                static char lf[] = "\n";
                std::vector<iovec> v;
                v.reserve(1024);
                for (std::string_view r : rows) {
                    if (m == "writev2") {
                        v.push_back({const_cast<char*>(r.data()), r.size()});
                        v.push_back({lf, 1});
                    } else {
                        v.push_back({const_cast<char*>(r.data()), r.size() + 1});
                    }
                    if (v.size() >= 1024) {
                        writevAll(fd, v.data(), int(v.size()));
                        v.clear();
                    }
                }
                if (!v.empty())
                    writevAll(fd, v.data(), int(v.size()));
            } else {
                writeAll(fd, text.data(), text.size());
            }
            const double t1 = nowMs();
            if (::close(fd) != 0 || std::rename(temp.c_str(), out.c_str()) != 0) {
                std::perror("close/rename");
                return 1;
            }
            const double t2 = nowMs();
            std::printf("%-8s write %7.1f ms   close+rename %6.1f ms\n", mode, t1 - t0, t2 - t1);
            ::usleep(200 * 1000);
        }
    }
    return 0;
}
