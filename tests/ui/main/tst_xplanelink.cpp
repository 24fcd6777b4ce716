// The main window's link to X-Plane: the command after each written update,
// the address dialog, the settings file beside the preferences, the folder
// dialog's start in an X-Plane 11 installation, the X-Plane 12 warning and
// what X-Plane 12's Log.txt says the plugin applied.
#include "app/menubar1.h"
#include "app/startup.h"
#include "ownfolders.h"
#include "prefs/cprefs.h"
#include "seams/seams.h"
#include "state/clock.h"
#include "state/globals.h"
#include "tests/support/appliedline.h"
#include "tests/support/datagrams.h"
#include "ui/main/mainwnd.h"
#include "ui/main/stationlistmodel.h"
#include "ui/main/xplanelink.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kCommand("CMND\0sim/operation/load_real_weather", 36);

// Reports of a few minutes before the clock of the tests (16:55:40 UTC).
QByteArray cycleText() {
    return "2026/12/18 16:50\nKABC 181650Z 27010KT 10SM CLR 20/10 A3000\n\n"
           "2026/12/18 16:50\nKXYZ 181650Z 00000KT 5SM BR 15/14 A2990\n\n";
}

QDateTime testClock() {
    return QDateTime(QDate(2026, 12, 18), QTime(16, 55, 40), Qt::UTC);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestXPlaneLink : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void reloadAfterWrittenUpdates_data();
    void reloadAfterWrittenUpdates();
    void addressDialog_data();
    void addressDialog();
    void settingsBesideThePreferences();
    void dialogStartsInXPlane11();
    void xplane12Note_data();
    void xplane12Note();
    void installPlugin_data();
    void installPlugin();
    void removePlugin_data();
    void removePlugin();
    void appliedInXPlane12_data();
    void appliedInXPlane12();
    void newerUpdateReplacesTheWatch();
    void metarStateAfterRun_data();
    void metarStateAfterRun();
    void longResultInToolTip();

  private:
    void load(const QByteArray& text);
    void listInstallations(int version, const QStringList& folders);
    QString installation(const QString& name, bool realWeather = false);
    QString pluginInstallation(const QString& name);

    std::shared_ptr<mainWnd> w;
    QTemporaryDir tmp;
    QString out;
    int fileNo = 0;
};

void TestXPlaneLink::initTestCase() {
    w = openMainWindow();
    QVERIFY(w);
    w->show();
}

void TestXPlaneLink::init() {
    seams::clear();
    out = tmp.filePath(QStringLiteral("out%1").arg(++fileNo));
    QVERIFY(QDir().mkpath(out));
    QDir(qEnvironmentVariable("HOME") + "/.x-plane").removeRecursively();
    globals::rawPath = out.toStdString();
    globals::rwxPath = out.toStdString();
    w->cb_applyFilter->setChecked(false);
    w->cb_SaveRaw->setChecked(false);
    w->cb_SaveMetar->setChecked(true);
    MenuBar1::instance()->XPlaneReload->setChecked(false);
    w->tx_lastResult->clear();
    nimbclock::setSource(testClock);
}

void TestXPlaneLink::cleanupTestCase() {
    nimbclock::setSource({});
    w->hide();
}

void TestXPlaneLink::load(const QByteArray& text) {
    const QString path = tmp.filePath(QStringLiteral("cycle%1.txt").arg(++fileNo));
    QVERIFY(writeFile(path, text));
    seams::setNextFileName(path);
    w->bt_Local_Action();
}

void TestXPlaneLink::listInstallations(int version, const QStringList& folders) {
    const QString lists = qEnvironmentVariable("HOME") + "/.x-plane";
    QVERIFY(QDir().mkpath(lists));
    QVERIFY(writeFile(lists + QStringLiteral("/x-plane_install_%1.txt").arg(version),
                      (folders.join("/\n") + "/\n").toUtf8()));
}

QString TestXPlaneLink::installation(const QString& name, bool realWeather) {
    const QString folder = tmp.filePath(name);
    QDir().mkpath(folder + "/Resources");
    if (realWeather)
        QDir().mkpath(folder + "/Output/real weather");
    return folder;
}

// An X-Plane 12 installation with the plugin, listed as 12.
QString TestXPlaneLink::pluginInstallation(const QString& name) {
    const QString folder = installation(name, true);
    QDir().mkpath(folder + "/Resources/plugins/Nimbulator/lin_x64");
    writeFile(folder + "/Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl", "plugin");
    return folder;
}

void TestXPlaneLink::reloadAfterWrittenUpdates_data() {
    QTest::addColumn<bool>("reload");
    QTest::addColumn<QString>("run"); // good | no reports | write error | station minus
    QTest::addColumn<int>("sent");
    QTest::newRow("update written") << true << "good" << 1;
    QTest::newRow("reload off") << false << "good" << 0;
    QTest::newRow("no station reports") << true << "no reports" << 0;
    QTest::newRow("METAR.rwx not written") << true << "write error" << 0;
    QTest::newRow("station removed, file written again") << true << "station minus" << 2;
    QTest::newRow("filter keeps no station") << true << "filter keeps nothing" << 0;
    QTest::newRow("an X-Plane 12 folder: the plugin's command") << true << "xplane 12" << 1;
}

// One datagram, exactly the command's bytes, after every update that wrote
// METAR.rwx, and none after a run that did not.
void TestXPlaneLink::reloadAfterWrittenUpdates() {
    QFETCH(bool, reload);
    QFETCH(QString, run);
    QFETCH(int, sent);
    QUdpSocket xplane;
    QVERIFY(xplane.bind(QHostAddress::LocalHost, 0));
    seams::setNextText(QStringLiteral("127.0.0.1:%1").arg(xplane.localPort()));
    MenuBar1::instance()->XPlaneAddress->trigger();
    MenuBar1::instance()->XPlaneReload->setChecked(reload);

    if (run == QLatin1String("write error"))
        QVERIFY(QDir().mkpath(out + "/METAR.rwx/keep")); // a folder in its place
    const bool keepsNothing = run == QLatin1String("filter keeps nothing");
    QByteArray command = kCommand;
    if (run == QLatin1String("xplane 12")) {
        QVERIFY(QDir().mkpath(out + "/Output/real weather"));
        command = QByteArray("CMND\0nimbulator/reload_weather", 30);
    }
    if (keepsNothing) {
        QVERIFY(writeFile(out + "/METAR.rwx", "EOLD 010000Z old\n"));
        w->cb_applyFilter->setChecked(true);
        w->LB_ICAOFilter->clear();
        w->LB_ICAOFilter->addItems({"ZZZZ", "EGLL"});
    }
    load(run == QLatin1String("no reports") ? QByteArray("<html>Service Unavailable</html>\n")
                                            : cycleText());
    if (keepsNothing) {
        // Nothing replaced, and the reason stays readable in both windows.
        const QString said =
            QStringLiteral("ZZZZ and EGLL are not in the file; METAR.rwx was left as it was.");
        QCOMPARE(readFile(out + "/METAR.rwx"), QByteArray("EOLD 010000Z old\n"));
        QVERIFY2(w->tx_lastResult->text().section('\n', 0, 0).endsWith(" UTC: " + said),
                 qPrintable(w->tx_lastResult->text()));
        bool shown = false;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* label = top->findChild<QLabel*>(QStringLiteral("StaticText1"));
                label && top->isVisible())
                shown = shown || label->text() == said;
        QVERIFY(shown);
    }
    if (run == QLatin1String("station minus")) {
        w->LB_rwxStation->setCurrentIndex(w->stationModel->index(0, 0));
        w->BevelButton4_Action();
        QCOMPARE(readFile(out + "/METAR.rwx"),
                 QByteArray("KXYZ 181650Z 00000KT 5SM BR 15/14 A2990\n"));
    }

    // The window sends as it writes: what it sent waits in the socket now.
    const QList<QByteArray> got = datagrams(xplane);
    QCOMPARE(got.size(), sent);
    for (const QByteArray& d : got)
        QCOMPARE(d, command);
}

void TestXPlaneLink::addressDialog_data() {
    QTest::addColumn<QString>("answer"); // "<cancel>" for a cancelled dialog
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("message");
    QTest::newRow("host and port") << " 192.168.1.20:49005 "
                                   << "192.168.1.20:49005"
                                   << "";
    QTest::newRow("host alone") << "simpc"
                                << "simpc:49000"
                                << "";
    QTest::newRow("bad port") << "127.0.0.1:70000"
                              << "10.0.0.9:49001"
                              << "bad X-Plane address";
    QTest::newRow("cancelled") << "<cancel>"
                               << "10.0.0.9:49001"
                               << "";
}

void TestXPlaneLink::addressDialog() {
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    seams::setNextText(QStringLiteral("10.0.0.9:49001"));
    MenuBar1::instance()->XPlaneAddress->trigger();

    if (answer == QLatin1String("<cancel>"))
        seams::setNextText(std::nullopt);
    else
        seams::setNextText(answer);
    MenuBar1::instance()->XPlaneAddress->trigger();
    const QSettings settings(qEnvironmentVariable("XDG_CONFIG_HOME") + "/nimbulator.conf",
                             QSettings::IniFormat);
    QCOMPARE(settings.value("xplane/address").toString(), stored);
    if (message.isEmpty())
        QVERIFY(w->tx_lastResult->text().isEmpty());
    else
        QVERIFY2(w->tx_lastResult->text().startsWith(message),
                 qPrintable(w->tx_lastResult->text()));
}

// The new settings have a file of their own; nimbulator10.pref keeps its
// eight fields byte for byte.
void TestXPlaneLink::settingsBesideThePreferences() {
    const QString prefs = qEnvironmentVariable("XDG_CONFIG_HOME") + "/nimbulator10.pref";
    const QByteArray before = readFile(prefs);
    QCOMPARE(before.count('\xC7'), 7);
    MenuBar1::instance()->XPlaneReload->setChecked(true);
    seams::setNextText(QStringLiteral("127.0.0.1:49002"));
    MenuBar1::instance()->XPlaneAddress->trigger();
    QCOMPARE(readFile(prefs), before);
    const QSettings settings(qEnvironmentVariable("XDG_CONFIG_HOME") + "/nimbulator.conf",
                             QSettings::IniFormat);
    QCOMPARE(settings.value("xplane/reloadWeather").toBool(), true);
    QCOMPARE(settings.value("xplane/address").toString(), QStringLiteral("127.0.0.1:49002"));
    MenuBar1::instance()->XPlaneReload->setChecked(false);
    QCOMPARE(QSettings(qEnvironmentVariable("XDG_CONFIG_HOME") + "/nimbulator.conf",
                       QSettings::IniFormat)
                 .value("xplane/reloadWeather")
                 .toBool(),
             false);
}

// While METAR.rwx still goes to the application's folder, its folder dialog
// opens in the X-Plane 11 installation found, else in the X-Plane 10 one.
void TestXPlaneLink::dialogStartsInXPlane11() {
    const std::string app = globals::currPrefs->appFolder();
    globals::rwxPath = app;
    const QString xp10 = installation("X-Plane 10"), xp11 = installation("X-Plane 11");
    listInstallations(10, {xp10});
    seams::setNextFolder(std::nullopt);
    w->bt_METARpath_Action();
    QCOMPARE(seams::lastStartFolder(), xp10);

    listInstallations(11, {tmp.filePath("gone"), xp11});
    seams::setNextFolder(std::nullopt);
    w->bt_METARpath_Action();
    QCOMPARE(seams::lastStartFolder(), xp11);

    // a folder of the run of its own: the dialog opens there
    seams::setNextFolder(out);
    w->bt_METARpath_Action();
    seams::setNextFolder(std::nullopt);
    w->bt_METARpath_Action();
    QCOMPARE(seams::lastStartFolder(), out);
    globals::rwxPath = out.toStdString();
}

void TestXPlaneLink::xplane12Note_data() {
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("realWeather");
    QTest::addColumn<bool>("plugin");
    QTest::addColumn<QString>("note"); // <F>: the folder; empty: none
    const QString without =
        "X-Plane 12 reads METAR.rwx only through the Nimbulator plugin (X-Plane 12.3 or newer), "
        "which is not installed in <F>: install it with X-Plane > Install X-Plane 12 Plugin...";
    QTest::newRow("listed as 12, no plugin") << true << false << false << without;
    QTest::newRow("holds Output/real weather, no plugin") << false << true << false << without;
    QTest::newRow("with the plugin")
        << true << true << true
        << "X-Plane 12 (12.3 or newer) reads METAR.rwx through the Nimbulator plugin.";
    QTest::newRow("an X-Plane 11") << false << false << false << "";
}

// Choosing an X-Plane 12 folder for METAR.rwx, and every update written
// there, say whether X-Plane reads it: through the plugin, or not until it is
// installed. Nothing is refused.
void TestXPlaneLink::xplane12Note() {
    QFETCH(bool, listed);
    QFETCH(bool, realWeather);
    QFETCH(bool, plugin);
    QFETCH(QString, note);
    const QString folder = installation(QStringLiteral("X-Plane %1").arg(fileNo), realWeather);
    if (listed)
        listInstallations(12, {folder});
    else
        listInstallations(11, {folder});
    if (plugin) {
        QVERIFY(QDir().mkpath(folder + "/Resources/plugins/Nimbulator/lin_x64"));
        QVERIFY(
            writeFile(folder + "/Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl", "plugin"));
    }
    note.replace("<F>", folder);

    seams::setNextFolder(folder);
    w->bt_METARpath_Action();
    if (note.isEmpty())
        QVERIFY(!w->tx_lastResult->text().contains("X-Plane 12"));
    else
        QCOMPARE(w->tx_lastResult->text(), note);

    load(cycleText());
    QVERIFY(w->tx_lastResult->text().contains(" written to " + folder + "/METAR.rwx"));
    if (note.isEmpty())
        QVERIFY(!w->tx_lastResult->text().contains("X-Plane 12"));
    else
        QVERIFY2(w->tx_lastResult->text().contains("\n" + note),
                 qPrintable(w->tx_lastResult->text()));
    QVERIFY(QFile::exists(folder + "/METAR.rwx")); // nothing is refused
}

void TestXPlaneLink::installPlugin_data() {
    QTest::addColumn<QString>("answer"); // the folder chosen: "<12>", "<bare>" or "<cancel>"
    QTest::addColumn<QString>("result");
    QTest::newRow("into the X-Plane 12 folder")
        << "<12>"
        << "The Nimbulator plugin was installed into <12>/Resources/plugins/Nimbulator. X-Plane "
           "12.3 or "
           "newer reads METAR.rwx of <12> through it from its next start.";
    QTest::newRow("a folder that is no X-Plane") << "<bare>"
                                                 << "The plugin was not installed: <bare> has no "
                                                    "Resources/plugins/ folder: it is no X-Plane "
                                                    "installation.";
    QTest::newRow("cancelled") << "<cancel>"
                               << "";
}

// X-Plane > Install X-Plane 12 Plugin...: the folder dialog opens in the
// X-Plane 12 installation that X-Plane's lists name, and the plugin of the
// build is copied into the folder chosen; the line under the list says how
// it went.
void TestXPlaneLink::installPlugin() {
    QFETCH(QString, answer);
    QFETCH(QString, result);
    const QString twelve = installation(QStringLiteral("X-Plane 12 (%1)").arg(fileNo), true);
    QVERIFY(QDir().mkpath(twelve + "/Resources/plugins"));
    const QString bare = tmp.filePath(QStringLiteral("bare%1").arg(fileNo));
    QVERIFY(QDir().mkpath(bare));
    listInstallations(12, {twelve});
    answer.replace("<12>", twelve).replace("<bare>", bare);
    result.replace("<12>", twelve).replace("<bare>", bare);
    seams::setNextFolder(answer == "<cancel>" ? std::nullopt : std::optional<QString>(answer));

    QAction* item = MenuBar1::instance()->XPlaneInstallPlugin;
    QCOMPARE(item->text(), QStringLiteral("&Install X-Plane 12 Plugin..."));
    item->trigger();

    QCOMPARE(seams::lastStartFolder(), twelve);
    QCOMPARE(w->tx_lastResult->text(), result);
    QCOMPARE(QFileInfo(twelve + "/Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl").isFile(),
             answer == twelve);
}

void TestXPlaneLink::removePlugin_data() {
    QTest::addColumn<QString>("answer"); // the folder chosen: "<12>", "<bare>" or "<cancel>"
    QTest::addColumn<QString>("result"); // after "HH:MM UTC: "
    QTest::newRow("from the X-Plane 12 folder")
        << "<12>"
        << "Removed the Nimbulator plugin from <12>:\n  <12>/Resources/plugins/Nimbulator/\n"
           "  <12>/Output/preferences/Nimbulator.prf\n  <12>/Resources/.nimbulator-plugin.lock\n"
           "An X-Plane that runs keeps the plugin until it quits.";
    QTest::newRow("a folder without the plugin")
        << "<bare>"
        << "Nothing to remove: <bare> holds no Nimbulator plugin (Resources/plugins/Nimbulator/), "
           "no plugin settings (Output/preferences/Nimbulator.prf) and no lock of its "
           "installations.";
    QTest::newRow("cancelled") << "<cancel>"
                               << "";
}

// X-Plane > Remove X-Plane 12 Plugin...: the folder dialog opens in the
// X-Plane 12 installation that has the plugin, and the line under the list
// names each path removed, or says that nothing was there.
void TestXPlaneLink::removePlugin() {
    QFETCH(QString, answer);
    QFETCH(QString, result);
    const QString other = installation(QStringLiteral("X-Plane 12 other (%1)").arg(fileNo), true);
    const QString twelve = pluginInstallation(QStringLiteral("X-Plane 12 (%1)").arg(fileNo));
    QVERIFY(QDir().mkpath(twelve + "/Output/preferences"));
    QVERIFY(
        writeFile(twelve + "/Output/preferences/Nimbulator.prf", "Nimbulator plugin settings 1\n"));
    QVERIFY(writeFile(twelve + "/Resources/.nimbulator-plugin.lock", ""));
    const QString bare = tmp.filePath(QStringLiteral("bare%1").arg(fileNo));
    QVERIFY(QDir().mkpath(bare));
    listInstallations(12, {other, twelve});
    answer.replace("<12>", twelve).replace("<bare>", bare);
    result.replace("<12>", twelve).replace("<bare>", bare);
    seams::setNextFolder(answer == "<cancel>" ? std::nullopt : std::optional<QString>(answer));

    QAction* item = MenuBar1::instance()->XPlaneRemovePlugin;
    QCOMPARE(item->text(), QStringLiteral("Re&move X-Plane 12 Plugin..."));
    item->trigger();

    QCOMPARE(seams::lastStartFolder(), twelve);
    QCOMPARE(seams::lastFolderCaption(),
             QStringLiteral("Remove the Nimbulator plugin from X-Plane 12"));
    const QString line = w->tx_lastResult->text();
    if (result.isEmpty()) {
        QCOMPARE(line, QString());
    } else {
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d UTC: ").match(line).hasMatch(),
                 qPrintable(line));
        QCOMPARE(line.mid(11), result);
    }
    QCOMPARE(QFileInfo::exists(twelve + "/Resources/plugins/Nimbulator"), answer != twelve);
    QCOMPARE(QFileInfo::exists(twelve + "/Output/preferences/Nimbulator.prf"), answer != twelve);
}

void TestXPlaneLink::appliedInXPlane12_data() {
    QTest::addColumn<bool>("plugin");
    QTest::addColumn<QString>("before"); // Log.txt when the update is written; "<none>": none
    // What X-Plane writes after it: "<ours>" is the plugin's line about the
    // file written, "<earlier>" about an earlier write within the same
    // second; a leading "=" starts a new log.
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("added"); // to the line that names METAR.rwx; empty: no watch
    const QString applied = QStringLiteral(" \u00B7 X-Plane 12 applied 2 airports at 16:55 UTC");
    const QString notApplied = QStringLiteral(
        " \u00B7 X-Plane 12 has not applied it (is X-Plane 12 running with the Nimbulator "
        "plugin?)");
    const QString running = "0:00:01.000 I/SYS: X-Plane 12 running\n";
    QTest::newRow("the plugin's line comes") << true << running << "<ours>" << applied;
    QTest::newRow("no line in time") << true << running << "0:00:02.000 I/WXR: weather\n"
                                     << notApplied;
    QTest::newRow("only a line about an earlier write within the same second")
        << true << running << "<earlier>" << notApplied;
    QTest::newRow("X-Plane 12 starts after the update") << true << "<none>"
                                                        << "<ours>" << applied;
    QTest::newRow("a new start rewrites a long log")
        << true << running.repeated(2000) << "=0:00:00.000 I/SYS: start\n<ours>" << applied;
    QTest::newRow("no plugin: nothing is watched") << false << running << "<ours>"
                                                   << "";
}

// After an update written into an X-Plane 12 folder, the line under the list
// says what the plugin's line in that installation's Log.txt says, or that
// none came; the test writes the log and waits for the window's signal.
void TestXPlaneLink::appliedInXPlane12() {
    QFETCH(bool, plugin);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, added);
    const QString folder = plugin
                               ? pluginInstallation(QStringLiteral("X-Plane 12 (%1)").arg(fileNo))
                               : installation(QStringLiteral("X-Plane 12 (%1)").arg(fileNo), true);
    listInstallations(12, {folder});
    const QString log = folder + "/Log.txt";
    if (before != QLatin1String("<none>"))
        QVERIFY(writeFile(log, before.toUtf8()));
    seams::setNextFolder(folder);
    w->bt_METARpath_Action();
    w->xplane()->setWatchTiming(std::chrono::milliseconds(400), std::chrono::milliseconds(20));
    QSignalSpy ended(w.get(), &mainWnd::xplaneWatchEnded);

    load(cycleText());
    const QString shown = w->tx_lastResult->text();
    QVERIFY2(shown.section('\n', 0, 0).endsWith(" written to " + folder + "/METAR.rwx"),
             qPrintable(shown));
    QCOMPARE(w->timer_xplaneApplied->isActive(), !added.isEmpty());
    const QString metar = folder + "/METAR.rwx";
    after.replace("<ours>", QString::fromUtf8(appliedLine(metar, 2)))
        .replace("<earlier>", QString::fromUtf8(appliedLine(metar, 2, true)));
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly |
                      (after.startsWith('=') ? QIODevice::Truncate : QIODevice::Append)));
    QVERIFY(file.write(after.mid(after.startsWith('=') ? 1 : 0).toUtf8()) > 0);
    file.close();

    if (!added.isEmpty())
        QVERIFY(ended.wait(10000));
    w->xplane()->setWatchTiming(std::chrono::seconds(60), std::chrono::milliseconds(500));
    QCOMPARE(ended.count(), added.isEmpty() ? 0 : 1);
    // Added to the line that names the file; the notes under it stay.
    QString expected = shown;
    expected.insert(shown.section('\n', 0, 0).size(), added);
    QCOMPARE(w->tx_lastResult->text(), expected);
    QVERIFY(!w->timer_xplaneApplied->isActive());
}

// A newer update, into another X-Plane 12, watches that one's log: the
// first one's line no longer counts.
void TestXPlaneLink::newerUpdateReplacesTheWatch() {
    const QString first = pluginInstallation(QStringLiteral("X-Plane 12 first"));
    const QString second = pluginInstallation(QStringLiteral("X-Plane 12 second"));
    listInstallations(12, {first, second});
    w->xplane()->setWatchTiming(std::chrono::seconds(30), std::chrono::milliseconds(20));
    QSignalSpy ended(w.get(), &mainWnd::xplaneWatchEnded);
    seams::setNextFolder(first);
    w->bt_METARpath_Action();
    load(cycleText());
    seams::setNextFolder(second);
    w->bt_METARpath_Action();
    load(cycleText());

    QVERIFY(writeFile(first + "/Log.txt", appliedLine(first + "/METAR.rwx", 2)));
    QVERIFY(writeFile(second + "/Log.txt", appliedLine(second + "/METAR.rwx", 1)));
    QVERIFY(ended.wait(10000));
    w->xplane()->setWatchTiming(std::chrono::seconds(60), std::chrono::milliseconds(500));
    QCOMPARE(ended.count(), 1);
    const QString line = w->tx_lastResult->text().section('\n', 0, 0);
    QVERIFY2(line.endsWith(second + "/METAR.rwx \u00B7 X-Plane 12 applied 1 airport at 16:55 UTC"),
             qPrintable(line));
    QVERIFY(!w->timer_xplaneApplied->isActive());
}

void TestXPlaneLink::metarStateAfterRun_data() {
    QTest::addColumn<QString>("folder"); // "xp12" (with the plugin), "xp11", "plain"
    QTest::addColumn<bool>("reports");   // the file loaded holds station reports
    // The last lines; <F>: the folder, <12>: the X-Plane 12 with the plugin,
    // <T>: when METAR.rwx was written.
    QTest::addColumn<QStringList>("last");
    QTest::newRow("written into X-Plane 12")
        << "xp12" << true
        << QStringList{"METAR.rwx in X-Plane 12: 2 stations, written <T>, under a minute ago"};
    QTest::newRow("written into X-Plane 11, the plugin in X-Plane 12")
        << "xp11" << true
        << QStringList{"METAR.rwx in X-Plane 11: 2 stations, written <T>, under a minute ago",
                       "The plugin is installed in <12>, but METAR.rwx goes to <F>: X-Plane 12 "
                       "will not see it."};
    QTest::newRow("a text without reports: the file as it was")
        << "plain" << false
        << QStringList{"METAR.rwx in <F>: 3 stations, written 16:43 UTC, 12 min ago"};
}

// After each run, its last lines say what METAR.rwx in the METAR folder
// holds now and when it was written, and whether the X-Plane 12 that has the
// plugin is elsewhere.
void TestXPlaneLink::metarStateAfterRun() {
    QFETCH(QString, folder);
    QFETCH(bool, reports);
    QFETCH(QStringList, last);
    // (no X-Plane is listed for the plain folder)
    const QString twelve = pluginInstallation(QStringLiteral("X-Plane 12 (%1)").arg(fileNo));
    if (folder != QLatin1String("plain"))
        listInstallations(12, {twelve});
    QString metarFolder = out;
    if (folder == QLatin1String("xp12")) {
        metarFolder = twelve;
    } else if (folder == QLatin1String("xp11")) {
        metarFolder = installation(QStringLiteral("X-Plane 11 (%1)").arg(fileNo));
        listInstallations(11, {metarFolder});
    }
    const QString metar = metarFolder + "/METAR.rwx";
    if (!reports) {
        QFile f(metar);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write("EDDF 181640Z 24012KT 9999 Q1012\nKJFK 181635Z 27010KT A3000\n"
                        "LSZH 181620Z 24010KT 9999 Q1013\n") > 0);
        QVERIFY(f.flush());
        QVERIFY(
            f.setFileTime(testClock().addSecs(-12 * 60 - 10), QFileDevice::FileModificationTime));
    } else {
        // a file written now, said against the clock of now
        nimbclock::setSource({});
    }
    seams::setNextFolder(metarFolder);
    w->bt_METARpath_Action();
    load(reports ? cycleText() : QByteArray("<html>Service Unavailable</html>\n"));

    const QString when = QFileInfo(metar).lastModified().toUTC().toString("HH:mm") + " UTC";
    QStringList expected;
    for (const QString& line : last)
        expected << QString(line)
                        .replace("<F>", metarFolder)
                        .replace("<12>", twelve)
                        .replace("<T>", when);
    const QStringList shown = w->tx_lastResult->text().split('\n');
    QVERIFY2(shown.size() > expected.size(), qPrintable(w->tx_lastResult->text()));
    QCOMPARE(shown.mid(shown.size() - expected.size()), expected);
    QVERIFY(shown.first().contains(reports ? " written to " + metar : " holds no station reports"));
}

// What does not fit under the list, with a folder of a long name, can be
// read whole in the line's tool tip; a line that fits has none.
void TestXPlaneLink::longResultInToolTip() {
    const QString deep = tmp.filePath(QString(120, 'a') + "/" + QString(120, 'b') + "/" +
                                      QString(120, 'c') + "/" + QString(120, 'd'));
    for (const QString& folder : {out, deep}) {
        QVERIFY(QDir().mkpath(folder));
        seams::setNextFolder(folder);
        w->bt_METARpath_Action();
        load(cycleText());
        QVERIFY(w->tx_lastResult->text().contains(folder + "/METAR.rwx"));
        QCOMPARE(w->tx_lastResult->toolTip(),
                 folder == deep ? w->tx_lastResult->text() : QString());
    }
}

int main(int argc, char** argv) {
    return runWithOwnFolders<TestXPlaneLink>(argc, argv);
}

#include "tst_xplanelink.moc"
