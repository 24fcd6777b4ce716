// The link to X-Plane on its own menu item and timer: the reload switch
// stored and restored, the address dialog, the command a run sends through
// it after a written update (run/updaterun.h), no watch for a folder no
// plugin reads, where the watch's words go in the window's text, and which
// texts of the line under the list end the watch.
#include "ownfolders.h"
#include "run/updaterun.h"
#include "seams/seams.h"
#include "tests/support/datagrams.h"
#include "ui/main/resultline.h"
#include "ui/main/resultwords.h"
#include "ui/main/xplanelink.h"
#include "xplane/appliedlog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kCommand("CMND\0sim/operation/load_real_weather", 36);

struct Fixture {
    QWidget window;
    QAction reload{&window};
    QTimer timer;
    std::unique_ptr<XPlaneLink> link;
    Fixture() {
        reload.setCheckable(true);
        link = std::make_unique<XPlaneLink>(&reload, &timer, &window);
        link->restore();
    }
};

} // namespace

class TestXPlaneCommands : public QObject {
    Q_OBJECT
  private slots:
    void init();

    void reloadSwitch_data();
    void reloadSwitch();
    void badAddressChangesNothing();
    void noWatchOutsideXPlane12();
    void appliedJoinsTheFirstLine_data();
    void appliedJoinsTheFirstLine();
    void newTextEndsTheWatch_data();
    void newTextEndsTheWatch();
};

void TestXPlaneCommands::init() {
    seams::clear();
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/nimbulator.conf");
}

// With the switch on, a run tells X-Plane at the stored address after a
// written update: one datagram, the command's bytes; with it off, nothing
// is sent. A link made again reads the switch back.
void TestXPlaneCommands::reloadSwitch_data() {
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestXPlaneCommands::reloadSwitch() {
    QFETCH(bool, on);
    QUdpSocket xplane;
    QVERIFY(xplane.bind(QHostAddress::LocalHost, 0));
    {
        Fixture fx;
        seams::setNextText(QStringLiteral("127.0.0.1:%1").arg(xplane.localPort()));
        fx.link->askAddress();
        fx.reload.setChecked(on);
        fx.link->reloadToggled();
    }
    Fixture fx;
    QCOMPARE(fx.reload.isChecked(), on);
    const std::optional<nimb::xplane::UdpAddress> to = fx.link->reloadTarget();
    QCOMPARE(to.has_value(), on);
    const nimb::XPlaneTold told =
        nimb::tellXPlane(QDir::tempPath().toStdString() + "/METAR.rwx", {}, to, fx.link->watch());
    QCOMPARE(told.to, to);
    QVERIFY(told.sent.ok());
    // The run sends as it is told: what it sent waits in the socket now.
    QCOMPARE(datagrams(xplane), on ? QList<QByteArray>{kCommand} : QList<QByteArray>());
}

void TestXPlaneCommands::badAddressChangesNothing() {
    Fixture fx;
    QSignalSpy said(fx.link.get(), &XPlaneLink::said);
    seams::setNextText(QStringLiteral("127.0.0.1:99999"));
    fx.link->askAddress();
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.at(0).at(0).toString().endsWith("; the address stays 127.0.0.1:49000."),
             qPrintable(said.at(0).at(0).toString()));
    seams::setNextText(std::nullopt); // cancelled: nothing said
    fx.link->askAddress();
    QCOMPARE(said.size(), 1);
}

void TestXPlaneCommands::noWatchOutsideXPlane12() {
    Fixture fx;
    QTemporaryDir out;
    QFile metar(out.filePath("METAR.rwx"));
    QVERIFY(metar.open(QIODevice::WriteOnly));
    QVERIFY(!nimb::tellXPlane(metar.fileName().toStdString(), {}, std::nullopt, fx.link->watch())
                 .watching);
    QVERIFY(!fx.timer.isActive());
    QVERIFY(XPlaneLink::folderNote(out.path().toStdString()).isEmpty());
}

// After the line that says what was written, before the notes under it.
void TestXPlaneCommands::appliedJoinsTheFirstLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("joined");
    QTest::newRow("one line") << "Updated 16:55 UTC: 2 stations"
                              << "Updated 16:55 UTC: 2 stations \u00B7 seen";
    QTest::newRow("with notes") << "Updated\nnote one\nnote two"
                                << "Updated \u00B7 seen\nnote one\nnote two";
    QTest::newRow("empty") << ""
                           << " \u00B7 seen";
}

void TestXPlaneCommands::appliedJoinsTheFirstLine() {
    QFETCH(QString, text);
    QFETCH(QString, joined);
    QCOMPARE(resultwords::withApplied(text, QStringLiteral("seen")), joined);
}

// A watch of Log.txt under way ends, without a word, with any new text of
// the line under the list but the lines of the run or "-" that began it;
// what the watch saw joins the line's first line.
void TestXPlaneCommands::newTextEndsTheWatch_data() {
    QTest::addColumn<QString>("text"); // "said", "reported", "applied"
    QTest::addColumn<bool>("watching");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a note, a refusal, a failed run") << "said" << false << "new text";
    QTest::newRow("the lines of the run that began it") << "reported" << true << "new text";
    QTest::newRow("what the watch saw") << "applied" << true << "Updated \u00B7 seen\nnote";
}

void TestXPlaneCommands::newTextEndsTheWatch() {
    QFETCH(QString, text);
    QFETCH(bool, watching);
    QFETCH(QString, shown);
    Fixture fx;
    QLabel label(QStringLiteral("Updated\nnote"));
    ResultLine line(&label, fx.link.get());
    QTemporaryDir xplane;
    QFile metar(xplane.filePath("METAR.rwx"));
    QVERIFY(metar.open(QIODevice::WriteOnly) && metar.write("EDDF 181650Z 24012KT Q1012\n") > 0);
    metar.close();
    QVERIFY(fx.link->watch()->begin(xplane.filePath("Log.txt").toStdString(),
                                    metar.fileName().toStdString()));
    QVERIFY(fx.timer.isActive());
    QSignalSpy ended(fx.link.get(), &XPlaneLink::watchEnded);
    QSignalSpy shownApplied(&line, &ResultLine::appliedShown);

    if (text == "said")
        line.say(QStringLiteral("new text"));
    else if (text == "reported")
        line.report(QStringLiteral("new text"));
    else
        line.addApplied(QStringLiteral("seen"));
    QCOMPARE(label.text(), shown);
    QCOMPARE(fx.link->watch()->active(), watching);
    QCOMPARE(fx.timer.isActive(), watching);
    QCOMPARE(ended.size(), 0);
    QCOMPARE(shownApplied.size(), text == "applied" ? 1 : 0);
}

int main(int argc, char** argv) {
    return runWithOwnFolders<TestXPlaneCommands>(argc, argv);
}

#include "tst_xplanecommands.moc"
