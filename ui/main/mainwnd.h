// The main window: every control is a public member named as the control.
#pragma once

#include <QMainWindow>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QTimer;
class BevelButton;
class Canvas;
class StationListModel;

class mainWnd : public QMainWindow {
    Q_OBJECT
public:
    // The one main window: created (controls, their Open handlers, then the
    // window's Open) on the first call.
    static std::shared_ptr<mainWnd> instance();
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

    void setupDefaults();
    void destroyDLWIN();
    // Rewrites the preferences file after a handler changed a setting;
    // nothing is written while the stored settings are being restored.
    void savePrefs();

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
    mainWnd();
    // The construction steps, in the order instance() runs them.
    void Layout();
    void CreateControls();
    void SetupBindings();

    std::weak_ptr<mainWnd> self_;
};
