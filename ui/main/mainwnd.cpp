#include "ui/main/mainwnd.h"

#include "prefs/cprefs.h"
#include "resources/pictures.h"
#include "settings/settings.h"
#include "state/appfolder.h"
#include "state/globals.h"
#include "ui/about/aboutwnd.h"
#include "ui/about/goodbyewnd.h"
#include "ui/download/dlwnd.h"
#include "ui/main/filterlist.h"
#include "ui/main/loadlocal.h"
#include "ui/main/moresettings.h"
#include "ui/main/outputpaths.h"
#include "ui/main/reportsettings.h"
#include "ui/main/resultline.h"
#include "ui/main/resultwords.h"
#include "ui/main/stationlistmodel.h"
#include "ui/main/stationlistpanel.h"
#include "ui/main/stationlistview.h"
#include "ui/main/stationremoval.h"
#include "ui/main/updatecycle.h"
#include "ui/main/windowdisplay.h"
#include "ui/main/windowrun.h"
#include "ui/main/xplanelink.h"
#include "ui/widgets/bevelbutton.h"
#include "ui/widgets/canvas.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>

#include <cstring>

namespace {

constexpr int contentWidth = 971;
constexpr int contentHeight = 532;
// The row of pop_cycleTime ("60") shown when the stored period is no row.
constexpr int fallbackPeriodRow = 7;

std::weak_ptr<mainWnd> theWindow;

// Sizes of the layout are pixels of the application's default family.
QFont systemFont(int pixels) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    return font;
}

template <class W>
W* place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    W* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

template <class W>
W* placeText(QWidget* parent, const char* name, int left, int top, int width, int height,
             const QString& text, int pixels) {
    W* w = place<W>(parent, name, left, top, width, height);
    w->setText(text);
    w->setFont(systemFont(pixels));
    return w;
}

void applyBevelSettings(BevelButton* b) {
    b->CaptionAlign = 3;
    b->CaptionPlacement = 1;
    b->CaptionDelta = 0;
    b->IconAlign = 0;
    b->IconDX = 0;
    b->IconDY = 0;
    b->Value = 0;
    b->MenuValue = 0;
    b->TextFont = QStringLiteral("System");
    b->setIcon(QIcon());
    b->setFont(systemFont(12));
}

// The frame of a list, drawn whole at any scale. The style draws a list's
// one-pixel frame with lines that a fractional scale (1.25, 1.5) rounds off
// the top and left edges; this strip, laid over the list, fills the four
// edges as rectangles instead, which cover whole device pixels.
class WholeFrame : public QWidget {
  public:
    explicit WholeFrame(QAbstractScrollArea* list) : QWidget(list) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(list->rect());
        list->installEventFilter(this);
        raise();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            setGeometry(static_cast<QWidget*>(watched)->rect());
        else if (event->type() == QEvent::ChildAdded)
            raise(); // above the scroll bars the list adds later
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // the colour of the style's own frame
        const QColor line = palette().color(QPalette::Window).darker(140);
        const int w = width(), h = height(),
                  t = qobject_cast<QFrame*>(parentWidget())->frameWidth();
        if (t <= 0)
            return;
        p.fillRect(0, 0, w, t, line);
        p.fillRect(0, h - t, w, t, line);
        p.fillRect(0, 0, t, h, line);
        p.fillRect(w - t, 0, t, h, line);
    }
};

void whiteBackground(QWidget* w, QPalette::ColorRole role) {
    QPalette p = w->palette();
    p.setColor(role, Qt::white);
    w->setPalette(p);
}

// Enabling rules: the target is enabled exactly while the source box is
// checked, or while the source list has a selected row. A rule touches
// nothing but the target's enabled state.
void addEnablingRule(QCheckBox* source, QWidget* target) {
    target->setEnabled(source->isChecked());
    QObject::connect(source, &QCheckBox::toggled, target, &QWidget::setEnabled);
}

void addEnablingRule(QAbstractItemView* source, QWidget* target) {
    // The rule holds on to the selection, not to the view: a list that is
    // being destroyed empties its rows and signals it while it is no longer
    // a whole view.
    QItemSelectionModel* selection = source->selectionModel();
    QPointer<QItemSelectionModel> alive(selection);
    auto apply = [alive, target] {
        if (alive)
            target->setEnabled(alive->hasSelection());
    };
    apply();
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, target, apply);
    // A reset of the rows drops the selection without selectionChanged.
    QObject::connect(source->model(), &QAbstractItemModel::modelReset, target, apply);
    QObject::connect(source->model(), &QAbstractItemModel::rowsRemoved, target, apply);
}

} // namespace

mainWnd::mainWnd() = default;
// The owners of the behaviour go before the controls: the filter list,
// emptying itself as it goes, has no one left to store that change.
mainWnd::~mainWnd() = default;

void quitApplication() {
    if (globals::mainWin && globals::mainWin->isVisible()) {
        globals::mainWin->close();
        return;
    }
    QCoreApplication::quit();
}

std::shared_ptr<mainWnd> mainWnd::instance(const MainMenu& menu) {
    if (std::shared_ptr<mainWnd> existing = theWindow.lock())
        return existing;
    // Shared like every window (see makeWindow): the last reference hands the
    // window to deleteLater().
    mainWnd* raw = new mainWnd;
    QPointer<mainWnd> guard(raw);
    std::shared_ptr<mainWnd> w(raw, [guard](mainWnd*) {
        if (guard)
            guard->deleteLater();
    });
    theWindow = w;
    w->self_ = w;
    w->menu_ = menu;

    w->Layout();
    w->CreateControls();
    w->WireOwners();
    w->SetupBindings();
    // The fields' own open handlers run before the window's.
    w->ed_rawPath_Open();
    w->ed_rwxPath_Open();
    w->Open();
    return w;
}

void mainWnd::Layout() {
    if (menu_.bar)
        setMenuBar(menu_.bar);

    whiteBackground(this, QPalette::Window);
    setWindowTitle(QStringLiteral("Nimbulator ") + QLatin1String(settings::versionText));
    content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setFixedSize(contentWidth, contentHeight);
    whiteBackground(content, QPalette::Window);
    content->setAutoFillBackground(true);
    setCentralWidget(content);
    // The layout is made for the fixed content area: the window keeps its size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void mainWnd::CreateControls() {
    QWidget* c = content;

    GroupBox1 = place<QGroupBox>(c, "GroupBox1", 20, 80, 190, 293);
    GroupBox1->setFont(systemFont(12));

    GroupBox3 = place<QGroupBox>(c, "GroupBox3", 505, 80, 452, 293);
    GroupBox3->setFont(systemFont(12));

    GroupBox2 = place<QGroupBox>(c, "GroupBox2", 222, 80, 270, 293);
    GroupBox2->setFont(systemFont(12));

    LB_ICAOFilter = place<QListWidget>(c, "LB_ICAOFilter", 53, 156, 97, 178);
    LB_ICAOFilter->setFont(systemFont(12));
    LB_ICAOFilter->setUniformItemSizes(true);
    new WholeFrame(LB_ICAOFilter);
    LB_ICAOFilter->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const char* code : {"CYRL", "LSZB", "EDDH", "KLAX"}) {
        auto* item = new QListWidgetItem(QString::fromLatin1(code), LB_ICAOFilter);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    LB_ICAOFilter->setEnabled(false);
    LB_ICAOFilter->setToolTip(QStringLiteral("List of airport ICAO codes. If enabled, the filter "
                                             "limits output to airports listed here."));

    cb_applyFilter = placeText<QCheckBox>(c, "cb_applyFilter", 34, 124, 136, 20,
                                          QStringLiteral("Apply ICAO Filter"), 12);
    cb_applyFilter->setChecked(true);
    cb_applyFilter->setToolTip(QStringLiteral(
        "Check to enable filtering of the raw listings. Only airports listed here will make it to "
        "the final "
        "X-Plane weather file. Uncheck to disable filtering and use all ICAOs of the raw data.\r"));

    BevelButton1 = place<BevelButton>(c, "BevelButton1", 53, 335, 22, 22);
    applyBevelSettings(BevelButton1);
    BevelButton1->setText(QStringLiteral("+"));
    BevelButton1->setEnabled(false);
    BevelButton1->setToolTip(QStringLiteral("Click to add a new ICAO code for filtering\r"));

    BevelButton2 = place<BevelButton>(c, "BevelButton2", 76, 335, 22, 22);
    applyBevelSettings(BevelButton2);
    BevelButton2->setText(QStringLiteral("-"));
    BevelButton2->setToolTip(QStringLiteral("Click to remove the selected ICAO code"));

    cb_SaveRaw = placeText<QCheckBox>(c, "cb_SaveRaw", 238, 124, 136, 20,
                                      QStringLiteral("Save RAW file"), 12);
    cb_SaveRaw->setChecked(true);
    cb_SaveRaw->setToolTip(
        QStringLiteral("If checked, the RAW data, as received from the internet METAR source, "
                       "will be saved to the path you specified."));

    ed_rawPath = place<QLineEdit>(c, "ed_rawPath", 259, 156, 172, 22);
    ed_rawPath->setFont(systemFont(11));
    whiteBackground(ed_rawPath, QPalette::Base);

    bt_RAWpath =
        placeText<QPushButton>(c, "bt_RAWpath", 346, 190, 85, 20, QStringLiteral("PATH:..."), 12);
    bt_RAWpath->setToolTip(
        QStringLiteral("Click to select the location where you want the RAW file to be saved."));

    // A QListView whose layout does not grow with the rows: a cycle file
    // may give a million and more.
    LB_rwxStation = place<StationListView>(c, "LB_rwxStation", 523, 170, 418, 164);
    LB_rwxStation->setFont(systemFont(10));
    stationModel = new StationListModel(LB_rwxStation);
    stationModel->setObjectName(QStringLiteral("stationModel"));
    LB_rwxStation->setModel(stationModel);
    // Every row is as high as the others: nothing is measured row by row.
    LB_rwxStation->setUniformItemSizes(true);
    new WholeFrame(LB_rwxStation);
    LB_rwxStation->setSelectionMode(QAbstractItemView::SingleSelection);
    LB_rwxStation->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LB_rwxStation->setToolTip(QStringLiteral("This is the list of all reporting stations "
                                             "(airports), after the filtering has applied. If no "
                                             "filtering happened, you see the RAW data here."));

    StaticText2 = placeText<QLabel>(c, "StaticText2", 523, 120, 209, 20,
                                    QStringLiteral("Your final X-Plane RWX data:"), 12);

    cb_SaveMetar = placeText<QCheckBox>(c, "cb_SaveMetar", 238, 248, 136, 20,
                                        QStringLiteral("Save METAR file"), 12);
    cb_SaveMetar->setChecked(true);
    cb_SaveMetar->setToolTip(QStringLiteral("If checked, the METAR data, as processed from the RAW "
                                            "data, will be saved to the path you specified. "
                                            "If you don't specify a path, the METAR file gets "
                                            "written to the same directory as the apllication "
                                            "resides in."));

    ed_rwxPath = place<QLineEdit>(c, "ed_rwxPath", 259, 280, 172, 22);
    ed_rwxPath->setFont(systemFont(11));
    whiteBackground(ed_rwxPath, QPalette::Base);

    bt_METARpath =
        placeText<QPushButton>(c, "bt_METARpath", 346, 314, 85, 20, QStringLiteral("PATH:..."), 12);
    bt_METARpath->setToolTip(
        QStringLiteral("Click to select the location where you want the METAR file to be "
                       "saved (your X-Plane root directory)."));

    BevelButton4 = place<BevelButton>(c, "BevelButton4", 523, 335, 22, 22);
    applyBevelSettings(BevelButton4);
    BevelButton4->setText(QStringLiteral("-"));
    BevelButton4->setToolTip(
        QStringLiteral("Use me to eliminate the selected element from the list of weather "
                       "stations. This cannot be undone, so take care."));

    GroupBox4 = place<QGroupBox>(c, "GroupBox4", 20, 385, 473, 112);
    GroupBox4->setFont(systemFont(12));

    cb_AutoUpdate = placeText<QCheckBox>(c, "cb_AutoUpdate", 36, 429, 230, 20,
                                         QStringLiteral("Automatically update RWX data"), 12);
    cb_AutoUpdate->setChecked(false);
    cb_AutoUpdate->setToolTip(
        QStringLiteral("If checked, Nimbulator is put into automatic download mode. After the "
                       "specified time, Nimbulator "
                       "downloads the most recent RAW data and writes out the METAR file. "));

    StaticText3 =
        placeText<QLabel>(c, "StaticText3", 56, 461, 88, 20, QStringLiteral("Update every:"), 12);

    pop_cycleTime = place<QComboBox>(c, "pop_cycleTime", 151, 461, 59, 20);
    pop_cycleTime->setFont(systemFont(12));
    pop_cycleTime->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"),
                             QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("30"),
                             QStringLiteral("45"), QStringLiteral("60"), QStringLiteral("90"),
                             QStringLiteral("120"), QStringLiteral("180"), QStringLiteral("240")});
    pop_cycleTime->setToolTip(
        QStringLiteral("The RAW METAR data is divided into hourly cycles. Updating hourly makes "
                       "mmost sense, but there are "
                       "situations when you want to update more frequently."));

    StaticText4 =
        placeText<QLabel>(c, "StaticText4", 222, 461, 100, 20, QStringLiteral("minutes"), 12);

    timer_updateCycle = new QTimer(this);
    timer_updateCycle->setObjectName(QStringLiteral("timer_updateCycle"));
    timer_updateCycle->setInterval(2000);

    bt_Run = placeText<QPushButton>(c, "bt_Run", 841, 477, 116, 20, QStringLiteral("Run"), 12);
    bt_Run->setDefault(true);
    bt_Run->setToolTip(QStringLiteral("Run. Well. Make me run, you know. Doing things and stuff. "
                                      "Like downloading this weather thing. "
                                      "Yeah, like \"go,go,go,go\", I think. "));

    bt_Quit = placeText<QPushButton>(c, "bt_Quit", 765, 477, 69, 20, QStringLiteral("Quit"), 12);
    bt_Quit->setToolTip(QStringLiteral("Well, yeah, it's like... boom, you know. Going away, "
                                       "becoming extinct, experiencing digital nirvana. "
                                       "Click me and you terminate my existence. Click me and push "
                                       "me over the border of existence. Click "
                                       "me and I shall shut the f*ck up."));

    Canvas1 = place<Canvas>(c, "Canvas1", 0, 0, 972, 72);
    Canvas1->setBackdrop(pictures::nimbulator101());
    // The bottom strip reaches below the content area; its top 2 rows show.
    Canvas2 = place<Canvas>(c, "Canvas2", 0, 530, 972, 20);
    Canvas2->setBackdrop(pictures::nimbulator10());
    Canvas3 = place<Canvas>(c, "Canvas3", 20, 79, 190, 28);
    Canvas3->setBackdrop(pictures::definetarget());
    Canvas4 = place<Canvas>(c, "Canvas4", 222, 79, 271, 28);
    Canvas4->setBackdrop(pictures::savenstore());
    Canvas5 = place<Canvas>(c, "Canvas5", 505, 80, 452, 28);
    Canvas5->setBackdrop(pictures::peekaboo());
    Canvas6 = place<Canvas>(c, "Canvas6", 20, 385, 473, 28);
    Canvas6->setBackdrop(pictures::sisyphus());

    bt_Local = placeText<QPushButton>(c, "bt_Local", 523, 477, 138, 20,
                                      QStringLiteral("Load local RWX"), 12);
    bt_Local->setToolTip(
        QStringLiteral("Click me to select a locally stored RWX raw data file. This is usefull "
                       "to do manual filtering only."));

    tx_finalRWXcount =
        placeText<QLabel>(c, "tx_finalRWXcount", 578, 337, 363, 20, QStringLiteral("..."), 10);

    tx_NextUpdate = placeText<QLabel>(c, "tx_NextUpdate", 341, 461, 139, 20,
                                      QStringLiteral("Next update: 00:00:00"), 10);
    tx_NextUpdate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tx_NextUpdate->setToolTip(QStringLiteral("Displays the time of the next update."));

    // Right of the automatic update box, above "Load local RWX".
    tx_lastResult = placeText<QLabel>(c, "tx_lastResult", 523, 385, 434, 84, QString(), 11);
    tx_lastResult->setWordWrap(true);
    tx_lastResult->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tx_lastResult->setTextFormat(Qt::PlainText);
    {
        QPalette p = tx_lastResult->palette();
        p.setColor(QPalette::WindowText, QColor(0x50, 0x50, 0x50));
        tx_lastResult->setPalette(p);
    }
    timer_xplaneApplied = new QTimer(this);
    timer_xplaneApplied->setObjectName(QStringLiteral("timer_xplaneApplied"));

    // Which reports METAR.rwx gets: in the free rows of "save and store",
    // the switch below the raw file's, the age below the METAR file's.
    cb_everyReport = placeText<QCheckBox>(c, "cb_everyReport", 238, 218, 240, 20,
                                          QStringLiteral("Keep every report line"), 12);
    cb_everyReport->setToolTip(QStringLiteral(
        "If checked, METAR.rwx gets every report line of the current hour's cycle file, repeats "
        "and old reports included. If not, it gets each station's newest report."));

    tx_maxAge =
        placeText<QLabel>(c, "tx_maxAge", 238, 344, 105, 20, QStringLiteral("Max. report age"), 12);
    sb_maxAge = place<QSpinBox>(c, "sb_maxAge", 346, 344, 85, 20);
    sb_maxAge->setFont(systemFont(12));
    sb_maxAge->setRange(moresettings::kMinReportAgeHours, moresettings::kMaxReportAgeHours);
    sb_maxAge->setValue(moresettings::kDefaultReportAgeHours);
    sb_maxAge->setSuffix(QStringLiteral(" h"));
    sb_maxAge->setToolTip(QStringLiteral(
        "A station's report older than this before now (Run), or before the newest report of the "
        "file (Load local RWX), is not written."));
    tx_maxAge->setBuddy(sb_maxAge);
    tx_maxAge->setToolTip(sb_maxAge->toolTip());

    // How X-Plane 12 takes the reports written: at the top of the result,
    // under the station list's order.
    cb_historical = placeText<QCheckBox>(c, "cb_historical", 801, 146, 140, 20,
                                         QStringLiteral("Historical weather"), 12);
    cb_historical->setLayoutDirection(Qt::RightToLeft);
    cb_historical->setToolTip(QStringLiteral(
        "If checked, X-Plane 12's Nimbulator plugin flies the reports of METAR.rwx whatever "
        "their age, as historical weather (an old cycle file loaded with \"Load local RWX\"). "
        "If not, it applies no report more than 3 hours older than now."));

    // The station list's order, at the top of the result right of its
    // caption; the legend of its marks under the count.
    tx_stationSort =
        placeText<QLabel>(c, "tx_stationSort", 786, 120, 42, 20, QStringLiteral("Sort:"), 12);
    tx_stationSort->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pop_stationSort = place<QComboBox>(c, "pop_stationSort", 831, 120, 110, 20);
    pop_stationSort->setFont(systemFont(12));
    pop_stationSort->setToolTip(
        QStringLiteral("The order of the station list: as in the file, by station, the newest "
                       "report first, or the worst flight category first."));
    tx_stationSort->setBuddy(pop_stationSort);
    tx_categoryLegend = place<CategoryLegend>(c, "tx_categoryLegend", 578, 357, 363, 14);
    tx_categoryLegend->setFont(systemFont(10));

    // Tab follows the reading order: the left column top to bottom (filter,
    // automatic update), the middle (output files), the right (result), then
    // the buttons from left to right.
    const QList<QWidget*> order = {cb_applyFilter, LB_ICAOFilter,  BevelButton1,    BevelButton2,
                                   cb_AutoUpdate,  pop_cycleTime,  cb_SaveRaw,      ed_rawPath,
                                   bt_RAWpath,     cb_everyReport, cb_SaveMetar,    ed_rwxPath,
                                   bt_METARpath,   sb_maxAge,      pop_stationSort, cb_historical,
                                   LB_rwxStation,  BevelButton4,   bt_Local,        bt_Quit,
                                   bt_Run};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Each owner of a behaviour gets the controls it drives and what it edits:
// the module globals (state/globals.h) are handed over here and nowhere
// else. The controls' signals go to their owners, what an owner says goes to
// the line under the list, and a preference it changed is saved.
void mainWnd::WireOwners() {
    using Output = OutputFolders::Output;
    cycle_ = std::make_unique<UpdateCycle>(
        UpdateCycle::Controls{bt_Run, cb_AutoUpdate, pop_cycleTime, tx_NextUpdate,
                              timer_updateCycle},
        UpdateCycle::Downloads{[](std::optional<quint64> run) { return dlWnd::downloading(run); },
                               [] { return bool(globals::dlWin); },
                               [](quint64 run) { return int(dlWnd::cancelDownloads(run)); }},
        UpdateCycle::Settings{globals::updateFrequency, globals::currPrefs});
    filters_ = std::make_unique<FilterList>(
        FilterList::Controls{cb_applyFilter, LB_ICAOFilter, BevelButton1, BevelButton2},
        globals::currPrefs);
    folders_ = std::make_unique<OutputFolders>(
        OutputFolders::Controls{this, cb_SaveRaw, ed_rawPath, bt_RAWpath, cb_SaveMetar, ed_rwxPath,
                                bt_METARpath},
        OutputFolders::Settings{globals::rawPath, globals::rwxPath, globals::currPrefs});
    reports_ = std::make_unique<ReportSettings>(
        ReportSettings::Controls{cb_everyReport, sb_maxAge, cb_historical});
    xplane_ = std::make_unique<XPlaneLink>(menu_.reloadXPlane, timer_xplaneApplied, this);
    line_ = std::make_unique<ResultLine>(tx_lastResult, xplane_.get());
    stations_ = std::make_unique<StationListPanel>(
        StationListPanel::Controls{LB_rwxStation, stationModel, pop_stationSort, tx_categoryLegend},
        [folders = folders_.get()] { return folders->metarFolder().value_or(std::string()); });
    const WindowParts parts = runParts();
    removal_ = std::make_unique<StationRemoval>(
        StationRemoval::Controls{LB_rwxStation, stationModel}, parts);
    runs_ = std::make_unique<WindowRun>(parts, globals::dlWin);
    local_ = std::make_unique<LoadLocal>(this);

    UpdateCycle* cycle = cycle_.get();
    connect(bt_Run, &QPushButton::clicked, cycle, &UpdateCycle::runPressed);
    connect(timer_updateCycle, &QTimer::timeout, cycle, &UpdateCycle::timerExpired);
    // Only a row the user chooses is a change; restoring the row is not.
    connect(pop_cycleTime, &QComboBox::activated, cycle, &UpdateCycle::periodChosen);
    connect(cb_AutoUpdate, &QCheckBox::toggled, this, &mainWnd::cb_AutoUpdate_Action);
    connect(cycle, &UpdateCycle::downloadWanted, runs_.get(), &WindowRun::startDownload);
    connect(cycle, &UpdateCycle::stoppedTransfer, line_.get(),
            [line = line_.get()] { line->say(resultwords::stopped()); });
    connect(cycle, &UpdateCycle::cancelledTransfer, line_.get(),
            [line = line_.get()] { line->say(resultwords::cancelled()); });
    connect(cycle, &UpdateCycle::settingChanged, this, &mainWnd::savePrefs);

    FilterList* filters = filters_.get();
    connect(cb_applyFilter, &QCheckBox::toggled, filters, &FilterList::applyToggled);
    connect(BevelButton1, &QPushButton::clicked, filters, &FilterList::addRow);
    connect(BevelButton2, &QPushButton::clicked, filters, &FilterList::removeSelected);
    connect(filters, &FilterList::settingChanged, this, &mainWnd::savePrefs);
    connect(filters, &FilterList::notSaved, line_.get(), &ResultLine::notSaved);

    OutputFolders* folders = folders_.get();
    connect(cb_SaveRaw, &QCheckBox::toggled, folders,
            [folders] { folders->switchToggled(Output::Raw); });
    connect(bt_RAWpath, &QPushButton::clicked, folders,
            [folders] { folders->choose(Output::Raw); });
    connect(cb_SaveMetar, &QCheckBox::toggled, folders,
            [folders] { folders->switchToggled(Output::Metar); });
    connect(bt_METARpath, &QPushButton::clicked, folders,
            [folders] { folders->choose(Output::Metar); });
    connect(folders, &OutputFolders::settingChanged, this, &mainWnd::savePrefs);
    connect(folders, &OutputFolders::said, line_.get(), &ResultLine::say);

    ReportSettings* reports = reports_.get();
    connect(cb_everyReport, &QCheckBox::toggled, reports, &ReportSettings::everyLineToggled);
    connect(sb_maxAge, &QSpinBox::valueChanged, reports, &ReportSettings::maxAgeChanged);
    connect(cb_historical, &QCheckBox::toggled, reports, &ReportSettings::historicalToggled);

    XPlaneLink* xplane = xplane_.get();
    if (menu_.reloadXPlane)
        connect(menu_.reloadXPlane, &QAction::toggled, xplane, &XPlaneLink::reloadToggled);
    if (menu_.xplaneAddress)
        connect(menu_.xplaneAddress, &QAction::triggered, xplane, &XPlaneLink::askAddress);
    if (menu_.installXPlanePlugin)
        connect(menu_.installXPlanePlugin, &QAction::triggered, xplane, &XPlaneLink::installPlugin);
    if (menu_.removeXPlanePlugin)
        connect(menu_.removeXPlanePlugin, &QAction::triggered, xplane, &XPlaneLink::removePlugin);
    connect(xplane, &XPlaneLink::watchEnded, line_.get(), &ResultLine::addApplied);
    connect(xplane, &XPlaneLink::said, line_.get(), &ResultLine::say);
    connect(xplane, &XPlaneLink::notSaved, line_.get(), &ResultLine::notSaved);
    connect(line_.get(), &ResultLine::appliedShown, this, &mainWnd::xplaneWatchEnded);

    connect(BevelButton4, &QPushButton::clicked, removal_.get(), &StationRemoval::removeSelected);
    connect(removal_.get(), &StationRemoval::said, line_.get(), &ResultLine::say);
    connect(removal_.get(), &StationRemoval::reported, line_.get(), &ResultLine::report);

    connect(runs_.get(), &WindowRun::said, line_.get(), &ResultLine::say);
    connect(runs_.get(), &WindowRun::reported, line_.get(), &ResultLine::report);

    connect(bt_Local, &QPushButton::clicked, local_.get(), &LoadLocal::choose);
    connect(local_.get(), &LoadLocal::read, runs_.get(), &WindowRun::processFile);
    connect(local_.get(), &LoadLocal::said, line_.get(), &ResultLine::say);

    // The window's own.
    connect(bt_Quit, &QPushButton::clicked, this, &mainWnd::bt_Quit_Action);
    if (menu_.about)
        connect(menu_.about, &QAction::triggered, this, &mainWnd::AppleAboutNimbulator_Action);
}

WindowParts mainWnd::runParts() const {
    return WindowParts{filters_.get(),
                       folders_.get(),
                       reports_.get(),
                       stationModel,
                       tx_finalRWXcount,
                       cycle_.get(),
                       &globals::currRawStationCount,
                       xplane_.get()};
}

void mainWnd::SetupBindings() {
    addEnablingRule(LB_ICAOFilter, BevelButton2);
    addEnablingRule(cb_SaveRaw, ed_rawPath);
    addEnablingRule(cb_SaveRaw, bt_RAWpath);
    addEnablingRule(cb_SaveMetar, ed_rwxPath);
    addEnablingRule(cb_SaveMetar, bt_METARpath);
    addEnablingRule(LB_rwxStation, BevelButton4);
    addEnablingRule(cb_AutoUpdate, StaticText3);
    addEnablingRule(cb_AutoUpdate, pop_cycleTime);
    addEnablingRule(cb_AutoUpdate, StaticText4);
    // Every report line is kept whatever its age.
    for (QWidget* age : {static_cast<QWidget*>(tx_maxAge), static_cast<QWidget*>(sb_maxAge)}) {
        age->setEnabled(!cb_everyReport->isChecked());
        connect(cb_everyReport, &QCheckBox::toggled, age, [age](bool on) { age->setEnabled(!on); });
    }
}

void mainWnd::Open() {
    globals::mainWin = self_.lock();
    const std::string appFolder = applicationFolder().toStdString();
    globals::rawPath = appFolder;
    globals::rwxPath = appFolder;
    globals::updateFrequency = 60000;
    globals::currPrefs = std::make_shared<nimb::cPrefs>(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString(),
        appFolder);
    globals::currPrefs->init();
    // A first start stores its defaults at once; that it could not is said
    // below with the other notes of the start.
    const int firstSave = globals::currPrefs->saveError();
    setupDefaults();
    // A box restored to its creation value raised no Action: the filter
    // list and "+" follow "Apply ICAO Filter" only through its handler.
    if (cb_applyFilter->isChecked()) {
        const QScopedValueRollback<bool> restoring(restoringSettings_, true);
        filters_->applyToggled();
    }
    // Every QSettings of nimbulator.conf made while this one lives shares its
    // reading of the file; without it, Qt parses a large file once for each.
    const QSettings parsedOnce = moresettings::file();
    xplane_->restore();
    const QString filterNote = filters_->restore();
    reports_->restore();
    folders_->applyStored();
    QStringList notes;
    if (!tx_lastResult->text().isEmpty())
        notes << tx_lastResult->text();
    if (!filterNote.isEmpty())
        notes << filterNote;
    if (firstSave != 0)
        notes << ResultLine::notSavedLine(
            QString::fromStdString(globals::currPrefs->prefsFilePath()),
            QString::fromLocal8Bit(std::strerror(firstSave)));
    // What METAR.rwx in the METAR folder holds, and a plugin installed where
    // it does not go.
    notes << XPlaneLink::metarState(folders_->metarFolder());
    if (!notes.isEmpty())
        line_->say(notes.join(QLatin1Char('\n')));
}

void mainWnd::setupDefaults() {
    const std::shared_ptr<nimb::cPrefs> prefs = globals::currPrefs;
    if (!prefs)
        return;
    // A box restored to another value than its current one runs its handler,
    // which writes nothing while the settings are restored: the file already
    // holds them (and one that could not be read is not overwritten).
    const QScopedValueRollback<bool> restoring(restoringSettings_, true);
    cb_applyFilter->setChecked(prefs->applyICAOFilter);
    cb_SaveRaw->setChecked(prefs->saveRAWFile);
    cb_SaveMetar->setChecked(prefs->saveMETARfile);
    cb_AutoUpdate->setChecked(prefs->autoDownload);

    // The stored period is a row of pop_cycleTime; anything else (the
    // first start stores one hour in milliseconds) shows "60".
    int row = prefs->autoDownloadPeriod;
    if (row < 0 || row >= pop_cycleTime->count())
        row = fallbackPeriodRow;
    pop_cycleTime->setCurrentIndex(row);
    globals::updateFrequency = pop_cycleTime->itemText(row).toInt() * 60 * 1000;

    // Shown as stored, also when the folder no longer exists.
    ed_rawPath->setText(QString::fromStdString(prefs->rawFilePath));
    ed_rwxPath->setText(QString::fromStdString(prefs->metarFilePath));
}

void mainWnd::savePrefs() {
    const std::shared_ptr<nimb::cPrefs> prefs = globals::currPrefs;
    if (!prefs || restoringSettings_ || prefs->save())
        return;
    const int error = prefs->saveError();
    line_->notSaved(QString::fromStdString(prefs->prefsFilePath()),
                    error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                               : QStringLiteral("the reason is not known"));
}

void mainWnd::bt_Quit_Action() {
    quitApplication();
}

bool mainWnd::AppleAboutNimbulator_Action() {
    if (globals::aboutWin)
        globals::aboutWin->close();
    std::shared_ptr<aboutWnd> about = makeWindow<aboutWnd>();
    globals::aboutWin = about;
    about->show();
    return true;
}

void mainWnd::Close() {
    // Quit ends the run before anything else: while the goodbye window is
    // up no timer starts a download, and a transfer under way is cancelled,
    // so nothing more is written or sent to X-Plane.
    cycle_->quit();
    // Closing the goodbye window ends the application, so one that has
    // already closed is left alone.
    if (globals::goodbyeWin && globals::goodbyeWin->isVisible())
        globals::goodbyeWin->close();
    std::shared_ptr<goodbyeWnd> goodbye = makeWindow<goodbyeWnd>();
    globals::goodbyeWin = goodbye;
    goodbye->showModal();
}

void mainWnd::closeEvent(QCloseEvent* event) {
    Close();
    event->accept();
}

void mainWnd::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && bt_Run &&
        bt_Run->isEnabled() && bt_Run->isVisible()) {
        event->accept();
        bt_Run->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// The handlers of the controls and the menu, carried out by their owners.
void mainWnd::bt_Run_Action() {
    cycle_->runPressed();
}
void mainWnd::timer_updateCycle_Action() {
    cycle_->timerExpired();
}
void mainWnd::pop_cycleTime_Change() {
    cycle_->periodChosen();
}
void mainWnd::cb_AutoUpdate_Action() {
    cycle_->autoUpdateToggled(restoringSettings_);
}

void mainWnd::cb_applyFilter_Action() {
    filters_->applyToggled();
}
void mainWnd::BevelButton1_Action() {
    filters_->addRow();
}
void mainWnd::BevelButton2_Action() {
    filters_->removeSelected();
}
void mainWnd::BevelButton4_Action() {
    removal_->removeSelected();
}

void mainWnd::cb_SaveRaw_Action() {
    folders_->switchToggled(OutputFolders::Output::Raw);
}
void mainWnd::ed_rawPath_Open() {
    folders_->openField(OutputFolders::Output::Raw);
}
void mainWnd::bt_RAWpath_Action() {
    folders_->choose(OutputFolders::Output::Raw);
}
void mainWnd::cb_SaveMetar_Action() {
    folders_->switchToggled(OutputFolders::Output::Metar);
}
void mainWnd::ed_rwxPath_Open() {
    folders_->openField(OutputFolders::Output::Metar);
}
void mainWnd::bt_METARpath_Action() {
    folders_->choose(OutputFolders::Output::Metar);
}

void mainWnd::cb_everyReport_Action() {
    reports_->everyLineToggled();
}
void mainWnd::sb_maxAge_Change() {
    reports_->maxAgeChanged();
}
void mainWnd::cb_historical_Action() {
    reports_->historicalToggled();
}

void mainWnd::bt_Local_Action() {
    local_->choose();
}

void mainWnd::XPlaneReload_Action() {
    xplane_->reloadToggled();
}
void mainWnd::XPlaneAddress_Action() {
    xplane_->askAddress();
}
void mainWnd::XPlaneInstallPlugin_Action() {
    xplane_->installPlugin();
}
void mainWnd::XPlaneRemovePlugin_Action() {
    xplane_->removePlugin();
}
