#include "ui/main/pluginstatuswatch.h"

#include "processing/reportline.h"
#include "xplane/metarstate.h"
#include "xplane/plugininstall.h"
#include "xplane/xplane.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

void ListStatus::index() {
    byStation_.clear();
    byStation_.reserve(status.stations.size());
    for (std::size_t i = 0; i < status.stations.size(); ++i)
        if (nimb::isStationCode(status.stations[i].station))
            byStation_[nimb::packStation(status.stations[i].station)] = i;
}

const nimb::xplane::StationStatus* ListStatus::find(std::string_view station) const {
    if (!current || !nimb::isStationCode(station))
        return nullptr;
    const auto found = byStation_.find(nimb::packStation(station));
    return found == byStation_.end() ? nullptr : &status.stations[found->second];
}

PluginStatusWatch::Identity PluginStatusWatch::identityOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return Identity{};
    return Identity{true, st.st_dev, st.st_ino, st.st_size,
                    std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool PluginStatusWatch::look(const std::string& metarFolder, std::int64_t nowUtc) {
    const bool moved = folder_ != metarFolder;
    if (moved) {
        folder_ = metarFolder;
        root_.clear();
        // Only the root itself: the plugin reads no METAR.rwx of a folder
        // inside the installation. No folder yet (the window being made):
        // X-Plane's lists are not read.
        if (!metarFolder.empty()) {
            const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
            if (const auto root = nimb::xplane::xplane12RootOf(metarFolder, search.installations)) {
                std::error_code ec;
                if (fs::equivalent(fs::path(*root), fs::path(metarFolder), ec) && !ec)
                    root_ = *root;
            }
        }
    }
    const bool plugin = !root_.empty() && nimb::xplane::hasPlugin(root_);
    const std::string statusPath = plugin ? nimb::xplane::pluginStatusPath(root_) : std::string();
    const Identity statusFile = identityOf(statusPath);
    const Identity metarFile =
        identityOf(plugin ? (fs::path(metarFolder) / "METAR.rwx").string() : std::string());
    const bool changed =
        moved || plugin != plugin_ || statusFile != statusFile_ || metarFile != metarFile_;
    if (moved || statusFile != statusFile_)
        read_ = statusFile.exists ? nimb::xplane::readStatusFile(statusPath)
                                  : nimb::xplane::StatusFile{};
    // Time alone makes a status stale, and the sentence of it tells how
    // long ago the plugin last looked.
    const std::string notLooking = plugin && read_.status
                                       ? nimb::xplane::notLookingText(*read_.status, nowUtc)
                                       : std::string();
    if (!changed && notLooking == notLooking_)
        return false;
    plugin_ = plugin;
    statusFile_ = statusFile;
    metarFile_ = metarFile;
    notLooking_ = notLooking;

    auto next = std::make_shared<ListStatus>();
    next->shown = plugin;
    if (plugin && read_.status) {
        const nimb::xplane::PluginStatus& read = *read_.status;
        // The status names the file it describes by its path and its time
        // of change (and inode): the same file, unchanged since.
        const Identity described = identityOf(read.metarPath);
        const bool same =
            metarFile.exists && described.exists && described.device == metarFile.device &&
            described.inode == metarFile.inode && read.metarModifiedNs == metarFile.modifiedNs &&
            (read.metarInode == 0 || read.metarInode == metarFile.inode);
        if (same && notLooking.empty()) {
            next->current = true;
            next->status = read;
            next->index();
        } else if (same) {
            next->notLooking = true;
            next->why = notLooking;
        } else {
            next->why = metarFile.exists ? "the plugin's status describes another version of "
                                           "METAR.rwx"
                                         : "there is no METAR.rwx in " + metarFolder;
        }
    } else if (plugin) {
        next->why = statusFile.exists ? "the plugin's status cannot be read"
                                      : "the plugin has written no status yet";
    }
    status_ = std::move(next);
    return true;
}
