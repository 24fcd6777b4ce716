#include "ui/main/loadlocal.h"

#include "base/fileread.h"
#include "seams/seams.h"
#include "settings/settings.h"
#include "ui/download/dlwnd.h"
#include "ui/main/resultwords.h"

#include <QFile>
#include <QFileInfo>

#include <new>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 largestFile = qint64(1) << 30; // 1 GiB

// Why path cannot be loaded, or an empty string when it can; bytes receives
// the whole file, read straight into a buffer of the file's size.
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
    // Asked as the open would ask, with the effective user: QFile reports a
    // refused open as an open error like any other.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK, AT_EACCESS) != 0 &&
        errno == EACCES)
        return QStringLiteral("permission denied");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return file.errorString();
    const qint64 size = file.size(); // of the file now open
    if (size > largestFile)
        return QStringLiteral("larger than 1 GB");
    try {
        if (size == 0) {
            // Files of the kernel's own folders (/proc) tell no size: read
            // until their end.
            bytes = file.readAll();
        } else {
            bytes = QByteArray(size, Qt::Uninitialized);
            // In parts side by side (base/fileread.h); fewer bytes when the
            // file shrank while being read.
            const std::int64_t got =
                nimb::readFileStart(file.handle(), bytes.data(), std::size_t(size));
            if (got < 0) {
                const int error = errno;
                bytes = QByteArray();
                return qt_error_string(error);
            }
            bytes.truncate(qsizetype(got));
        }
    } catch (const std::bad_alloc&) {
        bytes = QByteArray();
        return QStringLiteral("not enough memory to read it");
    }
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    if (bytes.size() > largestFile) // it grew while being read
        return QStringLiteral("larger than 1 GB");
    return QString();
}

} // namespace

LoadLocal::LoadLocal(QWidget* dialogParent, QObject* parent)
    : QObject(parent), dialogParent_(dialogParent) {}

void LoadLocal::choose() {
    const QString path = seams::getOpenFileName(dialogParent_, QStringLiteral("Load local RWX"),
                                                QString::fromLatin1(settings::textFileFilter));
    if (path.isEmpty())
        return;
    QByteArray text;
    const QString problem = readWhole(path, text);
    const QString name = QFileInfo(path).fileName();
    if (!problem.isEmpty()) {
        // nothing is processed; the message stays until it is closed
        const QString message = resultwords::cannotRead(name, problem);
        dlWnd::showProblem(message, path);
        emit said(resultwords::leftAsItWas(message));
        return;
    }
    emit read(text, name);
}
