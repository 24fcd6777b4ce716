// The output options of the main window: "Save RAW file" and "Save METAR
// file", the fields that show the folders of the output files and their
// folder dialogs (through seams/), and the stored locations. The runs, the
// station "-" and the station list ask it for the switches and the folders.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace nimb {
class cPrefs;
}

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

class OutputFolders : public QObject {
    Q_OBJECT
  public:
    struct Controls {
        QWidget* dialogParent = nullptr;
        QCheckBox* saveRaw = nullptr;
        QLineEdit* rawField = nullptr;
        QPushButton* rawButton = nullptr;
        QCheckBox* saveMetar = nullptr;
        QLineEdit* metarField = nullptr;
        QPushButton* metarButton = nullptr;
    };
    // What the folders edit: the folder each output is written into by the
    // runs (none: unset), and the preferences that store the switches and
    // the locations (none while there are none).
    struct Settings {
        std::optional<std::string>& rawFolder;
        std::optional<std::string>& metarFolder;
        const std::shared_ptr<nimb::cPrefs>& prefs;
    };
    enum class Output { Raw, Metar };
    OutputFolders(const Controls& controls, const Settings& settings, QObject* parent = nullptr);

    // Whether the runs write the output ("Save RAW file", "Save METAR file").
    bool saves(Output output) const;
    // The folders the runs write into, as they are now.
    const std::optional<std::string>& rawFolder() const { return s_.rawFolder; }
    const std::optional<std::string>& metarFolder() const { return s_.metarFolder; }

    // A switch changed: it is stored in the preferences.
    void switchToggled(Output output);
    // The field takes no typing and shows the folder of the run.
    void openField(Output output);
    // Asks for a folder; a chosen folder that exists becomes the folder of
    // the run and the stored location. A cancelled dialog keeps the folder
    // of the run, which is the stored one; a stored folder that is not
    // there now (a drive not mounted) stays stored, so that it is used again
    // once it is back.
    void choose(Output output);
    // At open: each output's folder of the run becomes its stored location
    // when that is a folder that exists; a stored file path ending in the
    // output's own name means its folder. Otherwise the run writes into the
    // application's folder, and `said` tells so.
    void applyStored();

  signals:
    // A switch or a stored location changed in the preferences.
    void settingChanged();
    // What the window is to say of the folders.
    void said(const QString& text);

  private:
    struct Side;
    Side sideOf(Output output);
    Controls c_;
    Settings s_;
    // A stored location that names a folder that is no longer there: kept
    // in the preferences when a folder dialog is cancelled.
    bool rawStoredMissing_ = false;
    bool metarStoredMissing_ = false;
};
