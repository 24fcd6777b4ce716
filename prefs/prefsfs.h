// The small file-system port through which cPrefs reads and writes its file.
// StdPrefsFileSystem is the one real implementation (std::filesystem and
// POSIX files); the program and the tests both use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nimb {

class PrefsFileSystem {
  public:
    virtual ~PrefsFileSystem() = default;

    // Whether anything (file, folder, ...) is there.
    virtual bool exists(const std::string& path) const = 0;
    // The whole content of a regular file, or none when it cannot be read.
    virtual std::optional<std::string> readAll(const std::string& path) const = 0;
    // Creates the folder and any missing parents; true when it is there afterwards.
    virtual bool createFolders(const std::string& folder) = 0;
    // Replaces the file with content in one step: a temporary file in the same
    // folder is written, synced and renamed over the old one (StdFilePort,
    // the writer of METAR.rwx). On failure the old file is untouched, the
    // temporary file is gone and false comes back.
    virtual bool replaceFile(const std::string& path, std::string_view content) = 0;
    // The system's reason (an errno value) why the last createFolders or
    // replaceFile that failed did; 0 when it is not known.
    virtual int lastError() const { return 0; }
};

class StdPrefsFileSystem final : public PrefsFileSystem {
  public:
    bool exists(const std::string& path) const override;
    std::optional<std::string> readAll(const std::string& path) const override;
    bool createFolders(const std::string& folder) override;
    bool replaceFile(const std::string& path, std::string_view content) override;
    int lastError() const override { return error_; }

  private:
    int error_ = 0;
};

} // namespace nimb
