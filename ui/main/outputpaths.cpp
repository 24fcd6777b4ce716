// The output options: the two switches and the folders of the output files.
#include "prefs/cprefs.h"
#include "seams/seams.h"
#include "state/globals.h"
#include "ui/main/mainwnd.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <string>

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

void storeSwitch(mainWnd& window, bool nimb::cPrefs::*field, const QCheckBox* box) {
    if (!globals::currPrefs)
        return;
    (*globals::currPrefs).*field = box->isChecked();
    window.savePrefs();
}

// The fields only show where the files go; what is typed there would be
// ignored, so they take no typing.
void openPathField(QLineEdit* field, const std::optional<std::string>& folderOfRun) {
    field->setReadOnly(true);
    if (folderOfRun)
        field->setText(absolutePath(*folderOfRun));
}

// One output's controls, folder of the run and stored location.
struct Side {
    std::optional<std::string>& folderOfRun;
    QLineEdit* field;
    std::string nimb::cPrefs::*storedLocation;
    bool& storedMissing;
    const char* fileName;
    const char* what; // "METAR folder"
    bool switchedOn;
};

Side sideOf(mainWnd& w, bool raw, bool& rawMissing, bool& metarMissing) {
    if (raw)
        return Side{globals::rawPath, w.ed_rawPath, &nimb::cPrefs::rawFilePath, rawMissing,
                    "raw_METAR.rwx",  "raw folder", w.cb_SaveRaw->isChecked()};
    return Side{globals::rwxPath, w.ed_rwxPath,   &nimb::cPrefs::metarFilePath, metarMissing,
                "METAR.rwx",      "METAR folder", w.cb_SaveMetar->isChecked()};
}

} // namespace

void mainWnd::cb_SaveRaw_Action() {
    storeSwitch(*this, &nimb::cPrefs::saveRAWFile, cb_SaveRaw);
}
void mainWnd::ed_rawPath_Open() {
    openPathField(ed_rawPath, globals::rawPath);
}
void mainWnd::bt_RAWpath_Action() {
    chooseOutputFolder(true);
}

void mainWnd::cb_SaveMetar_Action() {
    storeSwitch(*this, &nimb::cPrefs::saveMETARfile, cb_SaveMetar);
}
void mainWnd::ed_rwxPath_Open() {
    openPathField(ed_rwxPath, globals::rwxPath);
}
void mainWnd::bt_METARpath_Action() {
    chooseOutputFolder(false);
}

// Asks for a folder; a chosen folder that exists becomes the folder of the
// run and the stored location. A cancelled dialog keeps the folder of the
// run, which is the stored one; a stored folder that is not there now (a
// drive not mounted) stays stored, so that it is used again once it is back.
void mainWnd::chooseOutputFolder(bool raw) {
    Side side = sideOf(*this, raw, rawStoredMissing_, metarStoredMissing_);
    const QString chosen = seams::getExistingDirectory(this, raw ? QString() : metarDialogStart());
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
    if (!globals::currPrefs)
        return;
    if (picked || !side.storedMissing) {
        (*globals::currPrefs).*side.storedLocation = path.toStdString();
        side.storedMissing = false;
    }
    savePrefs();
    if (picked && !raw) {
        const QString note = xplane12Note(*side.folderOfRun);
        if (!note.isEmpty())
            showLastResult(note);
    }
}

// At open, each output's folder of the run becomes its stored location when
// that is a folder that exists; a stored file path ending in the output's own
// name (as the first start stores it) means its folder. Otherwise the run
// writes into the application's folder, as the processing falls back anyway,
// and tx_lastResult says so. The fields show where the next run writes.
void mainWnd::applyStoredFolders() {
    const std::shared_ptr<nimb::cPrefs> prefs = globals::currPrefs;
    if (!prefs)
        return;
    QStringList notes;
    for (bool raw : {false, true}) {
        Side side = sideOf(*this, raw, rawStoredMissing_, metarStoredMissing_);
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
        if (side.switchedOn && side.folderOfRun) {
            const QString where = QDir::toNativeSeparators(info.absoluteFilePath());
            const QString why = info.exists() ? QStringLiteral(" is not a folder")
                                              : QStringLiteral(" no longer exists");
            notes << QStringLiteral("The %1 %2%3; %4 goes to %5 instead.")
                         .arg(QLatin1String(side.what), where, why, QLatin1String(side.fileName),
                              absolutePath(*side.folderOfRun));
        }
    }
    if (cb_SaveMetar->isChecked() && globals::rwxPath) {
        const QString note = xplane12Note(*globals::rwxPath);
        if (!note.isEmpty())
            notes << note;
    }
    if (!notes.isEmpty())
        showLastResult(notes.join(QLatin1Char('\n')));
}
