// The icon the desktop shows for Nimbulator's windows: compiled in at 48, 64
// and 128 pixels, and carried by every window once it is set on the
// application.
#include "app/startup.h"
#include "desktop/identity.h"
#include "state/globals.h"
#include "ui/about/aboutwnd.h"
#include "ui/about/goodbyewnd.h"
#include "ui/download/dlwnd.h"
#include "ui/main/mainwnd.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using WindowMaker = std::function<std::shared_ptr<QWidget>()>;
Q_DECLARE_METATYPE(WindowMaker)

class tst_identity : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void iconSizes();
    void windowsCarryIcon_data();
    void windowsCarryIcon();
    void cleanupTestCase() { globals::reset(); }

  private:
    QTemporaryDir config_;
};

void tst_identity::initTestCase() {
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    QApplication::setWindowIcon(desktop::applicationIcon());
}

// The window system picks the size it shows; each one is the PNG of the
// installed icon of that size, not a scaled neighbour.
void tst_identity::iconSizes() {
    const QIcon icon = desktop::applicationIcon();
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{48, 48}, {64, 64}, {128, 128}}));
    for (const QSize& size : icon.availableSizes()) {
        const QImage image = icon.pixmap(size).toImage();
        QCOMPARE(image.size(), size);
        // Opaque in the middle: a picture, not an empty canvas.
        QCOMPARE(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255);
    }
}

void tst_identity::windowsCarryIcon_data() {
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("main") << WindowMaker([] { return std::shared_ptr<QWidget>(openMainWindow()); });
    QTest::newRow("download") << WindowMaker(
        [] { return std::shared_ptr<QWidget>(makeWindow<dlWnd>()); });
    QTest::newRow("about") << WindowMaker(
        [] { return std::shared_ptr<QWidget>(makeWindow<aboutWnd>()); });
    QTest::newRow("goodbye") << WindowMaker(
        [] { return std::shared_ptr<QWidget>(makeWindow<goodbyeWnd>()); });
}

// The icon a window hands to the window system when it is shown.
void tst_identity::windowsCarryIcon() {
    QFETCH(WindowMaker, make);
    const std::shared_ptr<QWidget> window = make();
    QVERIFY(window->isWindow());
    QCOMPARE(window->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

QTEST_MAIN(tst_identity)
#include "tst_identity.moc"
