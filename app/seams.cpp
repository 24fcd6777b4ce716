#include "app/seams.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace seams {
namespace {
std::optional<std::optional<QString>> nextFile;
std::optional<std::optional<QString>> nextFolder;
bool capturing = false;
QList<QUrl> urls;
} // namespace

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& filter) {
    if (nextFile) {
        std::optional<QString> answer = *nextFile;
        nextFile.reset();
        return answer.value_or(QString());
    }
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString getExistingDirectory(QWidget* parent) {
    if (nextFolder) {
        std::optional<QString> answer = *nextFolder;
        nextFolder.reset();
        return answer.value_or(QString());
    }
    return QFileDialog::getExistingDirectory(parent);
}

void openUrl(const QUrl& url) {
    if (capturing) {
        urls.append(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

void setNextFileName(std::optional<QString> answer) { nextFile = std::move(answer); }
void setNextFolder(std::optional<QString> answer) { nextFolder = std::move(answer); }
void captureUrls() { capturing = true; }
QList<QUrl> openedUrls() { return urls; }
void clear() {
    nextFile.reset();
    nextFolder.reset();
    urls.clear();
}

} // namespace seams
