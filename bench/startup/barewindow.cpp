// The yardsticks of the start-up benchmark, marked at their first paint like
// the program:
//   (no argument)  a bare Qt window of the main window's content size;
//   --text         the same with one line of text, so that the font
//                  machinery is part of its start-up too;
//   --controls     a plain Qt main window that looks like Nimbulator's at a
//                  first start: the same menu bar (menus, items, shortcuts),
//                  the same 40 controls of the same Qt classes with their
//                  geometry, texts, fonts, tool tips, enabled states and the
//                  six pictures (decoded from the same compiled-in PNGs at the
//                  screen's density, as a label that shows them needs), the
//                  legend of the flight categories as labels of their
//                  colours (the program paints it), and nothing of the
//                  program's own work: no preferences, no folder checks, no
//                  X-Plane lists, no station model (the list view has none),
//                  no handlers.
#include "app/firstframe.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

static void initPictures() {
    Q_INIT_RESOURCE(pictures);
}

namespace {

QFont pixels(int px) {
    QFont font = QApplication::font();
    font.setPixelSize(px);
    return font;
}

template <class W> W* put(QWidget* parent, int x, int y, int w, int h, int px = 0) {
    auto* widget = new W(parent);
    widget->setGeometry(x, y, w, h);
    if (px > 0)
        widget->setFont(pixels(px));
    return widget;
}

template <class W>
W* putText(QWidget* parent, int x, int y, int w, int h, const char* text, int px) {
    W* widget = put<W>(parent, x, y, w, h, px);
    widget->setText(QString::fromLatin1(text));
    return widget;
}

void white(QWidget* w, QPalette::ColorRole role) {
    QPalette p = w->palette();
    p.setColor(role, Qt::white);
    w->setPalette(p);
}

void picture(QWidget* parent, int x, int y, int w, int h, const char* name) {
    const bool dense = QGuiApplication::primaryScreen()->devicePixelRatio() > 1.0;
    QPixmap pixmap(
        QStringLiteral(":/pictures/%1%2.png").arg(QLatin1String(name), dense ? "@2x" : ""), "PNG");
    pixmap.setDevicePixelRatio(dense ? 2.0 : 1.0);
    auto* label = put<QLabel>(parent, x, y, w, h);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setPixmap(pixmap);
}

QMenuBar* menuBar() {
    auto* bar = new QMenuBar;
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("Quit"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->addAction(QStringLiteral("&Undo"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    edit->addSeparator();
    edit->addAction(QStringLiteral("Cu&t"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    edit->addAction(QStringLiteral("&Copy"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    edit->addAction(QStringLiteral("&Paste"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    edit->addAction(QStringLiteral("Clear"));
    edit->addSeparator();
    edit->addAction(QStringLiteral("About Nimbulator"));
    QMenu* xplane = bar->addMenu(QStringLiteral("&X-Plane"));
    xplane->addAction(QStringLiteral("&Reload Weather in X-Plane after Each Update"))
        ->setCheckable(true);
    xplane->addAction(QStringLiteral("X-Plane &Address..."));
    xplane->addSeparator();
    xplane->addAction(QStringLiteral("&Install X-Plane 12 Plugin..."));
    xplane->addAction(QStringLiteral("Re&move X-Plane 12 Plugin..."));
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("Nimbulator &Help"))->setShortcut(QKeySequence::HelpContents);
    return bar;
}

QMainWindow* controlsWindow() {
    initPictures();
    auto* window = new QMainWindow;
    window->setMenuBar(menuBar());
    white(window, QPalette::Window);
    window->setWindowTitle(QStringLiteral("Nimbulator 1.0"));
    auto* c = new QWidget(window);
    c->setFixedSize(971, 532);
    white(c, QPalette::Window);
    c->setAutoFillBackground(true);
    window->setCentralWidget(c);
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);

    put<QGroupBox>(c, 20, 80, 190, 293, 12);
    put<QGroupBox>(c, 505, 80, 452, 293, 12);
    put<QGroupBox>(c, 222, 80, 270, 293, 12);
    auto* filter = put<QListWidget>(c, 53, 156, 97, 178, 12);
    filter->addItems({QStringLiteral("CYRL"), QStringLiteral("LSZB"), QStringLiteral("EDDH"),
                      QStringLiteral("KLAX")});
    filter->setEnabled(false);
    filter->setToolTip(QStringLiteral("List of airport ICAO codes."));
    putText<QCheckBox>(c, 34, 124, 136, 20, "Apply ICAO Filter", 12)
        ->setToolTip(QStringLiteral("Filtering."));
    for (auto [x, text, enabled] : {std::tuple{53, "+", false}, std::tuple{76, "-", false}}) {
        auto* b = putText<QPushButton>(c, x, 335, 22, 22, text, 12);
        b->setEnabled(enabled);
    }
    putText<QCheckBox>(c, 238, 124, 136, 20, "Save RAW file", 12);
    const QString folder = QCoreApplication::applicationDirPath();
    for (auto [y, file, buttonY] :
         {std::tuple{156, "/raw_METAR.rwx", 190}, std::tuple{280, "/METAR.rwx", 314}}) {
        auto* field = put<QLineEdit>(c, 259, y, 172, 22, 11);
        white(field, QPalette::Base);
        field->setReadOnly(true);
        field->setText(folder + QLatin1String(file));
        field->setEnabled(false);
        putText<QPushButton>(c, 346, buttonY, 85, 20, "PATH:...", 12)->setEnabled(false);
    }
    auto* list = put<QListView>(c, 523, 170, 418, 164, 10);
    list->setToolTip(QStringLiteral("This is the list of all reporting stations."));
    putText<QLabel>(c, 523, 120, 209, 20, "Your final X-Plane RWX data:", 12);
    putText<QCheckBox>(c, 238, 248, 136, 20, "Save METAR file", 12);
    putText<QPushButton>(c, 523, 335, 22, 22, "-", 12)->setEnabled(false);
    put<QGroupBox>(c, 20, 385, 473, 112, 12);
    putText<QCheckBox>(c, 36, 429, 230, 20, "Automatically update RWX data", 12);
    putText<QLabel>(c, 56, 461, 88, 20, "Update every:", 12)->setEnabled(false);
    auto* period = put<QComboBox>(c, 151, 461, 59, 20, 12);
    for (const char* p : {"1", "2", "5", "10", "15", "30", "45", "60", "90", "120", "180", "240"})
        period->addItem(QString::fromLatin1(p));
    period->setCurrentIndex(7);
    period->setEnabled(false);
    putText<QLabel>(c, 222, 461, 100, 20, "minutes", 12)->setEnabled(false);
    auto* run = putText<QPushButton>(c, 841, 477, 116, 20, "Run", 12);
    run->setDefault(true);
    putText<QPushButton>(c, 765, 477, 69, 20, "Quit", 12);
    picture(c, 0, 0, 972, 72, "nimbulator101");
    picture(c, 0, 530, 972, 20, "nimbulator10");
    picture(c, 20, 79, 190, 28, "definetarget");
    picture(c, 222, 79, 271, 28, "savenstore");
    picture(c, 505, 80, 452, 28, "peekaboo");
    picture(c, 20, 385, 473, 28, "sisyphus");
    putText<QPushButton>(c, 523, 477, 138, 20, "Load local RWX", 12);
    putText<QLabel>(c, 578, 337, 363, 20, "...", 10);
    auto* next = putText<QLabel>(c, 341, 461, 139, 20, "Next update: 00:00:00", 10);
    next->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* last = put<QLabel>(c, 523, 385, 434, 84, 11);
    last->setWordWrap(true);
    last->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Which reports METAR.rwx gets.
    putText<QCheckBox>(c, 238, 218, 240, 20, "Keep every report line", 12)
        ->setToolTip(QStringLiteral("Every report line."));
    putText<QLabel>(c, 238, 344, 105, 20, "Max. report age", 12);
    auto* age = put<QSpinBox>(c, 346, 344, 85, 20, 12);
    age->setRange(1, 6);
    age->setValue(2);
    age->setSuffix(QStringLiteral(" h"));
    age->setToolTip(QStringLiteral("The age limit."));
    // How X-Plane 12 takes the reports, the station list's order and the
    // legend of its marks.
    auto* historical = putText<QCheckBox>(c, 801, 146, 140, 20, "Historical weather", 12);
    historical->setLayoutDirection(Qt::RightToLeft);
    historical->setToolTip(QStringLiteral("Historical weather."));
    putText<QLabel>(c, 786, 120, 42, 20, "Sort:", 12)
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* sort = put<QComboBox>(c, 831, 120, 110, 20, 12);
    for (const char* order : {"file order", "station", "newest first", "LIFR first"})
        sort->addItem(QString::fromLatin1(order));
    sort->setToolTip(QStringLiteral("The order of the station list."));
    auto* legend = put<QWidget>(c, 578, 357, 363, 14, 10);
    const int mark = QFontMetrics(legend->font()).horizontalAdvance(QStringLiteral("MVFR")) + 4;
    int x = 0;
    for (auto [word, colour, ink] :
         {std::tuple{"VFR", QColor(0x8f, 0xd1, 0x8f), QColor(Qt::black)},
          std::tuple{"MVFR", QColor(0x5b, 0x9b, 0xf0), QColor(Qt::black)},
          std::tuple{"IFR", QColor(0xc6, 0x28, 0x28), QColor(Qt::white)},
          std::tuple{"LIFR", QColor(0x6a, 0x1b, 0x9a), QColor(Qt::white)}}) {
        auto* label = putText<QLabel>(legend, x, 0, mark, 14, word, 10);
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, colour);
        p.setColor(QPalette::WindowText, ink);
        label->setPalette(p);
        x += mark + 3;
    }
    putText<QLabel>(legend, x, 0, 363 - x, 14, " flight category, then the report's age", 10);
    return window;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget* window = nullptr;
    if (app.arguments().contains(QStringLiteral("--controls"))) {
        window = controlsWindow();
    } else {
        window = new QWidget;
        window->setWindowTitle(QStringLiteral("bare"));
        window->setFixedSize(971, 532);
        if (app.arguments().contains(QStringLiteral("--text"))) {
            auto* label = new QLabel(QStringLiteral("Nimbulator 1.0"), window);
            label->setGeometry(20, 20, 300, 20);
        }
    }
    window->installEventFilter(new FirstFrameMark(window));
    window->show();
    const int status = app.exec();
    delete window;
    return status;
}
