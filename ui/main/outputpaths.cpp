// The output options: the two switches and the folders of the output files.
#include "app/globals.h"
#include "app/seams.h"
#include "prefs/cprefs.h"
#include "ui/main/mainwnd.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <string>

namespace {

QString fromUtf8(const std::string& path) { return QString::fromUtf8(path.data(), qsizetype(path.size())); }

// The absolute, slash-separated form that the preferences file keeps.
QString fullNativePath(const std::string& folder) { return QFileInfo(fromUtf8(folder)).absoluteFilePath(); }

// The platform's own form of the absolute path (the same text on Linux).
QString absolutePath(const std::string& folder) { return QDir::toNativeSeparators(fullNativePath(folder)); }

void storeSwitch(mainWnd& window, bool nimb::cPrefs::*field, const QCheckBox* box) {
    if (!globals::currPrefs)
        return;
    (*globals::currPrefs).*field = box->isChecked();
    window.savePrefs();
}

// Asks for a folder; a chosen folder that exists becomes the folder of the run.
// After that (also when the dialog was cancelled) the field and the stored
// location both show the folder of the run.
void chooseFolder(mainWnd& window, std::optional<std::string>& folderOfRun, QLineEdit* field,
                  std::string nimb::cPrefs::*storedLocation) {
    const QString chosen = seams::getExistingDirectory(&window);
    if (!chosen.isEmpty()) {
        const QFileInfo info(chosen);
        if (info.exists() && info.isDir())
            folderOfRun = info.absoluteFilePath().toStdString();
    }
    if (!folderOfRun)
        return;
    const QString path = fullNativePath(*folderOfRun);
    field->setText(path);
    if (!globals::currPrefs)
        return;
    (*globals::currPrefs).*storedLocation = path.toStdString();
    window.savePrefs();
}

// The fields only show where the files go; what is typed there would be
// ignored, so they take no typing.
void openPathField(QLineEdit* field, const std::optional<std::string>& folderOfRun) {
    field->setReadOnly(true);
    if (folderOfRun)
        field->setText(absolutePath(*folderOfRun));
}

} // namespace

void mainWnd::cb_SaveRaw_Action() { storeSwitch(*this, &nimb::cPrefs::saveRAWFile, cb_SaveRaw); }
void mainWnd::ed_rawPath_Open() { openPathField(ed_rawPath, globals::rawPath); }
void mainWnd::bt_RAWpath_Action() {
    chooseFolder(*this, globals::rawPath, ed_rawPath, &nimb::cPrefs::rawFilePath);
}

void mainWnd::cb_SaveMetar_Action() { storeSwitch(*this, &nimb::cPrefs::saveMETARfile, cb_SaveMetar); }
void mainWnd::ed_rwxPath_Open() { openPathField(ed_rwxPath, globals::rwxPath); }
void mainWnd::bt_METARpath_Action() {
    chooseFolder(*this, globals::rwxPath, ed_rwxPath, &nimb::cPrefs::metarFilePath);
}
