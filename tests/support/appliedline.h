// The plugin's line in X-Plane's Log.txt about a METAR.rwx, as the plugin
// writes it once X-Plane has the file's weather.
#pragma once

#include "xplane/pluginlog.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <string>

#include <sys/stat.h>

// The line about the file at path as it is now (earlier: about an earlier
// write of it within the same second); "(no METAR.rwx)" when there is none.
inline QByteArray appliedLine(const QString& path, int airports, bool earlier = false) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return "(no METAR.rwx)\n";
    nimb::xplane::AppliedLine line;
    line.airports = airports;
    line.path = path.toStdString();
    line.file.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    line.file.inode = std::uint64_t(st.st_ino);
    if (earlier) {
        line.file.modifiedNs -= line.file.modifiedNs % 1000000000 > 0 ? 1 : -1;
        line.file.inode += 1;
    }
    return QByteArray::fromStdString(std::string(nimb::xplane::kPluginLogPrefix) +
                                     nimb::xplane::formatAppliedLine(line) + "\n");
}
