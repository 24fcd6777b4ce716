#include "prefs/cprefs.h"

namespace nimb {
class PrefsFileSystem {
public:
    virtual ~PrefsFileSystem() = default;
};
cPrefs::cPrefs(std::string prefsFolder, std::string appFolder)
    : prefsFolder_(std::move(prefsFolder)), appFolder_(std::move(appFolder)) {}
cPrefs::cPrefs(std::string prefsFolder, std::string appFolder, std::shared_ptr<PrefsFileSystem> fs)
    : prefsFolder_(std::move(prefsFolder)), appFolder_(std::move(appFolder)), fs_(std::move(fs)) {}
cPrefs::~cPrefs() = default;
bool cPrefs::save() { return false; }
void cPrefs::read() {}
std::string cPrefs::boo2str(bool value) { return value ? "1" : "0"; }
bool cPrefs::str2boo(std::string_view text) { return text == "1"; }
void cPrefs::init() {}
std::string cPrefs::prefsFilePath() const { return prefsFolder_ + "/nimbulator10.pref"; }
} // namespace nimb
