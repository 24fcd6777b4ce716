// Runs one program as a whole process and prints its wall time from fork to
// its end and its peak resident memory: "NANOSECONDS MAXRSS_KIB". Standard
// input and error are /dev/null, standard output goes to OUT (a file that is
// created or truncated, or /dev/null).
//
// The measuring script could spawn the programs itself, but a child's
// ru_maxrss starts from the memory of the process it was forked from; this
// program is small, so the figure is the child's own.
//
// usage: bench_spawn OUT PROGRAM [ARGUMENT...]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_spawn OUT PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    timespec start{}, end{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("bench_spawn: fork");
        return 1;
    }
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0)
            ::_exit(126);
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("bench_spawn: wait4");
            return 1;
        }
    }
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    const long long ns = (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
    std::printf("%lld %ld\n", ns, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_spawn: %s ended with status %d\n", argv[2], status);
        return 1;
    }
    return 0;
}
