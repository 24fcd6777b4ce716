// Every way of leaving the main window passes through the goodbye window.
// The goodbye window ends the application when it closes, so each case runs
// in a process of its own (see CMakeLists.txt).
#include "app/menubar1.h"
#include "app/startup.h"
#include "state/clock.h"
#include "state/globals.h"
#include "tests/support/guitestmain.h"
#include "tests/support/testservers.h"
#include "ui/about/goodbyewnd.h"
#include "ui/download/dlwnd.h"
#include "ui/main/mainwnd.h"
#include "ui/main/updatecycle.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QtTest>

class TestQuit : public QObject {
    Q_OBJECT
  private slots:
    void quitPassesGoodbye_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("button") << "button";
        QTest::newRow("menu") << "menu";
        QTest::newRow("closebox") << "closebox";
    }

    void quitPassesGoodbye() {
        QFETCH(QString, way);
        QTemporaryDir config;
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

        std::shared_ptr<mainWnd> w = openMainWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        // Looks while the goodbye window is up, then clicks it away.
        bool goodbyeShown = false;
        bool mainStillOpen = false;
        QTimer::singleShot(200, [&] {
            if (globals::goodbyeWin && globals::goodbyeWin->isVisible()) {
                goodbyeShown = true;
                mainStillOpen = w->isVisible();
                globals::goodbyeWin->close();
            }
        });
        if (way == "button")
            QTest::mouseClick(w->bt_Quit, Qt::LeftButton);
        else if (way == "menu")
            MenuBar1::instance()->FileQuit->trigger();
        else
            QVERIFY(w->close());

        QVERIFY(goodbyeShown);
        QVERIFY(mainStillOpen);
        QVERIFY(!w->isVisible());
        QVERIFY(!globals::goodbyeWin->isVisible());
        QCOMPARE(globals::mainWin, w);
    }

    // Quit chosen while the automatic cycle runs: between two downloads,
    // or with one under way. From then on nothing is downloaded, so nothing
    // is written or sent to X-Plane, while the goodbye window is up.
    void quitStopsCycle_data() {
        QTest::addColumn<bool>("transferring");
        QTest::newRow("armed") << false;
        QTest::newRow("downloading") << true;
    }

    void quitStopsCycle() {
        QFETCH(bool, transferring);
        QTemporaryDir config;
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        testsrv::ScriptedServer server;
        if (transferring)
            server.script("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\nEDDF 011200Z",
                          testsrv::Ending::Hang);
        else
            server.script("HTTP/1.0 200 OK\r\nContent-Length: 34\r\n\r\n"
                          "EDDF 011200Z 27015KT 9999 Q1016\n\n\n",
                          testsrv::Ending::Close);
        qputenv("NIMBULATOR_CYCLE_URL", server.url(QStringLiteral("/cycles/")).toUtf8());
        qputenv("NIMBULATOR_STALL_SECONDS", "30");

        // at 10:00 UTC an update asks for 10Z.TXT and 09Z.TXT
        nimbclock::setSource(
            [] { return QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()); });
        std::shared_ptr<mainWnd> w = openMainWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->cb_AutoUpdate->setChecked(true);
        globals::updateFrequency = 100;
        dlWnd::setCloseDelayMs(0);
        w->bt_Run_Action();
        if (transferring)
            QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 5000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(
                server.requests().size() >= 1 && w->timer_updateCycle->isActive(), 5000);
        QVERIFY(w->cycle()->active());
        const qsizetype asked = server.requests().size();
        const QString before = w->tx_lastResult->text();

        // Looks at once and five periods later, then clicks the goodbye
        // window away.
        bool stoppedAtOnce = false;
        bool lookedLater = false;
        QTimer::singleShot(0, [&] {
            stoppedAtOnce = globals::goodbyeWin && globals::goodbyeWin->isVisible() &&
                            !w->timer_updateCycle->isActive() && !dlWnd::downloading() &&
                            !w->cycle()->active();
        });
        QTimer::singleShot(5 * globals::updateFrequency, [&] {
            lookedLater = true;
            QCOMPARE(server.requests().size(), asked);
            QVERIFY(!dlWnd::downloading());
            QCOMPARE(w->tx_lastResult->text(), before);
            if (globals::goodbyeWin)
                globals::goodbyeWin->close();
        });
        QTest::mouseClick(w->bt_Quit, Qt::LeftButton);

        nimbclock::setSource({});
        QVERIFY(stoppedAtOnce);
        QVERIFY(lookedLater);
        QCOMPARE(server.requests().size(), asked);
    }
};

NIMB_GUI_TEST_MAIN(TestQuit)
#include "tst_quit.moc"
