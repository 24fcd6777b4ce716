#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nimb {

class PrefsFileSystem; // prefs/prefsfs.h

// The settings of the main window and their file "nimbulator10.pref".
class cPrefs {
  public:
    // prefsFolder: the user's preferences folder (created when missing);
    // appFolder: the folder that holds the application.
    cPrefs(std::string prefsFolder, std::string appFolder);
    cPrefs(std::string prefsFolder, std::string appFolder, std::shared_ptr<PrefsFileSystem> fs);
    ~cPrefs();

    bool applyICAOFilter = false;
    bool saveRAWFile = false;
    std::string rawFilePath; // full native path
    bool saveMETARfile = false;
    std::string metarFilePath; // full native path
    bool autoDownload = false;
    std::int32_t autoDownloadPeriod = 0;
    std::int32_t prefVersion = 0;

    // Writes all eight fields, replacing the file; false when it could not,
    // and saveError() then tells the system's reason (an errno value; 0 when
    // it is not known).
    bool save();
    int saveError() const { return saveError_; }
    // Fills the properties from the file if it exists; else changes nothing.
    void read();
    static std::string boo2str(bool value);
    static bool str2boo(std::string_view text);
    // read, then, if nothing usable was loaded, the defaults and save.
    void init();

    std::string prefsFilePath() const;
    const std::string& appFolder() const { return appFolder_; }
    // True when the last read found a file that could not be read (a folder
    // in its place, no permission); init then keeps the defaults in memory
    // and leaves that file alone.
    bool readFailed() const { return readFailed_; }

    // The separator between the fields of the file: the character of code 199
    // in its single-byte form.
    static constexpr char kSeparator = '\xC7';
    static constexpr const char* kFileName = "nimbulator10.pref";

  private:
    // The full path that a path text names: the empty text, and a text that
    // names no location, give the application's folder; a relative text is
    // taken inside the application's folder. A path that holds the separator
    // byte cannot be stored in the file and gives the application's folder.
    std::string toLocation(std::string_view text) const;

    std::string prefsFolder_;
    std::string appFolder_;
    std::shared_ptr<PrefsFileSystem> fs_;
    bool readFailed_ = false;
    int saveError_ = 0;
};

} // namespace nimb
