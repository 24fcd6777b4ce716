// The X-Plane 12 plugin's status of every airport as the station list shows
// it: for a METAR folder that is the root of an X-Plane 12 installation with
// the plugin, the status file in that installation's Output/ folder
// (xplane/pluginstatus.h), read again whenever it or METAR.rwx changes. A
// status that describes another version of METAR.rwx (another file, or the
// same file changed since) counts as none: every station is not yet applied.
// So does one whose plugin has not looked at METAR.rwx lately: left by an
// X-Plane that has ended, it tells what X-Plane flew then, not now.
// Standard library and POSIX only.
#pragma once

#include "xplane/pluginstatus.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>

// What the list shows of X-Plane 12 at one moment.
class ListStatus {
  public:
    // The METAR folder is the root of an X-Plane 12 installation with the
    // plugin: the list shows each station's state. When false, nothing else
    // here counts.
    bool shown = false;
    // The status describes the METAR.rwx of the folder as it is now, and its
    // plugin looked at it lately. When false, every station is not yet
    // applied, and `why` says why.
    bool current = false;
    std::string why;
    // The status describes METAR.rwx as it is now, but its plugin has not
    // looked lately: `why` is notLookingText (xplane/metarstate.h).
    bool notLooking = false;
    nimb::xplane::PluginStatus status;

    // Indexes the stations of `status` (the last line of a station counts).
    void index();
    // The station's line of a current status, or nullptr.
    const nimb::xplane::StationStatus* find(std::string_view station) const;

  private:
    std::unordered_map<std::uint32_t, std::size_t> byStation_;
};

class PluginStatusWatch {
  public:
    // Looks at the METAR folder `metarFolder` at nowUtc (seconds since
    // 1970): finds its X-Plane 12 installation when the folder changed
    // (X-Plane's lists are read then only), looks whether the plugin, the
    // status file and METAR.rwx changed (three stats), and reads the status
    // again when it did. True when what the list shows changed (also when
    // only the time since the plugin last looked did).
    bool look(const std::string& metarFolder, std::int64_t nowUtc);
    // Never null.
    const std::shared_ptr<const ListStatus>& status() const { return status_; }

  private:
    // What tells a file's versions apart.
    struct Identity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity identityOf(const std::string& path);

    std::optional<std::string> folder_; // as last looked at
    std::string root_;                  // the X-Plane 12 installation it is the root of, or empty
    bool plugin_ = false;
    Identity statusFile_;
    Identity metarFile_;
    nimb::xplane::StatusFile read_; // the status file as last read
    std::string notLooking_;        // notLookingText of it, as last looked at
    std::shared_ptr<const ListStatus> status_ = std::make_shared<const ListStatus>();
};
