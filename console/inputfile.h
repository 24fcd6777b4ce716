// The cycle file of --input, in memory for one run. A regular file is mapped
// (its pages are the page cache's, neither copied nor zeroed first); anything
// else (a pipe, a file of no known size) is read into a buffer of its own.
//
// A mapped file that someone cuts short while it is mapped would end the
// program with SIGBUS at the first touch of a page past the new end. While a
// file is mapped, a SIGBUS handler turns such pages into zeros and marks the
// file as changed, and InputGuard keeps every output of a run over a changed
// file from being committed: the old METAR.rwx stays.
#pragma once

#include "processing/ports.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace cli {

class InputFile {
public:
    // Larger files are refused rather than taken into memory.
    static constexpr std::size_t kMaxBytes = std::size_t(1) << 30;

    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Maps or reads the whole file, or returns why it cannot be
    // ("Cannot read input file F: reason").
    std::optional<std::string> open(const std::string& path);

    std::string_view text() const { return {data_, size_}; }
    bool mapped() const { return mapped_; }

    // True when the file was cut short under the mapping, or its size or
    // modification time are no longer those it had when it was opened: the
    // text may then be a mix of old and new bytes.
    bool changed() const;

private:
    std::optional<std::string> readAll(int fd, std::size_t capacity, const std::string& prefix);
    void release();

    int fd_ = -1;
    struct stat opened_ {};
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::size_t mapLength_ = 0;
    std::unique_ptr<char, void (*)(void*)> buffer_{nullptr, nullptr};
};

// A FilePort whose streams refuse to commit once the input has changed, so
// that nothing made from a changed text replaces a file.
class InputGuard : public nimb::FilePort {
public:
    InputGuard(nimb::FilePort& files, const InputFile& input) : files_(files), input_(input) {}

    bool folderExists(const std::string& folder) const override { return files_.folderExists(folder); }
    std::optional<std::string> fileInFolder(const std::string& folder,
                                            std::string_view name) const override {
        return files_.fileInFolder(folder, name);
    }
    std::optional<std::string> fileInAppFolder(std::string_view name) const override {
        return files_.fileInAppFolder(name);
    }
    bool fileExists(const std::string& path) const override { return files_.fileExists(path); }
    bool deleteFile(const std::string& path) override { return files_.deleteFile(path); }
    std::unique_ptr<nimb::OutStream> createTextFile(const std::string& path, int* error) override;
    void setTypeCode(nimb::OutStream& stream, std::string_view code) override;

private:
    nimb::FilePort& files_;
    const InputFile& input_;
};

} // namespace cli
