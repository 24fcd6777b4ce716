// The cycle file of --input, in memory for one run: a regular file is read
// at once into a buffer of its size (nimb::readFileStart, in parts side by
// side), as "Load local RWX" reads it;
// anything else (a pipe, a file of /proc that tells no size) is read to its
// end. A file that changes while it is read (its identity, size or time of
// change are not the same after the read as before) is refused before
// anything is processed, so nothing made from a mix of old and new bytes
// replaces a file.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

class InputFile {
  public:
    // Larger files are refused rather than taken into memory.
    static constexpr std::size_t kMaxBytes = std::size_t(1) << 30;

    // Reads the whole file, or returns why it cannot be ("Cannot read input
    // file F: reason"). meanwhile, when given, runs between the first look
    // at the file and the read (for tests of a file that changes).
    std::optional<std::string> open(const std::string& path,
                                    const std::function<void()>& meanwhile = {});

    std::string_view text() const { return {buffer_.get(), size_}; }

  private:
    // path: the file's path, for the check after the read.
    std::optional<std::string> readFrom(int fd, const std::string& path, const std::string& prefix,
                                        const std::function<void()>& meanwhile);

    std::unique_ptr<char, void (*)(void*)> buffer_{nullptr, nullptr};
    std::size_t size_ = 0;
};

} // namespace cli
