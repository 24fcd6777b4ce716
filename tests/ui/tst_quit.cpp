// Every way of leaving the main window passes through the goodbye window.
// The goodbye window ends the application when it closes, so each case runs
// in a process of its own (see CMakeLists.txt).
#include "app/menubar1.h"
#include "app/startup.h"
#include "state/globals.h"
#include "ui/about/goodbyewnd.h"
#include "ui/main/mainwnd.h"

#include <QAction>
#include <QPushButton>
#include <QTemporaryDir>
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
};

QTEST_MAIN(TestQuit)
#include "tst_quit.moc"
