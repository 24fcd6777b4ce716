// The output options: the two switches and the folders of the output files.
#include "ui/main/outputpaths.h"

#include "prefs/cprefs.h"
#include "seams/seams.h"
#include "ui/main/resultwords.h"
#include "ui/main/xplanelink.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

namespace {

QString fromUtf8(const std::string& path) {
    return QString::fromUtf8(path.data(), qsizetype(path.size()));
}

// The absolute, slash-separated form that the preferences file keeps.
QString fullNativePath(const std::string& folder) {
    return QFileInfo(fromUtf8(folder)).absoluteFilePath();
}

// The platform's own form of the absolute path (the same text on Linux).
QString absolutePath(const std::string& folder) {
    return QDir::toNativeSeparators(fullNativePath(folder));
}

} // namespace

// One output's controls, folder of the run and stored location.
struct OutputFolders::Side {
    std::optional<std::string>& folderOfRun;
    QLineEdit* field;
    std::string nimb::cPrefs::*storedLocation;
    bool& storedMissing;
    const char* fileName;
    const char* what; // "METAR folder"
    bool switchedOn;
};

OutputFolders::OutputFolders(const Controls& controls, const Settings& settings, QObject* parent)
    : QObject(parent), c_(controls), s_(settings) {}

bool OutputFolders::saves(Output output) const {
    return (output == Output::Raw ? c_.saveRaw : c_.saveMetar)->isChecked();
}

OutputFolders::Side OutputFolders::sideOf(Output output) {
    if (output == Output::Raw)
        return Side{s_.rawFolder,    c_.rawField,  &nimb::cPrefs::rawFilePath, rawStoredMissing_,
                    "raw_METAR.rwx", "raw folder", c_.saveRaw->isChecked()};
    return Side{s_.metarFolder, c_.metarField,  &nimb::cPrefs::metarFilePath, metarStoredMissing_,
                "METAR.rwx",    "METAR folder", c_.saveMetar->isChecked()};
}

void OutputFolders::switchToggled(Output output) {
    if (!s_.prefs)
        return;
    if (output == Output::Raw)
        s_.prefs->saveRAWFile = c_.saveRaw->isChecked();
    else
        s_.prefs->saveMETARfile = c_.saveMetar->isChecked();
    emit settingChanged();
}

// What is typed there would be ignored, so the field takes no typing.
void OutputFolders::openField(Output output) {
    const Side side = sideOf(output);
    side.field->setReadOnly(true);
    if (side.folderOfRun)
        side.field->setText(absolutePath(*side.folderOfRun));
}

void OutputFolders::choose(Output output) {
    const bool raw = output == Output::Raw;
    Side side = sideOf(output);
    const QString chosen = seams::getExistingDirectory(
        c_.dialogParent,
        raw ? QString()
            : XPlaneLink::metarDialogStart(s_.metarFolder,
                                           s_.prefs ? s_.prefs->appFolder() : std::string()));
    bool picked = false;
    if (!chosen.isEmpty()) {
        const QFileInfo info(chosen);
        if (info.exists() && info.isDir()) {
            side.folderOfRun = info.absoluteFilePath().toStdString();
            picked = true;
        }
    }
    if (!side.folderOfRun)
        return;
    const QString path = fullNativePath(*side.folderOfRun);
    side.field->setText(path);
    if (!s_.prefs)
        return;
    if (picked || !side.storedMissing) {
        (*s_.prefs).*side.storedLocation = path.toStdString();
        side.storedMissing = false;
    }
    emit settingChanged();
    if (picked && !raw) {
        const QString note = XPlaneLink::folderNote(*side.folderOfRun);
        if (!note.isEmpty())
            emit said(note);
    }
}

void OutputFolders::applyStored() {
    const std::shared_ptr<nimb::cPrefs> prefs = s_.prefs;
    if (!prefs)
        return;
    QStringList notes;
    for (Output output : {Output::Metar, Output::Raw}) {
        Side side = sideOf(output);
        const std::string& stored = (*prefs).*side.storedLocation;
        side.storedMissing = false;
        if (stored.empty())
            continue;
        const QFileInfo info(fromUtf8(stored));
        if (info.isDir()) {
            side.folderOfRun = info.absoluteFilePath().toStdString();
            side.field->setText(QDir::toNativeSeparators(info.absoluteFilePath()));
            continue;
        }
        const QFileInfo parent(info.absolutePath());
        if (info.fileName() == QLatin1String(side.fileName) && parent.isDir()) {
            side.folderOfRun = parent.absoluteFilePath().toStdString();
            side.field->setText(QDir::toNativeSeparators(info.absoluteFilePath()));
            continue;
        }
        // Where the run really writes: the application's folder.
        side.storedMissing = true;
        if (side.folderOfRun)
            side.field->setText(absolutePath(*side.folderOfRun));
        if (side.switchedOn && side.folderOfRun)
            notes << resultwords::storedFolderGone(
                QLatin1String(side.what), QDir::toNativeSeparators(info.absoluteFilePath()),
                info.exists(), QLatin1String(side.fileName), absolutePath(*side.folderOfRun));
    }
    if (c_.saveMetar->isChecked() && s_.metarFolder) {
        const QString note = XPlaneLink::folderNote(*s_.metarFolder);
        if (!note.isEmpty())
            notes << note;
    }
    if (!notes.isEmpty())
        emit said(notes.join(QLatin1Char('\n')));
}
