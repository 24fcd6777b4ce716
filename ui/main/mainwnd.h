// The main window: every control is a public member named as the control.
#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>
#include <string>

namespace nimb {
struct OutputResult;
struct ProcessResult;
} // namespace nimb

class QAction;
class QCheckBox;
class QDateTime;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QTimer;
class BevelButton;
class Canvas;
class StationListModel;
class dlWnd;

// The quit command of the Quit button and the File menu: closes the main
// window, whose goodbye window then ends the application; with no main
// window open it ends the application at once.
void quitApplication();

// The menu bar the main window shows, and the items of it that the window
// handles. The program's start-up makes them (app/menubar1.h) and hands them
// over when the window is made; a window made without them has no menu.
struct MainMenu {
    QMenuBar* bar = nullptr;
    QAction* about = nullptr;               // About Nimbulator
    QAction* reloadXPlane = nullptr;        // checkable: tell X-Plane after each update
    QAction* xplaneAddress = nullptr;       // the address dialog
    QAction* installXPlanePlugin = nullptr; // the plugin for X-Plane 12
};

class mainWnd : public QMainWindow {
    Q_OBJECT
  public:
    // The one main window: created (menu bar, controls, their Open
    // handlers, then the window's Open) on the first call; later calls
    // return it as it is.
    static std::shared_ptr<mainWnd> instance(const MainMenu& menu = MainMenu());
    ~mainWnd() override;

    // The content area (971 x 532) that holds every control.
    QWidget* content = nullptr;

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QListWidget* LB_ICAOFilter = nullptr;
    QCheckBox* cb_applyFilter = nullptr;
    BevelButton* BevelButton1 = nullptr;
    BevelButton* BevelButton2 = nullptr;
    QCheckBox* cb_SaveRaw = nullptr;
    QLineEdit* ed_rawPath = nullptr;
    QPushButton* bt_RAWpath = nullptr;
    QListView* LB_rwxStation = nullptr;
    StationListModel* stationModel = nullptr; // the rows of LB_rwxStation
    QLabel* StaticText2 = nullptr;
    QCheckBox* cb_SaveMetar = nullptr;
    QLineEdit* ed_rwxPath = nullptr;
    QPushButton* bt_METARpath = nullptr;
    BevelButton* BevelButton4 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QCheckBox* cb_AutoUpdate = nullptr;
    QLabel* StaticText3 = nullptr;
    QComboBox* pop_cycleTime = nullptr;
    QLabel* StaticText4 = nullptr;
    QTimer* timer_updateCycle = nullptr;
    QPushButton* bt_Run = nullptr;
    QPushButton* bt_Quit = nullptr;
    Canvas* Canvas1 = nullptr;
    Canvas* Canvas2 = nullptr;
    Canvas* Canvas3 = nullptr;
    Canvas* Canvas4 = nullptr;
    Canvas* Canvas5 = nullptr;
    Canvas* Canvas6 = nullptr;
    QPushButton* bt_Local = nullptr;
    QLabel* tx_finalRWXcount = nullptr;
    QLabel* tx_NextUpdate = nullptr;
    // What the last run did, always in view.
    QLabel* tx_lastResult = nullptr;
    // Which reports METAR.rwx gets (ui/main/reportsettings.cpp): every
    // report line of the cycle file, or one newest report per station no
    // older than sb_maxAge hours before the newest of the file. Both are
    // stored in nimbulator.conf.
    QCheckBox* cb_everyReport = nullptr;
    QLabel* tx_maxAge = nullptr;
    QSpinBox* sb_maxAge = nullptr;
    bool everyReportChecked() const;
    int maxReportAgeHours() const;

    void setupDefaults();
    void destroyDLWIN();
    // Rewrites the preferences file after a handler changed a setting;
    // nothing is written while the stored settings are being restored.
    void savePrefs();

    // The run (download/updatecycle.cpp): it begins with Run or an expiry of
    // timer_updateCycle and lasts while its download runs and while the
    // automatic cycle is armed. bt_Run reads "Stop" exactly while it lasts.
    bool runActive() const { return runActive_; }
    quint64 runId() const { return runId_; }
    void beginRun();
    void endRun();
    // Arms timer_updateCycle with the period of the run and shows when it
    // expires.
    void armCycle();
    void refreshRunCaption();
    // A download of run `run` has ended (processed or failed): without
    // automatic updates the run ends here.
    void downloadEnded(quint64 run);
    // The download window of run `run` has lingered its two seconds, or its
    // failure message was closed: the cycle is armed again, or the run ends.
    void cycleStepDone(quint64 run);
    // The download of run `run` was cancelled, during its transfer or while
    // its processed page lingered: the run ends.
    void downloadCancelled(quint64 run, bool transferring);

    // After a processing run (ui/main/lastresult.cpp): tells X-Plane to read
    // METAR.rwx again when it was written (updateWritten), and says in
    // tx_lastResult what happened. source names the text of the run for the
    // messages: empty for a download, else the file's name.
    void runFinished(const nimb::ProcessResult& result, const QString& source);
    // The same after the station "-": what was written, or nullptr when
    // saving is off.
    void stationRemoved(const nimb::OutputResult* written, std::size_t left);
    void showDownloadFailure(const QString& reason);
    void showLastResult(const QString& text);

    // The link to X-Plane (ui/main/xplanelink.cpp). After an update that
    // wrote METAR.rwx: tells X-Plane to read it again when the X-Plane menu
    // says so; returns a warning when that failed, else nothing.
    QString updateWritten(const std::string& folder);
    // What is said of an X-Plane 12 folder (or one inside it): whether the
    // plugin reads METAR.rwx there; empty for any other folder.
    static QString xplane12Note(const std::string& folder);

  public slots:
    // ICAO filter list
    void cb_applyFilter_Action();
    void BevelButton1_Action();
    void BevelButton2_Action();
    void BevelButton4_Action();
    // Output options and paths
    void cb_SaveRaw_Action();
    void ed_rawPath_Open();
    void bt_RAWpath_Action();
    void cb_SaveMetar_Action();
    void cb_everyReport_Action();
    void sb_maxAge_Change();
    void ed_rwxPath_Open();
    void bt_METARpath_Action();
    // Update cycle and run control (download/updatecycle.cpp)
    void cb_AutoUpdate_Action();
    void pop_cycleTime_Change();
    void timer_updateCycle_Action();
    void bt_Run_Action();
    // Lifecycle and commands
    void bt_Quit_Action();
    bool AppleAboutNimbulator_Action();
    // Load local RWX (ui/main/loadlocal.cpp)
    void bt_Local_Action();
    // The X-Plane menu (ui/main/xplanelink.cpp)
    void XPlaneReload_Action();
    void XPlaneAddress_Action();
    void XPlaneInstallPlugin_Action();

    void Open();
    void Close();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Return and Enter press bt_Run, the window's default button.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // True while setupDefaults puts the stored settings into the controls:
    // the handlers that run then would only store the values just read.
    bool restoringSettings_ = false;
    bool runActive_ = false;
    // Whether `run` is the run that lasts now (a download window of an
    // ended run has no say any more).
    bool isCurrentRun(quint64 run) const;
    QString announced_; // the last time tx_NextUpdate announced
    void announceNextUpdate(const QDateTime& when);
    quint64 runId_ = 0;
    // Opens a download window of run `run` (0: none, as for "Load local
    // RWX") whose processing goes through this window, and hears it.
    std::shared_ptr<dlWnd> openDownloadWindow(quint64 run);
    // A stored location that names a folder that is no longer there: kept
    // in the preferences when a folder dialog is cancelled.
    bool rawStoredMissing_ = false;
    bool metarStoredMissing_ = false;
    // The folders of the run from the stored locations (at open).
    void applyStoredFolders();
    void restoreXPlaneLink();
    MainMenu menu_;
    // "Reload Weather in X-Plane after Each Update", as stored.
    bool reloadXPlane_ = false;
    // The ICAO filter list from nimbulator.conf (ui/main/filterlist.cpp).
    void restoreFilterList();
    void restoreReportSettings();
    void storeFilterList();
    // Where the folder dialog of "Save METAR file" opens.
    QString metarDialogStart() const;
    void chooseOutputFolder(bool raw);
    mainWnd();
    // The construction steps, in the order instance() runs them.
    void Layout();
    void CreateControls();
    void SetupBindings();

    std::weak_ptr<mainWnd> self_;
};
