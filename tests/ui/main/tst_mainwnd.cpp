// The main window as the user meets it: its controls, enabling rules, menu
// bar, preferences at open, the About command and the default button.
#include "app/menubar1.h"
#include "app/startup.h"
#include "prefs/cprefs.h"
#include "resources/pictures.h"
#include "seams/seams.h"
#include "state/clock.h"
#include "state/globals.h"
#include "tests/support/guitestmain.h"
#include "ui/about/aboutwnd.h"
#include "ui/main/mainwnd.h"
#include "ui/main/reportsettings.h"
#include "ui/main/stationlistmodel.h"
#include "ui/widgets/bevelbutton.h"
#include "ui/widgets/canvas.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Returns std::string because nimb::cPrefs and the paths in globals are std::string.
// applicationDirPath() needs a living application object, so call this from a running test, not
// while a global is initialised.
std::string appFolder() {
    return QCoreApplication::applicationDirPath().toStdString();
}
// What the line under the list says at the start of a folder without
// METAR.rwx.
QString noMetarIn(const QString& folder) {
    // The tests that expect this for the application's folder count on no METAR.rwx lying beside
    // the test program. A file left there changes the text and fails them.
    return "There is no METAR.rwx in " + folder;
}

// Joins with one "/", as applicationDirPath() ends without a slash: METAR.rwx gives
// "<folder>/METAR.rwx", the form in which a first start stores its locations.
QString appFile(const char* name) {
    return QString::fromStdString(appFolder()) + QLatin1Char('/') + QLatin1String(name);
}

// The check states and period that the window has at creation, as stored
// preferences: opening with them leaves every control as created. The
// locations are the first start's, in the application's folder.
struct Stored {
    // These three switches are on here, while a first start without stored preferences has them
    // off (see firstStartWritesAndShowsDefaults). A test that needs the filter list enabled
    // therefore has to store these values first.
    bool applyICAOFilter = true;
    bool saveRAWFile = true;
    bool saveMETARfile = true;
    bool autoDownload = false;
    // A row of pop_cycleTime counted from 0, not minutes: the rows are 1, 2, 5, 10, 15, 30, 45,
    // 60, so row 7 is "60".
    int autoDownloadPeriod = 7;
    // Both locations name a file, not a folder. The initialisers run whenever a Stored is made, so
    // the application's folder is asked for while a test runs.
    QString rawFilePath = appFile("raw_METAR.rwx");
    QString metarFilePath = appFile("METAR.rwx");
};

// Asks Qt anew at every call, so the answer follows XDG_CONFIG_HOME, which init() points at a
// temporary folder. Keeping the result in a static would tie later tests to a folder already
// removed.
std::string configFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
}
// Writes the preferences file with the program's own cPrefs class, so no test needs to know its
// format. It has to run before open(), since the window takes its settings from the file while it
// opens.
void store(const Stored& s) {
    nimb::cPrefs prefs(configFolder(), appFolder());
    // The version a first start writes too, so the window meets a file like one of its own.
    prefs.prefVersion = 1;
    prefs.applyICAOFilter = s.applyICAOFilter;
    prefs.saveRAWFile = s.saveRAWFile;
    prefs.rawFilePath = s.rawFilePath.toStdString();
    prefs.saveMETARfile = s.saveMETARfile;
    prefs.metarFilePath = s.metarFilePath.toStdString();
    prefs.autoDownload = s.autoDownload;
    prefs.autoDownloadPeriod = s.autoDownloadPeriod;
    // In a helper a failed QVERIFY marks the test as failed but returns from the helper alone; the
    // caller goes on.
    QVERIFY(prefs.save());
}

// Searches the direct children of content, so the inner parts of a control, such as a cell editor
// or the line edit inside the spin box, cannot be taken for a control. Null if no child has the
// name.
QWidget* control(const std::shared_ptr<mainWnd>& w, const QString& name) {
    return w->content->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

// Gives the one text of a control whatever its class: push buttons and check boxes both come
// through QAbstractButton. A class not tried here, such as a list, a canvas or the spin box, gives
// a null string, and its row in controls_data() expects no text.
QString textOf(QWidget* c) {
    if (auto* b = qobject_cast<QAbstractButton*>(c))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(c))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(c))
        return e->text();
    if (auto* p = qobject_cast<QComboBox*>(c))
        return p->currentText();
    if (auto* g = qobject_cast<QGroupBox*>(c))
        return g->title();
    return QString();
}

// Compared as a whole with the children of content, so the position of a name counts. A control
// made between two others needs its name at the same place here, and moving one also changes what
// covers what on the window.
const QStringList creationOrder = {
    "GroupBox1",        "GroupBox3",     "GroupBox2",     "LB_ICAOFilter",  "cb_applyFilter",
    "BevelButton1",     "BevelButton2",  "cb_SaveRaw",    "ed_rawPath",     "bt_RAWpath",
    "LB_rwxStation",    "StaticText2",   "cb_SaveMetar",  "ed_rwxPath",     "bt_METARpath",
    "BevelButton4",     "GroupBox4",     "cb_AutoUpdate", "StaticText3",    "pop_cycleTime",
    "StaticText4",      "bt_Run",        "bt_Quit",       "Canvas1",        "Canvas2",
    "Canvas3",          "Canvas4",       "Canvas5",       "Canvas6",        "bt_Local",
    "tx_finalRWXcount", "tx_NextUpdate", "tx_lastResult", "cb_everyReport", "tx_maxAge",
    "sb_maxAge",        "cb_historical"};
// Made after them: the station list's order and the legend of its marks.
const QStringList stationListControls = {"tx_stationSort", "pop_stationSort", "tx_categoryLegend"};

} // namespace

// Each test, and each data row of one, gets a fresh preferences folder and a fresh window. The
// usual course is store() for the settings, open() for the window, then checks on its public
// controls and on the globals it filled. A test that needs another environment, clock or answer
// from a dialog sets it before the step that reads it. The menu bar comes from
// MenuBar1::instance() and the globals are shared, so cleanup() has to leave nothing behind for
// the next test.
class TestMainWnd : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> config_;
    // A further reference to the window, beside the one in the test and globals::mainWin. It keeps
    // the window alive when the test's own variable goes out of scope, so that cleanup() decides
    // when it goes.
    std::shared_ptr<mainWnd> w_;

    // Call it after store() and after any change to the environment or the clock, as the window
    // reads its settings and looks for METAR.rwx while it opens.
    std::shared_ptr<mainWnd> open() {
        w_ = openMainWindow();
        return w_;
    }

  private slots:
    // Qt Test runs this before every test function and again before every data row, so no row sees
    // what another one stored.
    void init() {
        config_ = std::make_unique<QTemporaryDir>();
        QVERIFY(config_->isValid());
        // On Linux this variable decides GenericConfigLocation, hence configFolder(),
        // nimbulator10.pref and nimbulator.conf. It keeps the tests away from the settings of the
        // user who runs them.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_->path()));
    }

    // Runs after every test and row, also after a failed one. The order goes from what uses
    // something to what is used: the About window, the shared references, the main window, the
    // objects waiting for deletion, the folder.
    void cleanup() {
        // Closed while globals still refers to it; after the reset below there would be no way to
        // reach it from here.
        if (globals::aboutWin)
            globals::aboutWin->close();
        globals::reset();
        // The window goes with its last shared pointer, and globals::mainWin is one of them, so
        // the globals come first.
        w_.reset();
        // Objects given to deleteLater() wait for an event loop. Deleting them now keeps a window
        // of this test from turning up among the next test's top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // QTemporaryDir deletes its folder here, so it comes after the window whose settings lie
        // in it.
        config_.reset();
    }

    // The name of a row is the object name that controls() looks up, so it has to match exactly.
    // The geometry is relative to content, and the states are those with the preferences of
    // Stored, not those of a first start.
    void controls_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixels"); // 0: no text
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<int>("checked"); // -1: no check box
        QTest::addColumn<bool>("enabled");

        // Puts the values in the order and types of the columns above; Qt Test stops the program
        // when a streamed value does not fit its column. A change to the columns needs the same
        // change here.
        auto row = [](const char* name, const char* kind, QRect r, const QString& text, int px,
                      const QString& tip, int checked, bool enabled) {
            QTest::newRow(name) << QString::fromLatin1(kind) << r << text << px << tip << checked
                                << enabled;
        };
        // Stands for no text as well as no tool tip. QString compares null and empty as equal, so
        // a control may return either.
        const QString none;
        row("GroupBox1", "QGroupBox", {20, 80, 190, 293}, none, 12, none, -1, true);
        row("GroupBox3", "QGroupBox", {505, 80, 452, 293}, none, 12, none, -1, true);
        row("GroupBox2", "QGroupBox", {222, 80, 270, 293}, none, 12, none, -1, true);
        // Enabled by the filter switch's handler, which runs for the stored "on".
        row("LB_ICAOFilter", "QListWidget", {53, 156, 97, 178}, none, 12,
            "List of airport ICAO codes. If enabled, the filter limits output to airports listed "
            "here.",
            -1, true);
        row("cb_applyFilter", "QCheckBox", {34, 124, 136, 20}, "Apply ICAO Filter", 12,
            "Check to enable filtering of the raw listings. Only airports listed here will make it "
            "to the final "
            "X-Plane weather file. Uncheck to disable filtering and use all ICAOs of the raw "
            "data.\r",
            1, true);
        row("BevelButton1", "BevelButton", {53, 335, 22, 22}, "+", 12,
            "Click to add a new ICAO code for filtering\r", -1, true);
        // Disabled because no code is selected at open. selectionRules() follows this button, and
        // BevelButton4 below, through selecting and clearing.
        row("BevelButton2", "BevelButton", {76, 335, 22, 22}, "-", 12,
            "Click to remove the selected ICAO code", -1, false);
        row("cb_SaveRaw", "QCheckBox", {238, 124, 136, 20}, "Save RAW file", 12,
            "If checked, the RAW data, as received from the internet METAR source, will be saved "
            "to the path you "
            "specified.",
            1, true);
        row("ed_rawPath", "QLineEdit", {259, 156, 172, 22}, appFile("raw_METAR.rwx"), 11, none, -1,
            true);
        row("bt_RAWpath", "QPushButton", {346, 190, 85, 20}, "PATH:...", 12,
            "Click to select the location where you want the RAW file to be saved.", -1, true);
        row("LB_rwxStation", "QListView", {523, 170, 418, 164}, none, 10,
            "This is the list of all reporting stations (airports), after the filtering has "
            "applied. If no "
            "filtering happened, you see the RAW data here.",
            -1, true);
        row("StaticText2", "QLabel", {523, 120, 209, 20}, "Your final X-Plane RWX data:", 12, none,
            -1, true);
        row("cb_SaveMetar", "QCheckBox", {238, 248, 136, 20}, "Save METAR file", 12,
            "If checked, the METAR data, as processed from the RAW data, will be saved to the path "
            "you specified. "
            "If you don't specify a path, the METAR file gets written to the same directory as the "
            "apllication "
            "resides in.",
            1, true);
        row("ed_rwxPath", "QLineEdit", {259, 280, 172, 22}, appFile("METAR.rwx"), 11, none, -1,
            true);
        row("bt_METARpath", "QPushButton", {346, 314, 85, 20}, "PATH:...", 12,
            "Click to select the location where you want the METAR file to be saved (your X-Plane "
            "root "
            "directory).",
            -1, true);
        row("BevelButton4", "BevelButton", {523, 335, 22, 22}, "-", 12,
            "Use me to eliminate the selected element from the list of weather stations. This "
            "cannot be undone, "
            "so take care.",
            -1, false);
        row("GroupBox4", "QGroupBox", {20, 385, 473, 112}, none, 12, none, -1, true);
        row("cb_AutoUpdate", "QCheckBox", {36, 429, 230, 20}, "Automatically update RWX data", 12,
            "If checked, Nimbulator is put into automatic download mode. After the specified time, "
            "Nimbulator "
            "downloads the most recent RAW data and writes out the METAR file. ",
            0, true);
        // Disabled with the period menu and "minutes" because autoDownload is off in Stored.
        // checkBoxRules() switches the three together.
        row("StaticText3", "QLabel", {56, 461, 88, 20}, "Update every:", 12, none, -1, false);
        row("pop_cycleTime", "QComboBox", {151, 461, 59, 20}, "60", 12,
            "The RAW METAR data is divided into hourly cycles. Updating hourly makes mmost sense, "
            "but there are "
            "situations when you want to update more frequently.",
            -1, false);
        row("StaticText4", "QLabel", {222, 461, 100, 20}, "minutes", 12, none, -1, false);
        row("bt_Run", "QPushButton", {841, 477, 116, 20}, "Run", 12,
            "Run. Well. Make me run, you know. Doing things and stuff. Like downloading this "
            "weather thing. "
            "Yeah, like \"go,go,go,go\", I think. ",
            -1, true);
        row("bt_Quit", "QPushButton", {765, 477, 69, 20}, "Quit", 12,
            "Well, yeah, it's like... boom, you know. Going away, becoming extinct, experiencing "
            "digital "
            "nirvana. Click me and you terminate my existence. Click me and push me over the "
            "border of "
            "existence. Click me and I shall shut the f*ck up.",
            -1, true);
        row("Canvas1", "Canvas", {0, 0, 972, 72}, none, 0, none, -1, true);
        row("Canvas2", "Canvas", {0, 530, 972, 20}, none, 0, none, -1, true);
        // This canvas and the next three lie over the top of a group box: Canvas3 has the x and
        // width of GroupBox1, 20 and 190. They are made after the boxes and so are drawn above
        // them.
        row("Canvas3", "Canvas", {20, 79, 190, 28}, none, 0, none, -1, true);
        row("Canvas4", "Canvas", {222, 79, 271, 28}, none, 0, none, -1, true);
        row("Canvas5", "Canvas", {505, 80, 452, 28}, none, 0, none, -1, true);
        row("Canvas6", "Canvas", {20, 385, 473, 28}, none, 0, none, -1, true);
        row("bt_Local", "QPushButton", {523, 477, 138, 20}, "Load local RWX", 12,
            "Click me to select a locally stored RWX raw data file. This is usefull to do manual "
            "filtering only.",
            -1, true);
        row("tx_finalRWXcount", "QLabel", {578, 337, 363, 20}, "...", 10, none, -1, true);
        row("tx_NextUpdate", "QLabel", {341, 461, 139, 20}, "Next update: 00:00:00", 10,
            "Displays the time of the next update.", -1, true);
        // In Stored the METAR file lies in the application's folder, so this is the folder that
        // the line names.
        row("tx_lastResult", "QLabel", {523, 385, 434, 84},
            noMetarIn(QString::fromStdString(appFolder())), 11, none, -1, true);
        // Unchecked because init() leaves no nimbulator.conf. This switch, the age limit and
        // "Historical weather" are kept there and not in the preferences that store() writes.
        row("cb_everyReport", "QCheckBox", {238, 218, 240, 20}, "Keep every report line", 12,
            "If checked, METAR.rwx gets every report line of the current hour's cycle file, "
            "repeats and old reports included. If not, it gets each station's newest report.",
            0, true);
        const QString ageTip = "A station's report older than this before now (Run), or before the "
                               "newest report of the file (Load local RWX), is not written.";
        row("tx_maxAge", "QLabel", {238, 344, 105, 20}, "Max. report age", 12, ageTip, -1, true);
        // No text is expected because textOf() does not read spin boxes. The value, its range and
        // the " h" behind it are checked in reportSettings().
        row("sb_maxAge", "QSpinBox", {346, 344, 85, 20}, none, 12, ageTip, -1, true);
        row("cb_historical", "QCheckBox", {801, 146, 140, 20}, "Historical weather", 12,
            "If checked, X-Plane 12's Nimbulator plugin flies the reports of METAR.rwx whatever "
            "their age, as historical weather (an old cycle file loaded with \"Load local RWX\"). "
            "If not, it applies no report more than 3 hours older than now.",
            0, true);
        row("tx_stationSort", "QLabel", {786, 120, 42, 20}, "Sort:", 12, none, -1, true);
        row("pop_stationSort", "QComboBox", {831, 120, 110, 20}, "file order", 12,
            "The order of the station list: as in the file, by station, the newest report first, "
            "or the worst flight category first.",
            -1, true);
    }

    // Opens a new window for every row and compares one control with it, so a wrong control fails
    // under its own name and the others are still checked.
    void controls() {
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(int, pixels);
        QFETCH(QString, toolTip);
        QFETCH(int, checked);
        QFETCH(bool, enabled);

        store(Stored{});
        auto w = open();
        // A child counts as visible only once its window is shown; without this the last check of
        // the test fails for every control.
        w->show();
        QWidget* c = control(w, QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(c);
        // The exact class, not a base class: a control replaced by a subclass with its own
        // Q_OBJECT fails here, even if it looks the same.
        QCOMPARE(QString::fromLatin1(c->metaObject()->className()), kind);
        QCOMPARE(c->geometry(), geometry);
        QCOMPARE(textOf(c), text);
        QCOMPARE(c->toolTip(), toolTip);
        // Size and family are set apart: the size comes from the row, while the family has to be
        // the application's, whichever font that is on the machine.
        if (pixels) {
            QCOMPARE(c->font().pixelSize(), pixels);
            QCOMPARE(c->font().family(), QApplication::font().family());
        }
        // A check box must have 0 or 1 in its row and any other control -1, so a row whose state
        // does not fit the kind of control fails too.
        if (auto* box = qobject_cast<QCheckBox*>(c))
            QCOMPARE(int(box->isChecked()), checked);
        else
            QCOMPARE(checked, -1);
        QCOMPARE(c->isEnabled(), enabled);
        QVERIFY(c->isVisible());
    }

    // Opens without stored preferences, so the window is that of a first start, with its switches
    // off. What is checked here does not depend on the switches, or holds with them off.
    void frameAndContents() {
        auto w = open();
        w->show();
        QCOMPARE(w->windowTitle(), QStringLiteral("Nimbulator 1.0"));
        QCOMPARE(w->content->size(), QSize(971, 532));
        QCOMPARE(w->centralWidget(), w->content);
        // Equal limits make the window's size fixed. The controls sit at fixed places, as
        // controls_data() lists them.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->menuBar(), MenuBar1::instance());
        QCOMPARE(w->content->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(w->content->autoFillBackground());
        // At a first start "Save RAW file" is off and the field disabled, so palette() answers
        // with the colours for a disabled widget. The field has to stay white in that state too.
        QCOMPARE(w->ed_rawPath->palette().color(QPalette::Base), QColor(Qt::white));

        // Creation order: a later control lies above an earlier one.
        QStringList order;
        // Qt keeps children in the order they were made and draws them in that order. A call of
        // raise() or lower() on a control would change the list and fail the comparison.
        for (QWidget* c : w->content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            order << c->objectName();
        QCOMPARE(order, creationOrder + stationListControls);

        QStringList codes;
        for (int i = 0; i < w->LB_ICAOFilter->count(); ++i) {
            codes << w->LB_ICAOFilter->item(i)->text();
            // The codes are changed in place in the list. The tests of the edit commands and of
            // the Return key open a cell editor on these items and depend on the flag.
            QVERIFY(w->LB_ICAOFilter->item(i)->flags() & Qt::ItemIsEditable);
        }
        QCOMPARE(codes, QStringList({"CYRL", "LSZB", "EDDH", "KLAX"}));
        QCOMPARE(w->LB_ICAOFilter->modelColumn(), 0);

        QCOMPARE(w->LB_rwxStation->model(), w->stationModel);
        // Opening the window puts no station into the list.
        QCOMPARE(w->stationModel->rowCount(), 0);
        // Lets the view measure one row and use its height for the others, which keeps a list of
        // thousands of stations quick. It is right only while the rows are equally high.
        QVERIFY(w->LB_rwxStation->uniformItemSizes());

        QStringList periods;
        for (int i = 0; i < w->pop_cycleTime->count(); ++i)
            periods << w->pop_cycleTime->itemText(i);
        // Minutes, in the order of the rows. The preferences store the row number, so a period
        // added in the middle would change what stored numbers mean: row 7 would no longer be
        // "60".
        QCOMPARE(periods, QStringList({"1", "2", "5", "10", "15", "30", "45", "60", "90", "120",
                                       "180", "240"}));

        // Finding the timer by name also shows that it is a child of the window and so is deleted
        // with it.
        QCOMPARE(w->timer_updateCycle, w->findChild<QTimer*>("timer_updateCycle"));
        QVERIFY(!w->timer_updateCycle->isActive());
        // Two seconds between ticks, which is not the update period: that one is in
        // globals::updateFrequency, an hour at a first start.
        QCOMPARE(w->timer_updateCycle->interval(), 2000);
        QVERIFY(w->bt_Run->isDefault());
        // alignment() holds the vertical flag as well, so it is masked out before the comparison.
        QCOMPARE(w->tx_NextUpdate->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

        // The pictures are compared by cacheKey(), which copies of one QPixmap share and
        // separately loaded ones do not. The functions in pictures therefore have to hand out the
        // same pixmap at every call.
        const std::pair<Canvas*, QPixmap> canvases[] = {
            {w->Canvas1, pictures::nimbulator101()}, {w->Canvas2, pictures::nimbulator10()},
            {w->Canvas3, pictures::definetarget()},  {w->Canvas4, pictures::savenstore()},
            {w->Canvas5, pictures::peekaboo()},      {w->Canvas6, pictures::sisyphus()}};
        for (const auto& [canvas, picture] : canvases) {
            // Null pixmaps have equal keys, so without this check a picture missing on both sides
            // would pass the next line.
            QVERIFY2(!canvas->backdrop().isNull(), qPrintable(canvas->objectName()));
            QCOMPARE(canvas->backdrop().cacheKey(), picture.cacheKey());
        }
    }

    void checkBoxRules_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("raw") << "cb_SaveRaw" << QStringList{"ed_rawPath", "bt_RAWpath"};
        QTest::newRow("metar") << "cb_SaveMetar" << QStringList{"ed_rwxPath", "bt_METARpath"};
        QTest::newRow("auto") << "cb_AutoUpdate"
                              << QStringList{"StaticText3", "pop_cycleTime", "StaticText4"};
    }

    // Follows one switch and the controls it governs. A control that is off is greyed but stays in
    // view, so both properties are checked.
    void checkBoxRules() {
        QFETCH(QString, source);
        QFETCH(QStringList, targets);
        auto w = open();
        w->show();
        auto* box = qobject_cast<QCheckBox*>(control(w, source));
        QVERIFY(box);
        // The three switches are off at a first start, so each of these steps is a real change:
        // on, off and on again. setChecked() with the state a box already has sends no signal and
        // would test nothing.
        for (bool on : {true, false, true}) {
            box->setChecked(on);
            for (const QString& t : targets) {
                QCOMPARE(control(w, t)->isEnabled(), on);
                QVERIFY(control(w, t)->isVisible());
            }
            // No rule ties the next-update text to anything.
            QVERIFY(w->tx_NextUpdate->isEnabled());
        }
    }

    // Each "-" button is enabled while its own list has a selection. The filter list has to be
    // enabled for its part, hence the stored preferences.
    void selectionRules() {
        store(Stored{});
        auto w = open();
        w->show();
        QVERIFY(!w->BevelButton2->isEnabled());
        w->LB_ICAOFilter->setCurrentRow(1);
        QVERIFY(w->BevelButton2->isEnabled());
        w->LB_ICAOFilter->clearSelection();
        QVERIFY(!w->BevelButton2->isEnabled());
        w->LB_ICAOFilter->setCurrentRow(0);
        // takeItem() hands the item to the caller, so it is deleted here.
        delete w->LB_ICAOFilter->takeItem(0);
        // When the current row is taken away the list may select a neighbour by itself. The button
        // is therefore compared with the selection there is, not with a fixed state.
        QCOMPARE(w->BevelButton2->isEnabled(), w->LB_ICAOFilter->selectionModel()->hasSelection());

        QVERIFY(!w->BevelButton4->isEnabled());
        // A rebuild of the list runs from clear() through the appends to complete(). The view
        // learns of the rows as one reset at the end, see stationListModel().
        w->stationModel->clear();
        w->stationModel->append("EDDH 181250Z 27010KT 9999 FEW030 08/03 Q1012");
        w->stationModel->append("KLAX 181253Z 25008KT 10SM CLR 18/09 A2992");
        w->stationModel->complete();
        w->LB_rwxStation->setCurrentIndex(w->stationModel->index(1));
        QVERIFY(w->BevelButton4->isEnabled());
        // A rebuild drops the selection, and the "-" goes with it.
        w->stationModel->clear();
        w->stationModel->append("LSZB 181250Z VRB02KT CAVOK 05/M01 Q1021");
        w->stationModel->complete();
        QVERIFY(!w->LB_rwxStation->selectionModel()->hasSelection());
        QVERIFY(!w->BevelButton4->isEnabled());
    }

    // Compares the menus and items by position, with object name, caption and shortcut, so an item
    // added or moved needs the same change in the tables below.
    void menuBar() {
        auto w = open();
        MenuBar1* bar = MenuBar1::instance();
        QCOMPARE(bar->objectName(), QStringLiteral("MenuBar1"));
        const QList<QAction*> menus = bar->actions();
        QCOMPARE(menus.size(), 4);
        QCOMPARE(menus[0]->menu()->objectName(), QStringLiteral("FileMenu"));
        QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
        QCOMPARE(menus[1]->menu()->objectName(), QStringLiteral("EditMenu"));
        QCOMPARE(menus[1]->text(), QStringLiteral("&Edit"));
        QCOMPARE(menus[2]->menu()->objectName(), QStringLiteral("XPlaneMenu"));
        QCOMPARE(menus[2]->text(), QStringLiteral("&X-Plane"));
        QCOMPARE(menus[3]->menu()->objectName(), QStringLiteral("HelpMenu"));
        QCOMPARE(menus[3]->text(), QStringLiteral("&Help"));

        // One expected menu item; a null name stands for a separator, and its other fields are
        // then not looked at.
        struct Item {
            const char* name;
            const char* caption;
            QKeySequence keys;
            QAction::MenuRole role;
        };
        auto check = [](QMenu* menu, const std::vector<Item>& expected) {
            const QList<QAction*> items = menu->actions();
            // Comes before the loop, which uses the same index for both lists: with unequal
            // lengths it would read past the end of expected. A failure returns from the lambda,
            // and the next menu is still checked.
            QCOMPARE(items.size(), qsizetype(expected.size()));
            for (qsizetype i = 0; i < items.size(); ++i) {
                const Item& e = expected[std::size_t(i)];
                if (!e.name) {
                    QVERIFY(items[i]->isSeparator());
                    continue;
                }
                QCOMPARE(items[i]->objectName(), QString::fromLatin1(e.name));
                QCOMPARE(items[i]->text(), QString::fromLatin1(e.caption));
                QCOMPARE(items[i]->shortcut(), e.keys);
                // The role is compared only where a row asks for one. TextHeuristicRole is what Qt
                // gives an action by default, so it serves as "not checked".
                if (e.role != QAction::TextHeuristicRole)
                    QCOMPARE(items[i]->menuRole(), e.role);
            }
        };
        // On macOS the roles for Quit and About decide which items move into the application menu;
        // the other items do without one.
        const auto none = QAction::TextHeuristicRole;
        check(menus[0]->menu(),
              {{"FileQuit", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), QAction::QuitRole}});
        check(menus[1]->menu(),
              {{"EditUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), none},
               {nullptr, nullptr, {}, none},
               {"EditCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), none},
               {"EditCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), none},
               {"EditPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), none},
               {"EditClear", "Clear", QKeySequence(), none},
               {nullptr, nullptr, {}, none},
               {"AppleAboutNimbulator", "About Nimbulator", QKeySequence(), QAction::AboutRole}});
        check(
            menus[2]->menu(),
            {{"XPlaneReload", "&Reload Weather in X-Plane after Each Update", QKeySequence(), none},
             {"XPlaneAddress", "X-Plane &Address...", QKeySequence(), none},
             {nullptr, nullptr, {}, none},
             {"XPlaneInstallPlugin", "&Install X-Plane 12 Plugin...", QKeySequence(), none},
             {"XPlaneRemovePlugin", "Re&move X-Plane 12 Plugin...", QKeySequence(), none}});
        // HelpContents is a standard key that Qt resolves for the platform, F1 on Linux, so both
        // sides have to ask for it the same way.
        check(menus[3]->menu(), {{"HelpNimbulator", "Nimbulator &Help",
                                  QKeySequence(QKeySequence::HelpContents), none}});
        QVERIFY(bar->XPlaneReload->isCheckable());
    }

    // Nimbulator Help opens the README's pilots' section: the README an
    // installation keeps beside the program, else the project's page.
    void helpOpensThePilotsSection_data() {
        // The third row has a README in the folder of another program. It must not be taken for
        // Nimbulator's, so the address is the same as with none.
        QTest::addColumn<QString>("installed"); // the README's place under the prefix; empty: none
        QTest::addColumn<QString>("address");
        const QString section = "#for-pilots-from-install-to-weather-in-x-plane";
        QTest::newRow("installed") << "share/doc/nimbulator/README.md"
                                   << "file://<prefix>/share/doc/nimbulator/README.md" + section;
        QTest::newRow("a build folder") << ""
                                        << "https://nimbulator.example.org/" + section;
        QTest::newRow("elsewhere") << "share/doc/other/README.md"
                                   << "https://nimbulator.example.org/" + section;
    }
    // Builds an installation in a temporary folder and asks helpAddress() directly, with the
    // program's folder as its argument. Nothing is opened and no window is needed.
    void helpOpensThePilotsSection() {
        QFETCH(QString, installed);
        QFETCH(QString, address);
        QTemporaryDir prefix;
        QVERIFY(QDir().mkpath(prefix.filePath("bin")));
        if (!installed.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(prefix.filePath(installed)).path()));
            // Opening the file for writing creates it, and it stays empty: that it exists is
            // enough for the local address.
            QFile readme(prefix.filePath(installed));
            QVERIFY(readme.open(QIODevice::WriteOnly));
        }
        // The temporary folder's name is known only now, so the expected address carries <prefix>
        // until this line puts it in.
        QCOMPARE(MenuBar1::helpAddress(prefix.filePath("bin")).toString(),
                 QString(address).replace("<prefix>", prefix.path()));
    }
    // The menu item asks the seam, which the test answers: the tests'
    // executables lie in the build folder, with no README installed beside.
    void helpThroughTheSeam() {
        // Goes through the menu item itself, where the test before asks for the address alone.
        // captureUrls() has to come before the trigger, so that the address is recorded and no
        // browser starts.
        auto w = open();
        seams::clear();
        seams::captureUrls();
        MenuBar1::instance()->HelpNimbulator->trigger();
        QCOMPARE(seams::openedUrls(),
                 QList<QUrl>{QUrl("https://nimbulator.example.org/"
                                  "#for-pilots-from-install-to-weather-in-x-plane")});
        // The README has the section the address names.
        QFile readme(QStringLiteral(NIMB_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        // The anchor comes from the heading: small letters, the colon dropped, spaces turned into
        // hyphens. "For pilots: from" becomes "for-pilots-from". The line ends on both sides make
        // it the whole heading, so rewording it in the README fails here and not in the user's
        // browser.
        QVERIFY(readme.readAll().contains("\n## For pilots: from install to weather in X-Plane\n"));
    }

    // One cell editor goes through all the edit commands in turn, and each step starts from the
    // text and the clipboard that the step before left. Steps cannot be reordered without new
    // expected texts.
    void editCommandsActOnFocusedField() {
        // The filter has to be on: at a first start the list is disabled, and no cell editor could
        // take the focus.
        store(Stored{});
        auto w = open();
        w->show();
        // The commands act on the widget in focus, and without an active window there is none.
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        MenuBar1* bar = MenuBar1::instance();
        QClipboard* clipboard = QApplication::clipboard();

        // The cell editor of a filter row is the text field in focus.
        w->LB_ICAOFilter->editItem(w->LB_ICAOFilter->item(0));
        QLineEdit* field = nullptr;
        // The editor gets the focus through events, so the check is repeated until it is there or
        // time runs out. The inner parentheses hold an assignment, which leaves the editor in
        // field.
        QTRY_VERIFY((field = qobject_cast<QLineEdit*>(QApplication::focusWidget())));
        QCOMPARE(field->text(), QStringLiteral("CYRL"));
        // Start 1, length 2: "CYRL" without its two middle letters leaves "CL".
        field->setSelection(1, 2); // "YR"
        bar->EditCut->trigger();
        QCOMPARE(field->text(), QStringLiteral("CL"));
        QCOMPARE(clipboard->text(), QStringLiteral("YR"));
        bar->EditUndo->trigger();
        QCOMPARE(field->text(), QStringLiteral("CYRL"));
        field->setSelection(0, 1);
        bar->EditCopy->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("C"));
        // Behind the last letter, so the "C" copied above is added at the end and gives "CYRLC".
        field->setCursorPosition(4);
        bar->EditPaste->trigger();
        QCOMPARE(field->text(), QStringLiteral("CYRLC"));
        // Takes the first two letters, "CY", out of "CYRLC"; "RLC" is left.
        field->setSelection(0, 2);
        bar->EditClear->trigger();
        QCOMPARE(field->text(), QStringLiteral("RLC"));
        QCOMPARE(clipboard->text(), QStringLiteral("C")); // Clear leaves the clipboard alone

        // A read-only field gives its text but keeps it.
        QLineEdit* path = w->ed_rawPath;
        // Set by the test, to have a read-only field with text in it at hand.
        path->setReadOnly(true);
        path->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), path);
        const QString before = path->text();
        // With the whole text selected, a cut or clear that ignored the read-only state would
        // empty the field.
        path->selectAll();
        bar->EditCut->trigger();
        bar->EditClear->trigger();
        bar->EditPaste->trigger();
        QCOMPARE(path->text(), before);
        bar->EditCopy->trigger();
        QCOMPARE(clipboard->text(), before);

        // The station list gives its selected line, nothing when none is.
        w->stationModel->clear();
        w->stationModel->append("EDDF 011200Z 27015KT 9999 Q1016");
        w->stationModel->append("KLAX 011153Z 25010KT 10SM FEW020 18/12 A2992");
        w->stationModel->complete();
        w->LB_rwxStation->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w->LB_rwxStation);
        // A text that no line of the list has. It tells a copy that did nothing from one that put
        // an empty text on the clipboard.
        clipboard->setText(QStringLiteral("untouched"));
        bar->EditCopy->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("untouched"));
        w->LB_rwxStation->setCurrentIndex(w->stationModel->index(1, 0));
        bar->EditCopy->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("KLAX 011153Z 25010KT 10SM FEW020 18/12 A2992"));
        // Put back, so the line found after the key comes from Ctrl+C and not from the menu
        // command before it.
        clipboard->setText(QStringLiteral("untouched"));
        QTest::keyClick(w->LB_rwxStation, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("KLAX 011153Z 25010KT 10SM FEW020 18/12 A2992"));
    }

    // The frames of both lists are drawn on all four sides, also at a
    // fractional scale (run again with QT_SCALE_FACTOR 1.25 and 1.5).
    void listFramesWhole() {
        // Looks for the frames in a picture of the window, pixel by pixel, because a side lost in
        // rounding at a fractional scale shows in no property of the list.
        store(Stored{});
        auto w = open();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The picture is in device pixels while the widgets' places are in logical ones; the ratio
        // below converts between them.
        const QImage window = w->grab().toImage();
        const qreal dpr = window.devicePixelRatio();
        for (QAbstractScrollArea* list : {static_cast<QAbstractScrollArea*>(w->LB_ICAOFilter),
                                          static_cast<QAbstractScrollArea*>(w->LB_rwxStation)}) {
            const QRectF r(QPointF(list->mapTo(w.get(), QPoint(0, 0))) * dpr,
                           QSizeF(list->size()) * dpr);
            // A frame pixel (grey) within a device pixel of the edge, all along it.
            auto line = [&](int x, int y) { return qGray(window.pixel(x, y)) < 225; };
            // Walks along one side from `from` to `to` and wants a grey pixel at every step in one
            // of the lines fixedLow to fixedHigh across it. One gap is enough for false.
            // `vertical` says that the side runs down, so the step is y and the line x.
            auto edgeAt = [&](bool vertical, int fixedLow, int fixedHigh, int from, int to) {
                for (int i = from; i <= to; ++i) {
                    bool found = false;
                    for (int f = fixedLow; f <= fixedHigh && !found; ++f)
                        found = vertical ? line(f, i) : line(i, f);
                    if (!found)
                        return false;
                }
                return true;
            };
            // Rounded outwards, to the device pixels that the list at least touches. With a left
            // edge of 53, a width of 97 and a scale of 1.25 the sides are at 66.25 and 187.5: left
            // is 66 and right 188 - 1 = 187. The frame is then looked for in columns 66 to 67 and
            // 186 to 187.
            const int left = int(std::floor(r.left())), right = int(std::ceil(r.right())) - 1;
            const int top = int(std::floor(r.top())), bottom = int(std::ceil(r.bottom())) - 1;
            const QByteArray name = list->objectName().toLatin1();
            // Each side is followed from 2 pixels after one corner to 2 before the other, so the
            // corners are left out.
            QVERIFY2(edgeAt(false, top, top + 1, left + 2, right - 2), name + " top");
            QVERIFY2(edgeAt(false, bottom - 1, bottom, left + 2, right - 2), name + " bottom");
            QVERIFY2(edgeAt(true, left, left + 1, top + 2, bottom - 2), name + " left");
            QVERIFY2(edgeAt(true, right - 1, right, top + 2, bottom - 2), name + " right");
        }
    }

    // Tab goes through the controls in reading order: the left column top to
    // bottom, the middle, the right, then the buttons.
    void tabOrder() {
        // Tab passes over disabled controls, so the test first enables those that depend on
        // something: the period menu by this switch, the two "-" buttons by a selected row.
        Stored s;
        s.autoDownload = true;
        store(s);
        auto w = open();
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Outside a rebuild one append shows in the view at once, which gives the station list a
        // row to select.
        w->stationModel->append("EDDF 011200Z 27015KT 9999 Q1016");
        w->LB_ICAOFilter->setCurrentRow(0); // "-" of the filter enabled
        w->LB_rwxStation->setCurrentIndex(w->stationModel->index(0, 0));
        const QStringList expected = {
            "cb_applyFilter", "LB_ICAOFilter", "BevelButton1", "BevelButton2", "cb_AutoUpdate",
            "pop_cycleTime",  "cb_SaveRaw",    "ed_rawPath",   "bt_RAWpath",   "cb_everyReport",
            "cb_SaveMetar",   "ed_rwxPath",    "bt_METARpath", "sb_maxAge",    "pop_stationSort",
            "cb_historical",  "LB_rwxStation", "BevelButton4", "bt_Local",     "bt_Quit",
            "bt_Run"};
        w->cb_applyFilter->setFocus(Qt::TabFocusReason);
        // Waits until the focus has arrived; a key sent earlier would start from another control.
        QTRY_COMPARE(QApplication::focusWidget(), w->cb_applyFilter);
        QStringList seen{QApplication::focusWidget()->objectName()};
        // Starts at 1, as the first name is the control that already has the focus. Each Tab goes
        // to the control reached last, so one wrong step shifts the rest of the list.
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, expected);
    }

    // Opens with an empty preferences folder. The window has to write the file by itself, with the
    // same defaults as it shows.
    void firstStartWritesAndShowsDefaults() {
        const QString file = config_->path() + "/nimbulator10.pref";
        QVERIFY(!QFileInfo::exists(file));
        auto w = open();
        QVERIFY(QFileInfo::exists(file));

        QCOMPARE(globals::mainWin, w);
        // The globals hold the folders to write into, while the fields further down show the same
        // places with the file name.
        QCOMPARE(*globals::rawPath, appFolder());
        QCOMPARE(*globals::rwxPath, appFolder());
        QVERIFY(globals::currPrefs);
        QCOMPARE(globals::currPrefs->prefVersion, 1);

        for (QCheckBox* box : {w->cb_applyFilter, w->cb_SaveRaw, w->cb_SaveMetar, w->cb_AutoUpdate})
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
        // Filtering off: the list and its buttons are disabled, rows kept.
        QVERIFY(!w->LB_ICAOFilter->isEnabled());
        QVERIFY(!w->BevelButton1->isEnabled());
        QCOMPARE(w->LB_ICAOFilter->count(), 4);
        QVERIFY(!w->ed_rawPath->isEnabled());
        QVERIFY(!w->bt_METARpath->isEnabled());
        QVERIFY(!w->pop_cycleTime->isEnabled());
        // One hour in milliseconds is no row: the menu shows "60".
        QCOMPARE(w->pop_cycleTime->currentText(), QStringLiteral("60"));
        // 60 minutes * 60 s * 1000 ms. The update frequency is in milliseconds whatever form the
        // stored period has.
        QCOMPARE(globals::updateFrequency, 3600000);
        const QString app = QCoreApplication::applicationDirPath();
        QCOMPARE(w->ed_rawPath->text(), app + "/raw_METAR.rwx");
        QCOMPARE(w->ed_rwxPath->text(), app + "/METAR.rwx");

        // A second object reads the file from disk, so these values are shown to be written and
        // not merely held in globals::currPrefs.
        nimb::cPrefs reread(configFolder(), appFolder());
        reread.read();
        QCOMPARE(reread.prefVersion, 1);
        QCOMPARE(reread.autoDownloadPeriod, 3600000);
        QCOMPARE(reread.metarFilePath, appFolder() + "/METAR.rwx");
    }

    // A stored period from 0 to 11 is a row of the menu: row 4 is "15", and 15 * 60000 ms =
    // 900000. A number outside the rows, as -1, 12 or 3600000, gives "60" and one hour. The
    // switches are mixed so that one read in place of another shows.
    void storedSettingsRestored_data() {
        QTest::addColumn<bool>("filter");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("metar");
        QTest::addColumn<bool>("autoUpdate");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("frequency");
        QTest::newRow("15 minutes") << false << true << false << true << 4 << "15" << 900000;
        QTest::newRow("first row") << true << false << true << false << 0 << "1" << 60000;
        QTest::newRow("last row") << true << true << true << true << 11 << "240" << 14400000;
        QTest::newRow("one hour in ms")
            << false << false << false << true << 3600000 << "60" << 3600000;
        QTest::newRow("negative") << true << false << false << true << -1 << "60" << 3600000;
        QTest::newRow("past the end") << false << true << true << false << 12 << "60" << 3600000;
    }

    // Checks three sides of every stored setting: the control, what depends on it, and the globals
    // that the run uses.
    void storedSettingsRestored() {
        QFETCH(bool, filter);
        QFETCH(bool, raw);
        QFETCH(bool, metar);
        QFETCH(bool, autoUpdate);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(int, frequency);
        Stored s;
        s.applyICAOFilter = filter;
        s.saveRAWFile = raw;
        s.saveMETARfile = metar;
        s.autoDownload = autoUpdate;
        s.autoDownloadPeriod = stored;
        // A folder that no longer exists: the field shows where the run writes.
        s.rawFilePath = QStringLiteral("/no/such/folder/raw_METAR.rwx");
        store(s);

        auto w = open();
        QCOMPARE(w->cb_applyFilter->isChecked(), filter);
        QCOMPARE(w->cb_SaveRaw->isChecked(), raw);
        QCOMPARE(w->cb_SaveMetar->isChecked(), metar);
        QCOMPARE(w->cb_AutoUpdate->isChecked(), autoUpdate);
        QCOMPARE(w->LB_ICAOFilter->isEnabled(), filter);
        QCOMPARE(w->BevelButton1->isEnabled(), filter);
        QCOMPARE(w->ed_rawPath->isEnabled(), raw);
        QCOMPARE(w->ed_rwxPath->isEnabled(), metar);
        QCOMPARE(w->pop_cycleTime->isEnabled(), autoUpdate);
        QCOMPARE(w->pop_cycleTime->currentText(), shown);
        QCOMPARE(globals::updateFrequency, frequency);
        // The stored raw folder does not exist, so the field and globals::rawPath both fall back
        // to the application's folder, here without a file name.
        QCOMPARE(w->ed_rawPath->text(), QString::fromStdString(appFolder()));
        QCOMPARE(w->ed_rwxPath->text(), s.metarFilePath);
        QCOMPARE(*globals::rawPath, appFolder());
        QCOMPARE(*globals::rwxPath, appFolder());
        const QString app = QString::fromStdString(appFolder());
        // The note on the raw folder appears only when the raw file is to be saved; it comes
        // first, on its own line, before the line on METAR.rwx.
        QCOMPARE(w->tx_lastResult->text(),
                 (raw ? "The raw folder /no/such/folder/raw_METAR.rwx no longer exists; "
                        "raw_METAR.rwx goes to " +
                            app + " instead.\n"
                      : QString()) +
                     noMetarIn(app));

        // Restoring the row is no choice of the user's: the stored period
        // stays as it was, in the object and in the file.
        QCOMPARE(globals::currPrefs->autoDownloadPeriod, stored);
        // Read from disk again: neither the period nor the raw location may be replaced by the
        // fallback in use, so a folder that comes back is found again at a later start.
        nimb::cPrefs reread(configFolder(), appFolder());
        reread.read();
        QCOMPARE(reread.autoDownloadPeriod, stored);
        QCOMPARE(reread.applyICAOFilter, filter);
        QCOMPARE(reread.rawFilePath, s.rawFilePath.toStdString());
    }

    // "Keep every report line" and the age limit, as nimbulator.conf holds
    // them ("<none>": the key is not there), read back at open; a change is
    // stored at once and read back by the next window.
    void reportSettings_data() {
        // The values are strings, as they stand in the file. "true" switches on, while "yes" and
        // "1" count as off. An age from 1 to 6 is taken, and 0, 7 or a text falls back to 2.
        QTest::addColumn<QString>("everyLine");
        QTest::addColumn<QString>("maxAge");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("historical"); // as stored; checked when "true"
        QTest::newRow("first start") << "<none>"
                                     << "<none>" << false << 2 << "<none>";
        QTest::newRow("stored") << "true"
                                << "5" << true << 5 << "true";
        QTest::newRow("historical not a switch value") << "false"
                                                       << "3" << false << 3 << "1";
        QTest::newRow("lowest") << "false"
                                << "1" << false << 1 << "false";
        QTest::newRow("highest") << "false"
                                 << "6" << false << 6 << "<none>";
        QTest::newRow("age 0 falls back") << "false"
                                          << "0" << false << 2 << "<none>";
        QTest::newRow("age 7 falls back") << "false"
                                          << "7" << false << 2 << "<none>";
        QTest::newRow("age not a number") << "yes"
                                          << "x" << false << 2 << "<none>";
    }

    // Works in three steps: write nimbulator.conf, open a window and compare it, then change all
    // three controls and read the file again.
    void reportSettings() {
        QFETCH(QString, everyLine);
        QFETCH(QString, maxAge);
        QFETCH(bool, checked);
        QFETCH(int, hours);
        QFETCH(QString, historical);
        const QString conf = QString::fromStdString(configFolder()) + "/nimbulator.conf";
        {
            // In a block of its own, because QSettings writes its values out when it is destroyed
            // at the latest. The file has to be complete before the window reads it.
            QSettings s(conf, QSettings::IniFormat);
            // Leaving the key out is a case of its own, different from an empty value: it is what
            // the window finds at a first start.
            if (everyLine != "<none>")
                s.setValue("reports/everyLine", everyLine);
            if (maxAge != "<none>")
                s.setValue("reports/maxAgeHours", maxAge);
            if (historical != "<none>")
                s.setValue("reports/historical", historical);
        }
        store(Stored{});
        {
            auto w = open();
            QCOMPARE(w->cb_everyReport->isChecked(), checked);
            QCOMPARE(w->reports()->everyLine(), checked);
            QCOMPARE(w->sb_maxAge->value(), hours);
            QCOMPARE(w->reports()->maxAgeHours(), hours);
            QCOMPARE(w->sb_maxAge->suffix(), QStringLiteral(" h"));
            QCOMPARE(w->sb_maxAge->minimum(), 1);
            QCOMPARE(w->sb_maxAge->maximum(), 6);
            QCOMPARE(w->cb_historical->isChecked(), historical == "true");
            QCOMPARE(w->reports()->historical(), historical == "true");
            // Every line is kept whatever its age.
            QCOMPARE(w->sb_maxAge->isEnabled(), !checked);
            QCOMPARE(w->tx_maxAge->isEnabled(), !checked);
            // Opening stores nothing.
            QSettings s(conf, QSettings::IniFormat);
            // The stored text has to be unchanged even where the window fell back to 2: an age of
            // "7" is still "7" in the file. A missing key reads as an empty string, which also
            // shows that none was added.
            QCOMPARE(s.value("reports/maxAgeHours").toString(),
                     maxAge == "<none>" ? QString() : maxAge);

            QCOMPARE(s.value("reports/historical").toString(),
                     historical == "<none>" ? QString() : historical);

            // Each control gets a value it does not have, as a control set to its present value
            // sends no signal and nothing would be stored. That is why an age of 3 becomes 4, and
            // any other becomes 3.
            w->cb_everyReport->setChecked(!checked);
            w->sb_maxAge->setValue(hours == 3 ? 4 : 3);
            w->cb_historical->setChecked(historical != "true");
            QCOMPARE(w->sb_maxAge->isEnabled(), checked);
        }
        // The window is still open here, kept by w_, so the values were stored at the change and
        // not when it closed.
        QSettings s(conf, QSettings::IniFormat);
        QCOMPARE(s.value("reports/everyLine").toString(), !checked ? "true" : "false");
        QCOMPARE(s.value("reports/maxAgeHours").toString(), hours == 3 ? "4" : "3");
        QCOMPARE(s.value("reports/historical").toString(), historical != "true" ? "true" : "false");
    }

    // After a restart the run writes where the stored locations say, and the
    // fields show it; a stored folder that is gone is said, not hidden.
    void storedFoldersAtOpen_data() {
        // A stored location may be a folder, or a file name in a folder. "xp/METAR.rwx" is
        // accepted without the file existing, as its folder does; "xp/notes.txt" is an existing
        // file of another name and is refused.
        QTest::addColumn<QString>(
            "stored");                  // below a temporary folder T, which holds the folder xp
        QTest::addColumn<bool>("used"); // the run writes into T/xp
        QTest::addColumn<QString>(
            "field"); // what ed_rwxPath shows; "<app>": the application's folder
        QTest::addColumn<QString>("why"); // the note in tx_lastResult, empty for none
        QTest::newRow("a folder") << "xp" << true << "xp"
                                  << "";
        QTest::newRow("first start form") << "xp/METAR.rwx" << true << "xp/METAR.rwx"
                                          << "";
        QTest::newRow("folder gone") << "gone" << false << "<app>"
                                     << " no longer exists";
        QTest::newRow("first start form, folder gone") << "gone/METAR.rwx" << false << "<app>"
                                                       << " no longer exists";
        QTest::newRow("a file") << "xp/notes.txt" << false << "<app>"
                                << " is not a folder";
    }

    // Compares the folder the run writes into, the field and the note for one stored location,
    // then cancels the folder dialog and looks at what is stored.
    void storedFoldersAtOpen() {
        QFETCH(QString, stored);
        QFETCH(bool, used);
        QFETCH(QString, field);
        QFETCH(QString, why);
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("xp")));
        QFile notes(tmp.filePath(QStringLiteral("xp/notes.txt")));
        // Opening for writing creates the file; the row "a file" needs it to exist, not to have
        // content.
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        Stored s;
        s.metarFilePath = tmp.filePath(stored);
        store(s);

        auto w = open();
        const QString app = QString::fromStdString(appFolder());
        // For a usable location the global holds the folder without the file name: both "xp" and
        // "xp/METAR.rwx" give T/xp.
        QCOMPARE(QString::fromStdString(*globals::rwxPath),
                 used ? tmp.filePath(QStringLiteral("xp")) : app);
        QCOMPARE(w->ed_rwxPath->text(),
                 field == QLatin1String("<app>") ? app : tmp.filePath(field));
        // The note names the location as stored, so the user can recognise it, and ends with the
        // folder used in its place. The line on METAR.rwx follows and is about the folder really
        // in use.
        QCOMPARE(w->tx_lastResult->text(),
                 (why.isEmpty() ? QString()
                                : "The METAR folder " + tmp.filePath(stored) + why +
                                      "; METAR.rwx goes to " + app + " instead.\n") +
                     noMetarIn(used ? tmp.filePath(QStringLiteral("xp")) : app));

        // Cancelling the folder dialog loses nothing: the run's folder stays,
        // and so does a stored folder that is only missing for now.
        seams::setNextFolder(std::nullopt);
        // The dialog answers as cancelled. A stored "gone" must still be "gone" afterwards, while
        // "xp/METAR.rwx" becomes "xp", the folder in use.
        w->bt_METARpath_Action();
        QCOMPARE(QString::fromStdString(*globals::rwxPath),
                 used ? tmp.filePath(QStringLiteral("xp")) : app);
        nimb::cPrefs reread(configFolder(), appFolder());
        reread.read();
        // (the first start's file form is stored as its folder from then on)
        QCOMPARE(QString::fromStdString(reread.metarFilePath),
                 used ? tmp.filePath(QStringLiteral("xp")) : tmp.filePath(stored));
    }

    // At its start the window says what METAR.rwx in the METAR folder holds
    // and when it was written, and warns when the X-Plane 12 that has the
    // plugin is not where METAR.rwx goes. X-Plane's lists are those of a home
    // of the test's own.
    void metarStateAtStart_data() {
        // The rows differ in where METAR.rwx lies, while the plugin is in xp12 in every one. The
        // warning is therefore expected for "own" and "xp11" but not for "xp12".
        QTest::addColumn<QString>("folder");    // "own", "xp12" (with the plugin), "xp11"
        QTest::addColumn<QByteArray>("metar");  // METAR.rwx there
        QTest::addColumn<QStringList>("lines"); // <F>: the folder; <12>: the X-Plane 12
        const QByteArray two = "EDDF 181640Z 24012KT 9999 Q1012\nKJFK 181635Z 27010KT A3000\n";
        const QString at = ", written 16:43 UTC, 12 min ago";
        const QString elsewhere = "The plugin is installed in <12>, but METAR.rwx goes to <F>: "
                                  "X-Plane 12 will not see it.";
        QTest::newRow("a folder of its own")
            << "own" << two << QStringList{"METAR.rwx in <F>: 2 stations" + at, elsewhere};
        // The added line is an older report of EDDF, so there are 3 reports but still 2 stations.
        // With one report for each station the text counts stations alone.
        QTest::newRow("every report line kept")
            << "own" << two + "EDDF 181620Z 24010KT 9999 Q1013\n"
            << QStringList{"METAR.rwx in <F>: 3 reports of 2 stations" + at, elsewhere};
        // (after the note of the folder chosen)
        QTest::newRow("X-Plane 12 with the plugin")
            << "xp12" << two
            << QStringList{
                   "X-Plane 12 (12.3 or newer) reads METAR.rwx through the Nimbulator plugin.",
                   "METAR.rwx in X-Plane 12: 2 stations" + at};
        QTest::newRow("X-Plane 11, the plugin in X-Plane 12")
            << "xp11" << two << QStringList{"METAR.rwx in X-Plane 11: 2 stations" + at, elsewhere};
    }

    // Builds a home with an X-Plane 11, an X-Plane 12 and a folder of neither, fixes the time, and
    // compares the whole start text line by line.
    void metarStateAtStart() {
        QFETCH(QString, folder);
        QFETCH(QByteArray, metar);
        QFETCH(QStringList, lines);
        QTemporaryDir home;
        const QByteArray userHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // Puts the real home back at the end of the function, also when a failed check returns
        // early; later tests would otherwise work with a deleted folder.
        auto homeBack = qScopeGuard([&] { qputenv("HOME", userHome); });
        const QDir h(home.path());
        QVERIFY(h.mkpath("own") && h.mkpath("xp11/Resources") &&
                h.mkpath("xp12/Resources/plugins/Nimbulator/lin_x64") && h.mkpath(".x-plane"));
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        // A few plain bytes, no library: the file in its place is enough for the plugin to count
        // as installed.
        QVERIFY(write(h.filePath("xp12/Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl"),
                      "plugin"));
        // X-Plane's list of its installations: the path of one folder on a line, in the encoding
        // of file names.
        QVERIFY(write(h.filePath(".x-plane/x-plane_install_12.txt"),
                      QFile::encodeName(h.filePath("xp12"))));
        QVERIFY(write(h.filePath(".x-plane/x-plane_install_11.txt"),
                      QFile::encodeName(h.filePath("xp11"))));
        // A fixed time in UTC, so that "16:43 UTC, 12 min ago" comes out the same on any day and
        // in any time zone.
        const QDateTime now(QDate(2026, 12, 18), QTime(16, 55, 20), QTimeZone::utc());
        {
            QFile f(h.filePath(folder + "/METAR.rwx"));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(metar) == metar.size());
            // Writes the bytes out before the time is set. Left in the buffer, they would be
            // written at closing and give the file the present time.
            QVERIFY(f.flush());
            // 12 minutes and 5 seconds before 16:55:20 is 16:43:15, shown as 16:43. The age of 725
            // s holds 12 whole minutes, so the seconds are dropped on both.
            QVERIFY(f.setFileTime(now.addSecs(-12 * 60 - 5), QFileDevice::FileModificationTime));
        }
        // The window reads the time through nimbclock while it opens, so this has to come before
        // open(). The guard after it takes the source away again, however the test ends.
        nimbclock::setSource([now] { return now; });
        auto clockBack = qScopeGuard([] { nimbclock::setSource({}); });
        Stored s;
        s.metarFilePath = h.filePath(folder);
        store(s);

        auto w = open();
        QStringList expected;
        for (const QString& line : lines)
            expected << QString(line)
                            .replace("<F>", h.filePath(folder))
                            .replace("<12>", h.filePath("xp12"));
        // Split into lines, so that a missing, additional or misplaced line fails, not just a
        // wrong word.
        QCOMPARE(w->tx_lastResult->text().split('\n'), expected);
    }

    // Opens About first by the window's method and then by the menu item. The second call has to
    // replace the first window, not add another.
    void aboutTwiceLeavesOneWindow() {
        auto w = open();
        w->show();
        QVERIFY(w->AppleAboutNimbulator_Action());
        // Holding the first window keeps its memory from being used for the second, so the two
        // pointers can be compared, and it can still be asked whether it is visible.
        const std::shared_ptr<aboutWnd> first = globals::aboutWin;
        QVERIFY(first && first->isVisible());
        MenuBar1::instance()->AppleAboutNimbulator->trigger();
        QVERIFY(globals::aboutWin);
        QVERIFY(globals::aboutWin != first);
        QVERIFY(!first->isVisible());
        // Counts visible About windows among all top-level widgets. The first one still exists but
        // is hidden, and so adds 0.
        int open = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            open += qobject_cast<aboutWnd*>(top) && top->isVisible();
        QCOMPARE(open, 1);
    }

    void returnPressesRun() {
        auto w = open();
        w->show();
        // Only the key is under test, not the download behind the button.
        disconnect(w->bt_Run, &QPushButton::clicked, nullptr, nullptr);
        // Made after the disconnect above, which cuts every connection of the signal and would
        // silence the spy as well.
        QSignalSpy pressed(w->bt_Run, &QPushButton::clicked);
        // The key goes to the list, not to the button: Return has to find its way to "Run" from
        // there.
        QTest::keyClick(w->LB_rwxStation, Qt::Key_Return);
        QCOMPARE(pressed.count(), 1);
        // Also with the focus on "Quit", Enter on the keypad presses Run and not the button it was
        // sent to.
        QTest::keyClick(w->bt_Quit, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(pressed.count(), 2);
        // With Ctrl held it is another key, so the count stays at 2.
        QTest::keyClick(w->LB_rwxStation, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(pressed.count(), 2);

        // Return while typing a filter code ends the typing, nothing more.
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Without stored preferences the filter is off and its list disabled, so it is enabled by
        // hand for the cell editor.
        w->LB_ICAOFilter->setEnabled(true);
        w->LB_ICAOFilter->editItem(w->LB_ICAOFilter->item(3));
        QLineEdit* editor = nullptr;
        QTRY_VERIFY((editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())));
        editor->selectAll();
        QTest::keyClicks(editor, "LFPG");
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor may hand its text to the item through the event loop, so the check waits for
        // it. Only then does the count on the next line show that this Return did not reach Run.
        QTRY_COMPARE(w->LB_ICAOFilter->item(3)->text(), QStringLiteral("LFPG"));
        QCOMPARE(pressed.count(), 2);
    }

    // Tests the model without a view, by counting its signals. Between clear() and complete() rows
    // are collected silently; outside of that, each change is announced by itself.
    void stationListModel() {
        StationListModel model;
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        model.clear();
        for (const char* r : {"EDDH 1", "KLAX 2", "LSZB 3", "CYRL 4"})
            model.append(r);
        model.complete();
        // One reset for four rows and no insertion: a view that had to take in each row of a long
        // file singly would be slow.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(inserts.count(), 0);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.data(model.index(1), Qt::DisplayRole).toString(), QStringLiteral("KLAX 2"));
        // Rows count from 0, so 4 is one past the last. The model gives an invalid value instead
        // of reading beyond its rows.
        QVERIFY(!model.data(model.index(4), Qt::DisplayRole).isValid());

        // The rows after the removed one move up: LSZB goes from 2 to 1, CYRL from 3 to 2.
        model.removeAt(1);
        QCOMPARE(model.count(), std::size_t(3));
        QCOMPARE(model.row(0), std::string_view("EDDH 1"));
        QCOMPARE(model.row(1), std::string_view("LSZB 3"));
        QCOMPARE(model.row(2), std::string_view("CYRL 4"));
        model.removeAt(3); // no such row
        QCOMPARE(model.count(), std::size_t(3));

        // Alone, an append is an insertion the view sees at once.
        model.append("KJFK 5");
        QCOMPARE(inserts.count(), 1);
        QCOMPARE(model.data(model.index(3), Qt::DisplayRole).toString(), QStringLiteral("KJFK 5"));

        // An empty rebuild leaves an empty list.
        model.clear();
        model.complete();
        QCOMPARE(model.rowCount(), 0);
        // One for each of the two rebuilds: the removal and the single append between them caused
        // no reset, and an empty rebuild is still announced.
        QCOMPARE(resets.count(), 2);
    }
};

// The test class has Q_OBJECT and is defined in a .cpp file, so its moc output has to be included
// after the class, as the last line does.
NIMB_GUI_TEST_MAIN(TestMainWnd)
#include "tst_mainwnd.moc"
