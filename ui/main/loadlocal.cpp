// "Load local RWX": a cycle file from disk through the same processing.
#include "ui/main/mainwnd.h"

#include "app/seams.h"
#include "app/settings.h"
#include "app/globals.h"
#include "download/dlwnd.h"
#include "processing/processdata.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 largestFile = qint64(1) << 30; // 1 GiB

// Why path cannot be loaded, or an empty string when it can; bytes receives
// the whole file.
QString readWhole(const QString& path, QByteArray& bytes) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("it is a folder");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (info.size() > largestFile)
        return QStringLiteral("larger than 1 GB");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.error() == QFileDevice::PermissionsError)
            return QStringLiteral("permission denied");
        return file.errorString();
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    if (bytes.size() > largestFile) // it grew while being read
        return QStringLiteral("larger than 1 GB");
    return QString();
}

} // namespace

void mainWnd::bt_Local_Action() {
    const QString path = seams::getOpenFileName(this, QStringLiteral("Load local RWX"),
                                                QString::fromLatin1(settings::textFileFilter));
    if (path.isEmpty())
        return;
    QByteArray text;
    const QString problem = readWhole(path, text);
    const QString name = QFileInfo(path).fileName();
    if (!problem.isEmpty()) {
        // nothing is processed; the message stays until it is closed
        const QString message = QStringLiteral("Cannot read \"") + name + QStringLiteral("\": ") + problem;
        dlWnd::showProblem(message, path);
        showLastResult(message + QStringLiteral("; METAR.rwx was left as it was."));
        return;
    }
    std::shared_ptr<dlWnd> w = dlWnd::openNew();
    const nimb::ProcessResult result = w->processData(text, name);
    if (result.failed()) {
        // the reason stays readable until the window is closed or the next
        // download opens
        if (globals::dlWin == w)
            destroyDLWIN();
        return;
    }
    w->close(); // also empties globals.dlWin
}
