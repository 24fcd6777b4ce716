// The floor of a download that keeps what it gets, as a whole process: fetch
// the URL once with libcurl (HTTP/1.0, as the program asks), write the body
// as it arrives into a temporary file in FOLDER and rename that over
// METAR.rwx. `curl -o /dev/null` keeps nothing; an update has to store a file
// and replace the old one, and this is the least that takes.
//
// usage: bench_download_floor URL FOLDER
#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

size_t store(char* data, size_t size, size_t count, void* fd) {
    const size_t n = size * count;
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(*static_cast<int*>(fd), data + done, n - done);
        if (w <= 0)
            return 0;
        done += size_t(w);
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_download_floor URL FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[2];
    std::string temp = folder + "/.METAR.rwx.XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        std::perror("bench_download_floor: mkstemp");
        return 1;
    }
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &store);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fd);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 100L * 1024);
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    if (result != CURLE_OK || ::close(fd) != 0 ||
        std::rename(temp.c_str(), (folder + "/METAR.rwx").c_str()) != 0) {
        std::fprintf(stderr, "bench_download_floor: %s\n", curl_easy_strerror(result));
        ::unlink(temp.c_str());
        return 1;
    }
    return 0;
}
