#include "state/appfolder.h"

#include "desktop/identity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool isInstalledBinFolder(const QString& folder) {
    const QDir dir(folder);
    return dir.dirName() == QLatin1String("bin") &&
           QFileInfo(dir.filePath(
                         QStringLiteral("../share/applications/%1.desktop").arg(desktop::appId())))
               .isFile();
}

} // namespace

QString applicationFolderFor(const QString& executableFolder, const QString& dataFolder) {
    const QFileInfo folder(executableFolder);
    if (dataFolder.isEmpty() ||
        (folder.isDir() && folder.isWritable() && !isInstalledBinFolder(executableFolder)))
        return executableFolder;
    // A folder that cannot be made shows up as the write error of the first
    // file saved into it.
    QDir().mkpath(dataFolder);
    return dataFolder;
}

QString applicationFolder() {
    return applicationFolderFor(QCoreApplication::applicationDirPath(),
                                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}
