// The station list: the model's rows as views into the text it holds, and
// StationListView against a plain QListView with uniform item sizes showing
// the same rows, which is what it must look and behave like; what the rows
// show besides their text (age, flight category, the state in X-Plane 12
// from a plugin status the test writes), their marks and legend, sorting,
// and the rows of stations that got none.
#include "app/startup.h"
#include "ownfolders.h"
#include "seams/seams.h"
#include "state/clock.h"
#include "state/globals.h"
#include "tests/support/statusfixture.h"
#include "ui/main/mainwnd.h"
#include "ui/main/stationlistmodel.h"
#include "ui/main/stationlistpanel.h"
#include "ui/main/stationlistview.h"
#include "xplane/pluginstatus.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <cstdio>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QByteArray cycleText(int stations) {
    QByteArray text;
    for (int i = 0; i < stations; ++i) {
        text += "2024/05/01 12:00\n";
        text += QByteArray("K") + QByteArray::number(1000 + i) + " 011200Z 27015KT 9999 Q1016\n\n";
    }
    return text;
}

// The rows of text, as processData hands them to the model: the lines that
// are neither date stamps nor empty.
void rebuild(StationListModel& model, const QByteArray& text) {
    model.clear(text);
    const std::string_view all(text.constData(), std::size_t(text.size()));
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t lf = all.find('\n', pos);
        if (lf == std::string_view::npos)
            lf = all.size();
        const std::string_view line = all.substr(pos, lf - pos);
        if (!line.empty() && !line.starts_with("2024/"))
            model.append(line);
        pos = lf + 1;
    }
    model.complete();
}

using nimb::xplane::StationState;

// The instant every test of ages stands at: 18 December 2024, 17:02 UTC.
QDateTime at(int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2024, 12, day), QTime(hour, minute, second), Qt::UTC);
}
const QDateTime kNow = at(18, 17, 2);

struct StandAt {
    explicit StandAt(const QDateTime& now) {
        nimbclock::setSource([now] { return now; });
    }
    ~StandAt() { nimbclock::setSource({}); }
};

const char* const kEddf = "EDDF 181650Z 24012KT 9999 FEW030 05/01 Q1012 NOSIG";
const QString kEddfWords = QString::fromUtf8(
    "EDDF 16:50 UTC \u00b7 wind 240\u00b0 12 kt \u00b7 visibility 10 km or more \u00b7 few "
    "clouds at 3000 ft \u00b7 5 \u00b0C, dew point 1 \u00b0C \u00b7 QNH 1012 hPa");

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// An X-Plane 12 installation (it holds "Output/real weather/"), with the
// plugin or without, and its METAR.rwx and plugin status as the test writes
// them.
struct XPlane12 {
    QTemporaryDir dir;
    explicit XPlane12(bool plugin = true) {
        QDir().mkpath(dir.filePath("Output/real weather"));
        QDir().mkpath(dir.filePath("Resources/plugins/Nimbulator/lin_x64"));
        if (plugin)
            writeFile(dir.filePath("Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl"),
                      "plugin");
    }
    std::string root() const { return dir.path().toStdString(); }
    QString metar() const { return dir.filePath("METAR.rwx"); }
    QString statusFile() const {
        return QString::fromStdString(nimb::xplane::pluginStatusPath(root()));
    }
    // A status of METAR.rwx as it is now (its time of change moved by
    // `offNs`: of another version of it), written now, its plugin looking.
    nimb::xplane::PluginStatus describing(std::int64_t offNs = 0) const {
        nimb::xplane::PluginStatus status = teststatus::describing(metar().toStdString(), offNs);
        status.writtenUtc = kNow.toSecsSinceEpoch();
        status.lookedUtc = status.writtenUtc;
        return status;
    }
    void write(const nimb::xplane::PluginStatus& status) const {
        QVERIFY(teststatus::writeStatus(statusFile().toStdString(), status));
    }
};

// EDDF's line of a status: its record as the report gives it.
nimb::xplane::StationStatus eddfStatus(StationState state) {
    return teststatus::eddf(at(18, 16, 50).toSecsSinceEpoch(), state);
}

// A list shown in a window, with the panel that drives it for the METAR
// folder `folder`.
struct Panel {
    QWidget window;
    StationListModel* model = new StationListModel(&window);
    StationListView* list = new StationListView(&window);
    QComboBox* sort = new QComboBox(&window);
    CategoryLegend* legend = new CategoryLegend(&window);
    std::string folder;
    std::unique_ptr<StationListPanel> panel;

    explicit Panel(std::string metarFolder) : folder(std::move(metarFolder)) {
        window.resize(440, 260);
        list->setGeometry(0, 0, 418, 182);
        QFont font = QApplication::font();
        font.setPixelSize(10);
        list->setFont(font);
        legend->setFont(font);
        list->setModel(model);
        list->setUniformItemSizes(true);
        sort->setGeometry(0, 190, 110, 20);
        legend->setGeometry(0, 220, 363, 14);
        panel = std::make_unique<StationListPanel>(
            StationListPanel::Controls{list, model, sort, legend}, [this] { return folder; });
    }
    QString role(int row, int role) const {
        return model->data(model->index(row, 0), role).toString();
    }
    void choose(StationListModel::Order order) {
        const int row = sort->findData(int(order));
        sort->setCurrentIndex(row);
        emit sort->activated(row);
    }
};

QStringList shownStations(const StationListModel& model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i, 0), Qt::DisplayRole).toString().left(4);
    return out;
}

bool pointsInto(std::string_view row, const QByteArray& text) {
    return row.data() >= text.constData() &&
           row.data() + row.size() <= text.constData() + text.size();
}

// Two views of one model, alike in everything but their class; the focus
// starts in a field beside them.
struct Pair {
    StationListModel model;
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QListView* plain = new QListView(&window);
    StationListView* station = new StationListView(&window);

    Pair() {
        window.resize(900, 240);
        field->setGeometry(0, 200, 100, 20);
        int left = 0;
        for (QListView* v : both()) {
            QFont font = QApplication::font();
            font.setPixelSize(10);
            v->setFont(font);
            v->setGeometry(left, 10, 418, 182);
            v->setUniformItemSizes(true);
            v->setSelectionMode(QAbstractItemView::SingleSelection);
            v->setEditTriggers(QAbstractItemView::NoEditTriggers);
            left += 440;
        }
    }
    void show() {
        plain->setModel(&model);
        station->setModel(&model);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QList<QListView*> both() const { return {plain, station}; }
};

QString bars(const QListView* v) {
    QString out;
    for (const QScrollBar* b : {v->verticalScrollBar(), v->horizontalScrollBar()})
        out += QStringLiteral("[%1..%2 value %3 page %4 step %5 %6] ")
                   .arg(b->minimum())
                   .arg(b->maximum())
                   .arg(b->value())
                   .arg(b->pageStep())
                   .arg(b->singleStep())
                   .arg(b->isVisible() ? "shown" : "hidden");
    return out;
}

} // namespace

class TestStationList : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { QApplication::setActiveWindow(nullptr); }

    // Resting on a row shows its report in plain words; on a row that is
    // no report, and off the rows, the list's own help.
    void rowToolTip() {
        StationListModel model;
        const QByteArray text =
            "2024/12/18 16:50\nEDDF 181650Z 24012KT 9999 FEW030 05/01 Q1012 NOSIG\n"
            "something else entirely\n";
        rebuild(model, text);
        QCOMPARE(
            model.data(model.index(0, 0), Qt::ToolTipRole).toString(),
            QString::fromUtf8(
                "EDDF 16:50 UTC \u00b7 wind 240\u00b0 12 kt \u00b7 visibility 10 km or more "
                "\u00b7 few clouds at 3000 ft \u00b7 5 \u00b0C, dew point 1 \u00b0C \u00b7 QNH "
                "1012 hPa"));
        QVERIFY(model.data(model.index(1, 0), Qt::ToolTipRole).isNull());

        QWidget window;
        StationListView view(&window);
        view.setGeometry(0, 0, 418, 182);
        view.setToolTip(QStringLiteral("the list's own help"));
        view.setModel(&model);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto tipAt = [&](const QPoint& at) {
            QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
            QApplication::sendEvent(view.viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tipAt(view.visualRect(model.index(0, 0)).center()),
                 model.data(model.index(0, 0), Qt::ToolTipRole).toString());
        QToolTip::hideText();
        const QPoint empty(10, view.viewport()->height() - 5);
        QVERIFY(!view.indexAt(empty).isValid());
        QCOMPARE(tipAt(empty), QStringLiteral("the list's own help"));
        QToolTip::hideText();
        QCOMPARE(tipAt(view.visualRect(model.index(1, 0)).center()),
                 QStringLiteral("the list's own help"));
        QToolTip::hideText();
    }

    // A rebuild from a held text keeps views into it and shares it; rows
    // from elsewhere and raw data are copied, so nothing points at bytes the
    // model does not keep alive.
    void rowsAreViewsIntoTheText() {
        StationListModel model;
        const QByteArray text = cycleText(40);
        rebuild(model, text);
        QCOMPARE(model.count(), std::size_t(40));
        QCOMPARE(model.text().constData(), text.constData()); // shared, not copied
        for (std::size_t i = 0; i < model.count(); ++i)
            QVERIFY(pointsInto(model.row(i), text));
        QCOMPARE(model.data(model.index(39), Qt::DisplayRole).toString(),
                 QStringLiteral("K1039 011200Z 27015KT 9999 Q1016"));

        // A row from another buffer is copied; the rows around it stay views.
        model.clear(text);
        const std::string_view all(text.constData(), std::size_t(text.size()));
        model.append(all.substr(17, 32));
        {
            std::string elsewhere = "EDDF 011200Z 24008KT CAVOK 12/04 Q1020";
            model.append(elsewhere);
            elsewhere.assign(elsewhere.size(), 'x'); // the original changes
        }
        model.complete();
        QCOMPARE(model.count(), std::size_t(2));
        QCOMPARE(model.row(0), std::string_view("K1000 011200Z 27015KT 9999 Q1016"));
        QCOMPARE(model.row(1), std::string_view("EDDF 011200Z 24008KT CAVOK 12/04 Q1020"));
        QVERIFY(!pointsInto(model.row(1), text));
    }

    void rawDataIsCopied() {
        QByteArray owner = cycleText(30);
        const QByteArray raw = QByteArray::fromRawData(owner.constData(), owner.size());
        StationListModel model;
        rebuild(model, raw);
        QVERIFY(model.text().constData() != owner.constData());
        owner.fill('#'); // the borrowed bytes change under the raw array
        QCOMPARE(model.count(), std::size_t(30));
        QCOMPARE(model.row(29), std::string_view("K1029 011200Z 27015KT 9999 Q1016"));
    }

    // A list that shows a small part of its text (a filter kept a few
    // stations) keeps only those rows; a list that shows most of it keeps
    // the text.
    void sparseListLetsTheTextGo_data() {
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("textHeld");
        QTest::newRow("every station") << 200 << true;
        QTest::newRow("half the stations") << 100 << true;
        QTest::newRow("four stations") << 4 << false;
        QTest::newRow("none") << 0 << false;
    }
    void sparseListLetsTheTextGo() {
        QFETCH(int, kept);
        QFETCH(bool, textHeld);
        const QByteArray text = cycleText(200);
        StationListModel model;
        model.clear(text);
        const std::string_view all(text.constData(), std::size_t(text.size()));
        std::size_t pos = 0;
        for (int i = 0; i < kept; ++i) {
            pos = all.find('K', pos);
            model.append(all.substr(pos, 32));
            pos += 32;
        }
        model.complete();
        QCOMPARE(!model.text().isEmpty(), textHeld);
        QCOMPARE(model.count(), std::size_t(kept));
        for (int i = 0; i < kept; ++i) {
            QCOMPARE(model.row(std::size_t(i)),
                     all.substr(all.find('K' + std::to_string(1000 + i)), 32));
            QCOMPARE(pointsInto(model.row(std::size_t(i)), text), textHeld);
        }
        // The rows stay what they were through a removal.
        if (kept > 2) {
            const std::string second(model.row(2));
            model.removeAt(1);
            QCOMPARE(model.row(1), std::string_view(second));
        }
    }

    // The view looks, scrolls, selects and moves like a QListView with
    // uniform item sizes over the same rows.
    void viewAsQListView_data() {
        QTest::addColumn<int>("stations");
        QTest::addColumn<bool>("longLastRow"); // wider than the view
        QTest::addColumn<int>("scrollMode");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<bool>("rightToLeft");
        const int item = QAbstractItemView::ScrollPerItem,
                  pixel = QAbstractItemView::ScrollPerPixel;
        QTest::newRow("empty") << 0 << false << item << 0 << false;
        QTest::newRow("one row") << 1 << false << item << 0 << false;
        QTest::newRow("rows that fit") << 8 << false << item << 0 << false;
        QTest::newRow("a few pages") << 60 << false << item << 0 << false;
        QTest::newRow("a few pages, wide rows") << 60 << true << item << 0 << false;
        QTest::newRow("a few pages, by pixel") << 60 << false << pixel << 0 << false;
        QTest::newRow("wide rows by pixel") << 60 << true << pixel << 0 << false;
        QTest::newRow("spaced rows") << 60 << false << item << 3 << false;
        QTest::newRow("spaced rows by pixel") << 60 << true << pixel << 3 << false;
        QTest::newRow("200,000 rows") << 200000 << false << item << 0 << false;
        QTest::newRow("right to left, wide rows") << 60 << true << item << 0 << true;
    }
    void viewAsQListView() {
        QFETCH(int, stations);
        QFETCH(bool, longLastRow);
        QFETCH(int, scrollMode);
        QFETCH(int, spacing);
        QFETCH(bool, rightToLeft);
        Pair p;
        QByteArray text = cycleText(stations);
        if (longLastRow && stations > 0) {
            text.chop(2);
            text += QByteArray(" RMK").repeated(40) + "\n\n";
        }
        rebuild(p.model, text);
        for (QListView* v : p.both()) {
            v->setVerticalScrollMode(QAbstractItemView::ScrollMode(scrollMode));
            v->setSpacing(spacing);
            v->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        }
        p.show();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(bars(p.station), bars(p.plain));

        const int rows = p.model.rowCount();
        const QList<int> probes = {0, 1, rows / 2, rows - 2, rows - 1};
        auto compareGeometry = [&](const char* where) {
            for (int row : probes) {
                if (row < 0 || row >= rows)
                    continue;
                const QModelIndex index = p.model.index(row);
                QVERIFY2(p.station->visualRect(index) == p.plain->visualRect(index),
                         qPrintable(QStringLiteral("%1: row %2").arg(where).arg(row)));
            }
            for (int y = -2; y < 186; y += 3)
                for (int x : {-1, 0, 5, 200, 415, 420}) {
                    const QPoint at(x, y);
                    QVERIFY2(
                        p.station->indexAt(at) == p.plain->indexAt(at),
                        qPrintable(QStringLiteral("%1: indexAt(%2, %3)").arg(where).arg(x).arg(y)));
                }
        };
        compareGeometry("at the top");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(p.station->viewport()->grab().toImage(), p.plain->viewport()->grab().toImage());
        if (rows == 0)
            return;

        // Scrolling to rows with every hint, then by the scroll bars.
        for (int row : probes) {
            if (row < 0 || row >= rows)
                continue;
            for (auto hint :
                 {QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop,
                  QAbstractItemView::PositionAtBottom, QAbstractItemView::PositionAtCenter}) {
                for (QListView* v : p.both())
                    v->scrollTo(p.model.index(row), hint);
                QVERIFY2(bars(p.station) == bars(p.plain),
                         qPrintable(QStringLiteral("row %1 hint %2: %3 against %4")
                                        .arg(row)
                                        .arg(int(hint))
                                        .arg(bars(p.station), bars(p.plain))));
            }
        }
        compareGeometry("scrolled");
        for (int value : {1, 3, p.plain->verticalScrollBar()->maximum()}) {
            for (QListView* v : p.both()) {
                v->verticalScrollBar()->setValue(value);
                v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->maximum());
            }
            compareGeometry("by the scroll bars");
            QCoreApplication::processEvents();
            QCOMPARE(p.station->viewport()->grab().toImage(),
                     p.plain->viewport()->grab().toImage());
        }

        // A click selects the row under it; the selected row and the
        // current row with the focus are drawn alike.
        for (QListView* v : p.both()) {
            v->scrollToTop();
            v->horizontalScrollBar()->setValue(0);
        }
        const int clicked = std::min(2, rows - 1);
        for (QListView* v : p.both())
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                              v->visualRect(p.model.index(clicked)).center());
        QCOMPARE(p.station->selectionModel()->selectedIndexes(),
                 QModelIndexList{p.model.index(clicked)});
        QCOMPARE(p.plain->selectionModel()->selectedIndexes(),
                 QModelIndexList{p.model.index(clicked)});
        QApplication::setActiveWindow(&p.window);
        QList<QImage> focused;
        for (QListView* v : p.both()) {
            v->setFocus();
            QTRY_VERIFY(v->hasFocus());
            focused << v->viewport()->grab().toImage();
        }
        QCOMPARE(focused[1], focused[0]);

        // The keys move the current row alike, each view in its turn.
        const QList<Qt::Key> keys = {Qt::Key_Down,   Qt::Key_PageDown, Qt::Key_PageDown,
                                     Qt::Key_Up,     Qt::Key_End,      Qt::Key_Up,
                                     Qt::Key_PageUp, Qt::Key_Home,     Qt::Key_PageUp,
                                     Qt::Key_Left,   Qt::Key_Right};
        for (Qt::Key key : keys) {
            for (QListView* v : p.both()) {
                v->setFocus();
                QTest::keyClick(v, key);
            }
            QVERIFY2(p.station->currentIndex() == p.plain->currentIndex(),
                     qPrintable(QStringLiteral("after key %1: row %2 against %3")
                                    .arg(int(key), 0, 16)
                                    .arg(p.station->currentIndex().row())
                                    .arg(p.plain->currentIndex().row())));
            QCOMPARE(bars(p.station), bars(p.plain));
        }
    }

    // Rows taken out and put in are laid out again, as in QListView.
    void viewFollowsTheRows() {
        Pair p;
        rebuild(p.model, cycleText(30));
        p.show();
        for (QListView* v : p.both())
            v->scrollToBottom();
        p.model.removeAt(29);
        p.model.removeAt(0);
        p.model.append("EDDF 011200Z 24008KT CAVOK 12/04 Q1020");
        QCoreApplication::processEvents();
        QCOMPARE(bars(p.station), bars(p.plain));
        const QModelIndex last = p.model.index(p.model.rowCount() - 1);
        QCOMPARE(p.station->visualRect(last), p.plain->visualRect(last));
        QCOMPARE(p.station->viewport()->grab().toImage(), p.plain->viewport()->grab().toImage());
        rebuild(p.model, QByteArray());
        QCoreApplication::processEvents();
        QCOMPARE(bars(p.station), bars(p.plain));
        QVERIFY(!p.station->indexAt(QPoint(5, 5)).isValid());
    }

    // Each row's age against now and its flight category, worked out when
    // asked; rows that tell neither show none.
    void ageAndCategory_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("age");      // empty: none
        QTest::addColumn<QString>("category"); // empty: none
        auto row = [](const char* name, const char* line, const char* age, const char* category) {
            QTest::newRow(name) << QString::fromLatin1(line) << QString::fromLatin1(age)
                                << QString::fromLatin1(category);
        };
        row("12 minutes", kEddf, "12 min", "VFR");
        row("59 minutes", "KABC 181603Z 27010KT 3SM BR OVC009 A3000", "59 min", "IFR");
        row("an hour", "KABC 181602Z 27010KT 5SM HZ OVC020 A3000", "1 h", "MVFR");
        row("a minute short of a day", "KABC 171703Z 00000KT 1/2SM FG VV002 A3000", "23 h", "LIFR");
        row("a day", "KABC 171702Z 27010KT 10SM CLR A3000", "1 d", "VFR");
        row("16 days", "KABC 021702Z 27010KT 10SM CLR A3000", "16 d", "VFR");
        row("a later day: the month before", "KABC 191200Z 27010KT 10SM CLR A3000", "29 d", "VFR");
        row("dated after now", "KABC 181710Z 27010KT 10SM CLR A3000", "ahead", "VFR");
        row("NIL", "EDDF NIL", "", "");
        row("no report", "something else entirely", "", "");
    }
    void ageAndCategory() {
        QFETCH(QString, line);
        QFETCH(QString, age);
        QFETCH(QString, category);
        const StandAt now(kNow);
        StationListModel model;
        rebuild(model, line.toLatin1() + '\n');
        QCOMPARE(model.data(model.index(0), StationListModel::AgeRole).toString(), age);
        QCOMPARE(model.data(model.index(0), StationListModel::CategoryRole).toString(), category);
        // Outside X-Plane 12 a row has no state there.
        QVERIFY(model.data(model.index(0), StationListModel::XPlaneStateRole).isNull());
        QVERIFY(model.data(model.index(0), StationListModel::MatchRole).isNull());
    }

    // The window's list of EDDF with the plugin's status of its folder as
    // the test writes it: the state the row shows, the match mark, and the
    // tool tip's line about X-Plane 12 below the decoded report.
    void xplaneState_data() {
        QTest::addColumn<QString>("folder"); // "X-Plane 12", "no plugin", "other"
        // "current", "stale" (of another version of METAR.rwx), "none",
        // "damaged"
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("state");     // of EDDF's line; -1: the status names EDDM only
        QTest::addColumn<int>("reportOff"); // minutes between the row's report and the status's
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("shows"); // X-Plane's wind there, 0: not asked yet
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("tip"); // the tool tip's line; empty: none
        // What else the status says: "blended" (X-Plane's values came from
        // farther away), "not nearest", "not recalculated" (why X-Plane has
        // no values), "ended" (its plugin last looked 3 h ago), "no look"
        // (an older plugin that does not say when it looked)
        QTest::addColumn<QString>("twist");

        const int applied = int(StationState::Applied);
        const QString since = QString::fromUtf8("In X-Plane 12 since 16:55 UTC; ");
        const QString shows = QString::fromUtf8(
            "X-Plane shows QNH 1012 hPa, wind 240\u00b0 12 kt, temperature 5 \u00b0C, visibility "
            "10 km or more (asked at 17:00 UTC)");
        const QString notKnown = QStringLiteral("what X-Plane shows there is not known yet (the "
                                                "plugin asks near the aircraft)");
        auto row = [](const char* name, const char* folder, const char* status, int state,
                      int reportOff, const char* detail, int wind, const char* word,
                      const QString& mark, const QString& tip, const char* twist = "") {
            QTest::newRow(name) << QString::fromLatin1(folder) << QString::fromLatin1(status)
                                << state << reportOff << QString::fromLatin1(detail) << wind
                                << QString::fromLatin1(word) << mark << tip
                                << QString::fromLatin1(twist);
        };
        const QString none;
        row("applied, as reported", "X-Plane 12", "current", applied, 0, "", 240, "applied",
            QString::fromUtf8("\u2714"), since + shows + '.');
        row("applied, another wind", "X-Plane 12", "current", applied, 0, "", 300, "applied",
            QString::fromUtf8("\u2718"),
            since +
                QString(shows).replace(QString::fromUtf8("240\u00b0"),
                                       QString::fromUtf8("300\u00b0")) +
                QString::fromUtf8(
                    "; the report's wind 240\u00b0 12 kt is not what X-Plane shows."));
        row("applied, not asked yet", "X-Plane 12", "current", applied, 0, "", 0, "applied", none,
            since + notKnown + '.');
        row("applied, blended", "X-Plane 12", "current", applied, 0, "", 240, "applied",
            QString::fromUtf8("\u2714"),
            since + QString(shows).replace("UTC)", "UTC, blended: X-Plane has no report of the "
                                                   "airport itself there)."),
            "blended");
        row("applied, not among the nearest", "X-Plane 12", "current", applied, 0, "", 0, "applied",
            none,
            since + "what X-Plane shows there is not known yet: not among the nearest (the plugin "
                    "asks near the aircraft).",
            "not nearest");
        row("applied, X-Plane not recalculated yet", "X-Plane 12", "current", applied, 0, "", 0,
            "applied", none,
            since + "what X-Plane shows there is not known yet: X-Plane not recalculated yet (the "
                    "plugin asks near the aircraft).",
            "not recalculated");
        row("left by an X-Plane that has ended", "X-Plane 12", "current", applied, 0, "", 240,
            "not yet", none,
            "Not in X-Plane 12 now (the plugin last looked at METAR.rwx 3 h ago: X-Plane 12 does "
            "not seem to be running).",
            "ended");
        row("of a plugin that does not say when it looked", "X-Plane 12", "current", applied, 0, "",
            240, "applied", QString::fromUtf8("\u2714"), since + shows + '.', "no look");
        row("applied, a value left out", "X-Plane 12", "current", applied, 0,
            "gust below the mean wind", 0, "applied", none,
            since + notKnown + "; not set: gust below the mean wind.");
        row("unknown to X-Plane", "X-Plane 12", "current", int(StationState::Unknown), 0, "", 0,
            "unknown", none, "Not in X-Plane 12: its navigation data has no airport EDDF.");
        row("too old", "X-Plane 12", "current", int(StationState::TooOld), 0, "", 0, "too old",
            none, "Not in X-Plane 12: the report is older than the plugin applies.");
        row("without QNH", "X-Plane 12", "current", int(StationState::NoQnh), 0, "", 0, "no QNH",
            none,
            "Not in X-Plane 12: the report has no altimeter setting, so X-Plane keeps its own "
            "weather there.");
        row("NIL only", "X-Plane 12", "current", int(StationState::NilOnly), 0, "", 0, "NIL only",
            none, "Not in X-Plane 12: METAR.rwx holds only NIL reports of it.");
        row("being applied", "X-Plane 12", "current", int(StationState::Pending), 0, "", 0,
            "not yet", none, "Not yet applied in X-Plane 12.");
        row("removed", "X-Plane 12", "current", int(StationState::Erased), 0, "", 0, "removed",
            none, "Removed from X-Plane 12, which has its own weather there again.");
        row("another report of it", "X-Plane 12", "current", applied, -30, "", 240, "", none,
            "X-Plane 12 has another report of EDDF (16:20 UTC).");
        row("not in the status", "X-Plane 12", "current", -1, 0, "", 0, "", none,
            "The plugin's status does not name EDDF.");
        row("a status of another METAR.rwx", "X-Plane 12", "stale", applied, 0, "", 240, "not yet",
            none,
            "Not yet applied in X-Plane 12: the plugin's status describes another version of "
            "METAR.rwx.");
        row("no status yet", "X-Plane 12", "none", applied, 0, "", 0, "not yet", none,
            "Not yet applied in X-Plane 12: the plugin has written no status yet.");
        row("a damaged status", "X-Plane 12", "damaged", applied, 0, "", 0, "not yet", none,
            "Not yet applied in X-Plane 12: the plugin's status cannot be read.");
        row("X-Plane 12 without the plugin", "no plugin", "current", applied, 0, "", 240, "", none,
            none);
        row("not X-Plane 12", "other", "current", applied, 0, "", 240, "", none, none);
    }
    void xplaneState() {
        QFETCH(QString, folder);
        QFETCH(QString, status);
        QFETCH(int, state);
        QFETCH(int, reportOff);
        QFETCH(QString, detail);
        QFETCH(int, shows);
        QFETCH(QString, word);
        QFETCH(QString, mark);
        QFETCH(QString, tip);
        QFETCH(QString, twist);

        const StandAt now(kNow);
        XPlane12 xp(folder != "no plugin");
        if (folder == "other")
            QVERIFY(QDir(xp.dir.filePath("Output")).removeRecursively());
        QVERIFY(writeFile(xp.metar(), QByteArray(kEddf) + '\n'));
        nimb::xplane::PluginStatus written = xp.describing(status == "stale" ? 1000000000 : 0);
        nimb::xplane::StationStatus s =
            eddfStatus(state < 0 ? StationState::Applied : StationState(state));
        if (state < 0)
            s.station = "EDDM";
        *s.reportUtc += reportOff * 60;
        s.detail = detail.toStdString();
        if (shows)
            s.xplane = nimb::xplane::XPlaneShows{
                at(18, 17, 0).toSecsSinceEpoch(), 1012.4, shows, 12.0, 5.0, 12000.0};
        if (twist == "blended")
            s.xplaneDetailed = false;
        else if (twist == "not nearest")
            s.xplaneWait = nimb::xplane::XPlaneWait::NotNearest;
        else if (twist == "not recalculated")
            s.xplaneWait = nimb::xplane::XPlaneWait::NotRecalculated;
        else if (twist == "ended")
            written.lookedUtc = kNow.addSecs(-3 * 3600).toSecsSinceEpoch();
        else if (twist == "no look")
            written.lookedUtc.reset();
        written.stations.push_back(s);
        if (status == "damaged")
            QVERIFY(writeFile(xp.statusFile(), "Nimbulator plugin status 1\nmetar\tno number\n"));
        else if (status != "none" && folder != "other")
            xp.write(written);

        Panel p(xp.root());
        rebuild(*p.model, QByteArray(kEddf) + '\n');
        QCOMPARE(p.role(0, StationListModel::XPlaneStateRole), word);
        QCOMPARE(p.role(0, StationListModel::MatchRole), mark);
        QCOMPARE(p.role(0, Qt::ToolTipRole), tip.isEmpty() ? kEddfWords : kEddfWords + '\n' + tip);
        const bool shown = folder == "X-Plane 12";
        QCOMPARE(p.model->xplaneShown(), shown);
        QCOMPARE(p.legend->xplaneShown(), shown);
        // The legend says so where it names the marks.
        QCOMPARE(p.legend->xplaneNote(), twist == "ended"
                                             ? QStringLiteral("X-Plane 12 does not seem "
                                                              "to be running")
                                             : QString());
        QCOMPARE(p.legend->toolTip().endsWith(
                     "\nThe plugin last looked at METAR.rwx 3 h ago: X-Plane 12 does not seem to "
                     "be running."),
                 twist == "ended");
        // What the row shows besides does not hang on X-Plane.
        QCOMPARE(p.role(0, StationListModel::AgeRole), QStringLiteral("12 min"));
        QCOMPARE(p.role(0, StationListModel::CategoryRole), QStringLiteral("VFR"));
    }

    // The status is looked at every few seconds: a new METAR.rwx makes the
    // old status stale, the plugin's next status applies again, a status
    // its plugin no longer rewrites goes stale with time, a plugin taken
    // away takes the states with it; the rows are told of each
    // change without a reset.
    void followsTheStatus() {
        const StandAt now(kNow);
        XPlane12 xp;
        QVERIFY(writeFile(xp.metar(), QByteArray(kEddf) + '\n'));
        Panel p(xp.root());
        rebuild(*p.model, QByteArray(kEddf) + '\n');
        QCOMPARE(p.role(0, StationListModel::XPlaneStateRole), QStringLiteral("not yet"));
        p.panel->setLookInterval(std::chrono::milliseconds(20));
        QSignalSpy resets(p.model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(p.model, &QAbstractItemModel::dataChanged);

        nimb::xplane::PluginStatus status = xp.describing();
        status.stations.push_back(eddfStatus(StationState::Applied));
        xp.write(status);
        QTRY_COMPARE(p.role(0, StationListModel::XPlaneStateRole), QStringLiteral("applied"));

        // METAR.rwx written anew (a second later, as a run would).
        QVERIFY(writeFile(xp.metar(), QByteArray(kEddf) + '\n'));
        struct stat st {};
        ::stat(QFile::encodeName(xp.metar()).constData(), &st);
        const timespec later[2] = {{st.st_atim.tv_sec, 0}, {st.st_mtim.tv_sec + 1, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(xp.metar()).constData(), later, 0), 0);
        QTRY_COMPARE(p.role(0, StationListModel::XPlaneStateRole), QStringLiteral("not yet"));
        QVERIFY(p.role(0, Qt::ToolTipRole).endsWith("describes another version of METAR.rwx."));

        status = xp.describing();
        status.stations.push_back(eddfStatus(StationState::Unknown));
        xp.write(status);
        QTRY_COMPARE(p.role(0, StationListModel::XPlaneStateRole), QStringLiteral("unknown"));

        // X-Plane ends: its plugin looks no more, and with time alone the
        // status goes stale; the plugin of the next X-Plane looks again.
        nimbclock::setSource([] { return kNow.addSecs(10 * 60); });
        QTRY_COMPARE(p.role(0, StationListModel::XPlaneStateRole), QStringLiteral("not yet"));
        QVERIFY(p.role(0, Qt::ToolTipRole)
                    .endsWith("10 min ago: X-Plane 12 does not seem to be running)."));
        QVERIFY(!p.legend->xplaneNote().isEmpty());
        status.lookedUtc = kNow.addSecs(10 * 60).toSecsSinceEpoch();
        xp.write(status);
        QTRY_COMPARE(p.role(0, StationListModel::XPlaneStateRole), QStringLiteral("unknown"));
        QVERIFY(p.legend->xplaneNote().isEmpty());

        QVERIFY(
            QFile::remove(xp.dir.filePath("Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl")));
        QTRY_VERIFY(!p.model->xplaneShown());
        QVERIFY(p.model->data(p.model->index(0), StationListModel::XPlaneStateRole).isNull());
        QVERIFY(!p.legend->xplaneShown());
        QCOMPARE(resets.count(), 0);
        QVERIFY(changes.count() >= 2);

        // Another folder is another installation, or none.
        p.folder = QDir::tempPath().toStdString();
        p.panel->lookNow();
        QVERIFY(!p.model->xplaneShown());
    }

    // Once a minute the list is painted again, so the ages follow the
    // clock; nothing of the rows is reset for it.
    void agesFollowTheClock() {
        QDateTime clock = at(18, 17, 2, 59).addMSecs(900);
        nimbclock::setSource([&clock] { return clock; });
        auto restore = qScopeGuard([] { nimbclock::setSource({}); });
        Panel p(std::string{});
        rebuild(*p.model, QByteArray(kEddf) + '\n');
        p.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.window));
        QCOMPARE(p.role(0, StationListModel::AgeRole), QStringLiteral("12 min"));

        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } paints;
        p.list->viewport()->installEventFilter(&paints);
        QSignalSpy resets(p.model, &QAbstractItemModel::modelReset);
        QTimer* minutes = p.panel->findChild<QTimer*>(QStringLiteral("timer_stationAges"));
        QVERIFY(minutes);
        QVERIFY(minutes->isActive());
        QVERIFY(minutes->remainingTime() <= 200); // to the next whole minute
        QCoreApplication::processEvents();
        const int before = paints.count;
        clock = at(18, 17, 3, 0).addMSecs(100);
        QTRY_VERIFY(paints.count > before);
        QCOMPARE(p.role(0, StationListModel::AgeRole), QStringLiteral("13 min"));
        QCOMPARE(resets.count(), 0);
        QVERIFY(minutes->isActive());
    }

    // The orders of the sort control: rows alike keep the file's order, rows
    // that are no report come last, and the station rows (what METAR.rwx is
    // written from) keep the file's order whatever is shown.
    void sorting_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("shown");
        using Order = StationListModel::Order;
        QTest::newRow("file") << int(Order::File)
                              << QStringList{"KXYZ", "EDDH", "CYRL", "some", "KABC", "EDDH"};
        QTest::newRow("station") << int(Order::Station)
                                 << QStringList{"CYRL", "EDDH", "EDDH", "KABC", "KXYZ", "some"};
        QTest::newRow("newest first")
            << int(Order::Age) << QStringList{"CYRL", "EDDH", "KXYZ", "KABC", "EDDH", "some"};
        QTest::newRow("LIFR first")
            << int(Order::Category) << QStringList{"EDDH", "KABC", "CYRL", "KXYZ", "EDDH", "some"};
    }
    void sorting() {
        QFETCH(int, order);
        QFETCH(QStringList, shown);
        const StandAt now(kNow);
        const QByteArray text = "KXYZ 181650Z 24012KT 9999 FEW030 05/01 Q1012\n"
                                "EDDH 181620Z 00000KT 0800 FG VV002 04/04 Q1021\n"
                                "CYRL 181655Z 31008KT 6000 -RA BKN012 09/07 A2992\n"
                                "something else entirely\n"
                                "KABC 181640Z 27010KT 2SM BR OVC007 A3000\n"
                                "EDDH 181655Z 00000KT 9999 NSC 04/04 Q1021\n";
        Panel p(std::string{});
        rebuild(*p.model, text);
        QCOMPARE(p.sort->count(), 4);
        QCOMPARE(p.sort->currentText(), QStringLiteral("file order"));
        p.choose(StationListModel::Order(order));
        QCOMPARE(shownStations(*p.model), shown);
        QCOMPARE(p.model->row(0), std::string_view("KXYZ 181650Z 24012KT 9999 FEW030 05/01 Q1012"));
        QCOMPARE(p.model->row(5), std::string_view("EDDH 181655Z 00000KT 9999 NSC 04/04 Q1021"));
        for (int i = 0; i < 6; ++i) {
            const std::optional<std::size_t> r = p.model->rowIndexOf(i);
            QVERIFY(r);
            QCOMPARE(QString::fromLatin1(p.model->row(*r).data(), 4), shown[i]);
        }
        // A rebuild keeps the order chosen.
        rebuild(*p.model, text);
        QCOMPARE(shownStations(*p.model), shown);
    }

    // Sorting moves the chosen row with its station; a row taken out or put
    // in alone leaves the others where they are.
    void sortingKeepsTheChosenRow() {
        const StandAt now(kNow);
        Panel p(std::string{});
        rebuild(*p.model, "KXYZ 181650Z 24012KT 9999 Q1012\nEDDH 181620Z 00000KT 0800 FG VV002 "
                          "Q1021\nCYRL 181655Z 31008KT 9999 A2992\n");
        p.list->setCurrentIndex(p.model->index(1)); // EDDH
        p.choose(StationListModel::Order::Station);
        QCOMPARE(shownStations(*p.model), (QStringList{"CYRL", "EDDH", "KXYZ"}));
        QCOMPARE(p.list->currentIndex().row(), 1);
        QCOMPARE(p.list->selectionModel()->selectedIndexes(), QModelIndexList{p.model->index(1)});

        QSignalSpy removed(p.model, &QAbstractItemModel::rowsRemoved);
        p.model->removeAt(*p.model->rowIndexOf(0)); // CYRL, the file's last row
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed[0][1].toInt(), 0);
        QCOMPARE(shownStations(*p.model), (QStringList{"EDDH", "KXYZ"}));
        QCOMPARE(p.model->count(), std::size_t(2));
        QCOMPARE(p.model->row(0).substr(0, 4), std::string_view("KXYZ"));

        p.model->append("AAAA 181650Z 24012KT 9999 Q1012");
        QCOMPARE(shownStations(*p.model), (QStringList{"EDDH", "KXYZ", "AAAA"}));
        p.choose(StationListModel::Order::File);
        QCOMPARE(shownStations(*p.model), (QStringList{"KXYZ", "EDDH", "AAAA"}));
        QCOMPARE(p.list->currentIndex().row(), 1); // still EDDH
    }

    // A station of the filter that got no row shows why, below the others,
    // greyed; it is no station row, cannot be chosen, and the next rebuild
    // drops it.
    void missingStations() {
        const StandAt now(kNow);
        Panel p(std::string{});
        StationListModel& model = *p.model;
        model.clear(QByteArray());
        model.append("KXYZ 181650Z 24012KT 9999 Q1012");
        model.appendMissing("EDDH", "EDDH sent no report (NIL)");
        model.append("CYRL 181655Z 31008KT 9999 A2992");
        model.complete();
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.appendMissing("LSZH", "LSZH is not in the cycle files");
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted[0][1].toInt(), 3);

        QCOMPARE(model.count(), std::size_t(2));
        QCOMPARE(model.missingCount(), std::size_t(2));
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(p.role(2, Qt::DisplayRole), QStringLiteral("EDDH sent no report (NIL)"));
        QCOMPARE(p.role(3, Qt::ToolTipRole), QStringLiteral("LSZH is not in the cycle files"));
        for (int role : {int(StationListModel::AgeRole), int(StationListModel::CategoryRole)})
            QVERIFY(model.data(model.index(2), role).isNull());
        QVERIFY(!(model.flags(model.index(2)) & Qt::ItemIsEnabled));
        QVERIFY(!(model.flags(model.index(2)) & Qt::ItemIsSelectable));
        QVERIFY(!model.rowIndexOf(2));

        p.choose(StationListModel::Order::Station);
        QCOMPARE(shownStations(model), (QStringList{"CYRL", "KXYZ", "EDDH", "LSZH"}));

        // Neither a click nor the keys choose one.
        p.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.window));
        QTest::mouseClick(p.list->viewport(), Qt::LeftButton, {},
                          p.list->visualRect(model.index(2)).center());
        QVERIFY(!p.list->selectionModel()->hasSelection());
        p.list->setFocus();
        p.list->setCurrentIndex(model.index(0));
        QTest::keyClick(p.list, Qt::Key_End);
        QCOMPARE(p.list->currentIndex().row(), 1);
        QTest::keyClick(p.list, Qt::Key_Down);
        QCOMPARE(p.list->currentIndex().row(), 1);

        rebuild(model, "KXYZ 181650Z 24012KT 9999 Q1012\n");
        QCOMPARE(model.missingCount(), std::size_t(0));
        QCOMPARE(model.rowCount(), 1);
    }
    // Each row paints its category's colour and no other; a missing
    // station's row and a row that is no report paint none; the marks keep
    // every row as high as a plain row, and the state's place widens the
    // rows only for X-Plane 12.
    void rowsPaintTheirMarks() {
        const StandAt now(kNow);
        XPlane12 xp;
        Panel p(std::string{});
        rebuild(*p.model, "KABC 181650Z 27010KT 10SM CLR A3000\n"
                          "KABC 181650Z 27010KT 4SM HZ CLR A3000\n"
                          "KABC 181650Z 27010KT 2SM BR CLR A3000\n"
                          "KABC 181650Z 27010KT 1/2SM FG CLR A3000\n"
                          "something else entirely\n");
        p.model->appendMissing("EDDH", "EDDH sent no report (NIL)");
        p.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.window));
        const QImage image = p.list->viewport()->grab().toImage();
        const qreal scale = image.devicePixelRatio();
        using nimb::metar::FlightCategory;
        const FlightCategory categories[] = {FlightCategory::Vfr, FlightCategory::Mvfr,
                                             FlightCategory::Ifr, FlightCategory::Lifr};
        for (int row = 0; row < 6; ++row) {
            const QRect r = p.list->visualRect(p.model->index(row));
            QList<int> found;
            for (int c = 0; c < 4; ++c) {
                const QRgb colour = StationRowDelegate::categoryColour(categories[c]).rgb();
                bool there = false;
                for (int y = int(r.top() * scale); y < int((r.bottom() + 1) * scale) && !there; ++y)
                    for (int x = int(r.left() * scale); x < int(r.right() * scale) && !there; ++x)
                        there = image.pixel(x, y) == colour;
                if (there)
                    found << c;
            }
            QCOMPARE(found, row < 4 ? QList<int>{row} : QList<int>{});
        }

        QStyleOptionViewItem option;
        option.initFrom(p.list);
        option.font = p.list->font();
        const QModelIndex first = p.model->index(0);
        const QSize plain = QStyledItemDelegate().sizeHint(option, first);
        const QSize marked = p.list->itemDelegate()->sizeHint(option, first);
        QCOMPARE(marked.height(), plain.height());
        QVERIFY(marked.width() > plain.width());
        p.folder = xp.root();
        p.panel->lookNow();
        QVERIFY(p.model->xplaneShown());
        QVERIFY(p.list->itemDelegate()->sizeHint(option, first).width() > marked.width());

        // Every row takes the size of the last: a longer row before it still
        // shows whole, with the scroll bar to reach its end.
        rebuild(*p.model, QByteArray(kEddf) + " RMK AO2 SLP132 T01830089 10189 20111 53012\n" +
                              "EDDF 181650Z 24012KT 9999 Q1012\n");
        QCoreApplication::processEvents();
        const QString longest = p.role(0, Qt::DisplayRole);
        const QRect last = p.list->visualRect(p.model->index(1));
        QVERIFY(last.width() > QFontMetrics(p.list->font()).horizontalAdvance(longest));
        QVERIFY(p.list->horizontalScrollBar()->maximum() > 0);
    }

    // The main window's list: its delegate, sort control and legend, and
    // the X-Plane 12 state of the METAR folder chosen, after a run wrote
    // METAR.rwx there and the plugin's status described it.
    void inTheWindow() {
        const StandAt now(kNow);
        XPlane12 xp;
        std::shared_ptr<mainWnd> w = openMainWindow();
        QVERIFY(w);
        auto done = qScopeGuard([] { globals::reset(); });
        globals::rwxPath = xp.root();
        globals::rawPath = xp.root();
        w->cb_applyFilter->setChecked(false);
        w->cb_SaveMetar->setChecked(true);
        const QString cycle = xp.dir.filePath("cycle.txt");
        QVERIFY(writeFile(cycle, "2024/12/18 16:50\n" + QByteArray(kEddf) + "\n\n"));
        seams::setNextFileName(cycle);
        w->bt_Local_Action();
        QCOMPARE(w->stationModel->count(), std::size_t(1));
        QVERIFY(QFile::exists(xp.metar()));
        QCOMPARE(w->stationModel->data(w->stationModel->index(0), StationListModel::CategoryRole)
                     .toString(),
                 QStringLiteral("VFR"));
        QCOMPARE(w->stationModel->data(w->stationModel->index(0), StationListModel::XPlaneStateRole)
                     .toString(),
                 QStringLiteral("not yet"));
        QVERIFY(w->tx_categoryLegend->xplaneShown());
        QVERIFY(dynamic_cast<StationRowDelegate*>(w->LB_rwxStation->itemDelegate()));

        nimb::xplane::PluginStatus status = xp.describing();
        status.stations.push_back(eddfStatus(StationState::Applied));
        xp.write(status);
        QTRY_COMPARE_WITH_TIMEOUT(
            w->stationModel->data(w->stationModel->index(0), StationListModel::XPlaneStateRole)
                .toString(),
            QStringLiteral("applied"), 6000);
    }

    // A run of the window whose filter codes got no report: below the
    // station rows, a greyed row for each saying why, in the words of the
    // line under the list; the "-" still takes the station, and the next run
    // drops them.
    void filterReasonsInTheWindow() {
        const StandAt now(kNow);
        QTemporaryDir dir;
        std::shared_ptr<mainWnd> w = openMainWindow();
        QVERIFY(w);
        auto done = qScopeGuard([] { globals::reset(); });
        globals::rwxPath = dir.path().toStdString();
        globals::rawPath = dir.path().toStdString();
        w->cb_applyFilter->setChecked(true);
        w->LB_ICAOFilter->clear();
        w->LB_ICAOFilter->addItems({"EDDF", "EDDH", "LSZH"});
        w->cb_SaveMetar->setChecked(true);
        const QString cycle = dir.filePath("cycle.txt");
        QVERIFY(
            writeFile(cycle, "2024/12/18 16:50\n" + QByteArray(kEddf) + "\nEDDH 181650Z NIL\n\n"));
        seams::setNextFileName(cycle);
        w->bt_Local_Action();
        StationListModel& model = *w->stationModel;
        QCOMPARE(model.count(), std::size_t(1));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QString(kEddf));
        QCOMPARE(model.data(model.index(1), Qt::DisplayRole).toString(),
                 QStringLiteral("EDDH sent no report (NIL)"));
        QCOMPARE(model.data(model.index(2), Qt::DisplayRole).toString(),
                 QStringLiteral("LSZH is not in the file"));
        QVERIFY(!(model.flags(model.index(1)) & Qt::ItemIsEnabled));
        QVERIFY(
            w->tx_lastResult->text()
                .section('\n', 0, 0)
                .endsWith(QStringLiteral("EDDH sent no report (NIL); LSZH is not in the file")));
        QCOMPARE(w->tx_finalRWXcount->text(), QStringLiteral("1 station out of 2 listed"));

        // the "-" takes the station row; the reasons stay until the next run
        w->LB_rwxStation->setCurrentIndex(model.index(0));
        w->BevelButton4_Action();
        QCOMPARE(model.count(), std::size_t(0));
        QCOMPARE(model.missingCount(), std::size_t(2));

        w->cb_applyFilter->setChecked(false);
        seams::setNextFileName(cycle);
        w->bt_Local_Action();
        QCOMPARE(model.count(), std::size_t(1)); // a station of NIL reports only has no row
        QCOMPARE(model.missingCount(), std::size_t(0));
        QCOMPARE(model.rowCount(), 1);
    }

    // To everyone who asks, the view is a QListView: its class name and a cast say so.
    void isAQListView() {
        StationListView view;
        QCOMPARE(view.metaObject()->className(), "QListView");
        QVERIFY(qobject_cast<QListView*>(&view));
    }
};

int main(int argc, char** argv) {
    return runWithOwnFolders<TestStationList>(argc, argv);
}
#include "tst_stationlist.moc"
