// libFuzzer target: any bytes as the content of the preferences file. read
// must take them without a fault, and what it gives must survive a
// save/read round trip unchanged, in a record of exactly eight fields.
#include "prefs/cprefs.h"
#include "prefs/prefsfs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

class MemoryFileSystem final : public nimb::PrefsFileSystem {
  public:
    std::map<std::string, std::string> files;
    bool exists(const std::string& path) const override { return files.count(path) != 0; }
    std::optional<std::string> readAll(const std::string& path) const override {
        const auto it = files.find(path);
        if (it == files.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    bool createFolders(const std::string&) override { return true; }
    bool replaceFile(const std::string& path, std::string_view content) override {
        files[path] = std::string(content);
        return true;
    }
};

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_prefs: %s\n", what);
        std::abort();
    }
}

bool sameValues(const nimb::cPrefs& a, const nimb::cPrefs& b) {
    return a.prefVersion == b.prefVersion && a.applyICAOFilter == b.applyICAOFilter &&
           a.saveRAWFile == b.saveRAWFile && a.rawFilePath == b.rawFilePath &&
           a.saveMETARfile == b.saveMETARfile && a.metarFilePath == b.metarFilePath &&
           a.autoDownload == b.autoDownload && a.autoDownloadPeriod == b.autoDownloadPeriod;
}

void roundTrip(const std::string& content, const std::string& appFolder) {
    auto fs = std::make_shared<MemoryFileSystem>();
    const std::string file = "/prefs/nimbulator10.pref";
    fs->files[file] = content;

    nimb::cPrefs first("/prefs", appFolder, fs);
    first.read();
    check(!first.readFailed(), "read failed on a readable file");
    check(!first.rawFilePath.empty() && !first.metarFilePath.empty(), "a location is unset");
    const nimb::cPrefs asRead = first;

    check(first.save(), "save failed");
    check(sameValues(first, asRead), "save changed values that read gave");
    const std::string& record = fs->files[file];
    std::size_t separators = 0;
    for (char c : record) {
        separators += c == nimb::cPrefs::kSeparator;
    }
    check(separators == 7, "the record has not seven separators");
    check(record.back() != nimb::cPrefs::kSeparator, "the record ends in a separator");

    nimb::cPrefs second("/prefs", appFolder, fs);
    second.read();
    check(sameValues(first, second), "save/read round trip changed a value");

    // init on the same content: a usable version is kept, else the defaults.
    fs->files[file] = content;
    nimb::cPrefs third("/prefs", appFolder, fs);
    third.init();
    if (asRead.prefVersion == 0) {
        check(third.prefVersion == 1 && third.autoDownloadPeriod == 3600000 &&
                  !third.applyICAOFilter && !third.saveRAWFile && !third.saveMETARfile &&
                  !third.autoDownload,
              "init did not set the defaults");
    } else {
        check(sameValues(third, asRead), "init changed what read gave");
        check(fs->files[file] == content, "init rewrote a usable file");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    roundTrip(content, "/opt/wx");
    // An application folder that holds the separator byte itself.
    roundTrip(content, "/home/\xC7\x87/wx");
    return 0;
}
