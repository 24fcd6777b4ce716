// The main window: every control is a public member named as the control.
// The window makes the controls and hands them to the objects that own its
// behaviour, each with a header of its own in ui/main/: UpdateCycle (the
// run and the update cycle, updatecycle.h), FilterList (the ICAO filter
// list, filterlist.h), OutputFolders (the output folders, outputpaths.h),
// ReportSettings (which reports METAR.rwx gets, reportsettings.h),
// XPlaneLink (the X-Plane menu and the watch of Log.txt, xplanelink.h),
// ResultLine (the line under the station list, resultline.h),
// StationListPanel (the station list's marks, sorting, legend and the X-Plane
// 12 plugin's status, stationlistpanel.h), StationRemoval (the station
// list's "-", stationremoval.h), WindowRun (the download windows of the
// update runs and what a run did, windowrun.h) and LoadLocal ("Load local
// RWX", loadlocal.h).
// The window is their wiring (WireOwners, the one place that hands them the
// module globals they edit, state/globals.h): its controls' signals go to
// them straight, what they say goes to the line under the list, and a
// preference they changed the window saves. Each handler named after a
// control is a call into its owner, for whoever calls it by name.
// Its own are the layout, Open, the stored preferences, About and Quit.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QCheckBox;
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
class CategoryLegend;
class FilterList;
class LoadLocal;
class OutputFolders;
class ReportSettings;
class ResultLine;
class StationListPanel;
class StationRemoval;
class UpdateCycle;
class WindowRun;
class XPlaneLink;
class StationListModel;
struct WindowParts;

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
    QAction* removeXPlanePlugin = nullptr;  // and its removal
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

    QGroupBox* GroupBox1 = nullptr; // the frame of the ICAO filter, left
    QGroupBox* GroupBox3 = nullptr; // the frame of the station list (the result), right
    QGroupBox* GroupBox2 = nullptr; // the frame of the output files ("save and store"), middle
    QListWidget* LB_ICAOFilter = nullptr;
    QCheckBox* cb_applyFilter = nullptr;
    BevelButton* BevelButton1 = nullptr; // "+" of the ICAO filter: a new code
    BevelButton* BevelButton2 = nullptr; // "-" of the ICAO filter: the selected code goes
    QCheckBox* cb_SaveRaw = nullptr;
    QLineEdit* ed_rawPath = nullptr;
    QPushButton* bt_RAWpath = nullptr;
    QListView* LB_rwxStation = nullptr;
    StationListModel* stationModel = nullptr; // the rows of LB_rwxStation
    QLabel* StaticText2 = nullptr;            // "Your final X-Plane RWX data:", over the list
    QCheckBox* cb_SaveMetar = nullptr;
    QLineEdit* ed_rwxPath = nullptr;
    QPushButton* bt_METARpath = nullptr;
    BevelButton* BevelButton4 = nullptr; // "-" of the station list: the selected station goes
    QGroupBox* GroupBox4 = nullptr;      // the frame of the automatic update, bottom left
    QCheckBox* cb_AutoUpdate = nullptr;
    QLabel* StaticText3 = nullptr; // "Update every:", before pop_cycleTime
    QComboBox* pop_cycleTime = nullptr;
    QLabel* StaticText4 = nullptr; // "minutes", after pop_cycleTime
    QTimer* timer_updateCycle = nullptr;
    QPushButton* bt_Run = nullptr;
    QPushButton* bt_Quit = nullptr;
    Canvas* Canvas1 = nullptr; // the banner across the top
    Canvas* Canvas2 = nullptr; // the strip along the bottom
    Canvas* Canvas3 = nullptr; // the heading picture of the ICAO filter
    Canvas* Canvas4 = nullptr; // the heading picture of the output files
    Canvas* Canvas5 = nullptr; // the heading picture of the station list
    Canvas* Canvas6 = nullptr; // the heading picture of the automatic update
    QPushButton* bt_Local = nullptr;
    QLabel* tx_finalRWXcount = nullptr; // what METAR.rwx holds: "N stations out of M listed"
    QLabel* tx_NextUpdate = nullptr;
    // What the last run did, always in view (ResultLine).
    QLabel* tx_lastResult = nullptr;
    // The looks at X-Plane 12's Log.txt after an update (XPlaneLink).
    QTimer* timer_xplaneApplied = nullptr;
    // Which reports METAR.rwx gets (ReportSettings): every
    // report line of the cycle file, or one newest report per station no
    // older than sb_maxAge hours before the newest of the file. Both are
    // stored in nimbulator.conf.
    QCheckBox* cb_everyReport = nullptr;
    QLabel* tx_maxAge = nullptr;
    QSpinBox* sb_maxAge = nullptr;
    // "Historical weather": X-Plane 12's plugin applies the reports of
    // METAR.rwx whatever their age (ReportSettings, nimbulator.conf).
    QCheckBox* cb_historical = nullptr;
    // The order of the station list (StationListPanel), and the legend of
    // its marks under it.
    QLabel* tx_stationSort = nullptr;
    QComboBox* pop_stationSort = nullptr;
    CategoryLegend* tx_categoryLegend = nullptr;

    // The owners of the window's behaviour, public as the controls are:
    // the run and the cycle (begin, end, arm, active), the report switches
    // and the link to X-Plane (the timing of the watch of Log.txt).
    UpdateCycle* cycle() const { return cycle_.get(); }
    ReportSettings* reports() const { return reports_.get(); }
    XPlaneLink* xplane() const { return xplane_.get(); }
    // What a run of the window goes through (windowdisplay.h), as the window
    // hands it to its runs and to the station "-".
    WindowParts runParts() const;

    void setupDefaults();

  signals:
    // A watch of X-Plane 12's Log.txt ended and tx_lastResult says how.
    void xplaneWatchEnded();

  public slots:
    // The handlers of the controls and the menu, each carried out by its
    // owner. The controls' signals go to the owners straight; only
    // cb_AutoUpdate's goes through its handler, which tells the cycle
    // whether the stored settings are being restored.
    // ICAO filter list (FilterList; BevelButton4 is the station list's "-",
    // StationRemoval)
    void cb_applyFilter_Action();
    void BevelButton1_Action();
    void BevelButton2_Action();
    void BevelButton4_Action();
    // Output options and paths (OutputFolders; the report switches
    // ReportSettings)
    void cb_SaveRaw_Action();
    void ed_rawPath_Open();
    void bt_RAWpath_Action();
    void cb_SaveMetar_Action();
    void cb_everyReport_Action();
    void sb_maxAge_Change();
    void cb_historical_Action();
    void ed_rwxPath_Open();
    void bt_METARpath_Action();
    // Update cycle and run control (UpdateCycle)
    void cb_AutoUpdate_Action();
    void pop_cycleTime_Change();
    void timer_updateCycle_Action();
    void bt_Run_Action();
    // Lifecycle and commands, the window's own
    void bt_Quit_Action();
    bool AppleAboutNimbulator_Action();
    // Load local RWX (LoadLocal)
    void bt_Local_Action();
    // The X-Plane menu (XPlaneLink)
    void XPlaneReload_Action();
    void XPlaneAddress_Action();
    void XPlaneInstallPlugin_Action();
    void XPlaneRemovePlugin_Action();

    void Open();
    void Close();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Return and Enter press bt_Run, the window's default button.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Rewrites the preferences file after an owner changed a setting;
    // nothing is written while the stored settings are being restored.
    void savePrefs();

    // True while setupDefaults puts the stored settings into the controls:
    // the handlers that run then would only store the values just read.
    bool restoringSettings_ = false;
    MainMenu menu_;
    // The owners of the behaviour, made with their controls and wired in
    // WireOwners. They go before the controls do, the last made first.
    std::unique_ptr<UpdateCycle> cycle_;
    std::unique_ptr<FilterList> filters_;
    std::unique_ptr<OutputFolders> folders_;
    std::unique_ptr<ReportSettings> reports_;
    std::unique_ptr<XPlaneLink> xplane_;
    std::unique_ptr<ResultLine> line_;
    std::unique_ptr<StationListPanel> stations_;
    std::unique_ptr<StationRemoval> removal_;
    std::unique_ptr<WindowRun> runs_;
    std::unique_ptr<LoadLocal> local_;
    mainWnd();
    // The construction steps, in the order instance() runs them.
    void Layout();
    void CreateControls();
    void WireOwners();
    void SetupBindings();

    std::weak_ptr<mainWnd> self_;
};
