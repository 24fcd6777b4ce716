// The main() of a window test. On Qt's offscreen platform every window shown
// brings the notices "This plugin does not support propagateSizeHints()" and
// "This plugin does not support raise()": the platform has no window system
// to pass them on to, and they say nothing about the program. Only these two
// are dropped; every other message reaches the test log unchanged, so that a
// real warning shows and QTest::ignoreMessage and failOnWarning still see it.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QStringView>
#include <QTest>

namespace guitest {

// The test log's own handler, which every message but the notices goes to.
inline QtMessageHandler testLog = nullptr;

inline bool isOffscreenNotice(QtMsgType type, const QString& message) {
    return type == QtWarningMsg &&
           (message == QStringView(u"This plugin does not support propagateSizeHints()") ||
            message == QStringView(u"This plugin does not support raise()"));
}

inline void dropOffscreenNotices(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message) {
    if (!isOffscreenNotice(type, message))
        testLog(type, context, message);
}

// Runs the test as QTest::qExec does. The test log installs its handler when
// it starts (in qInit); the filter goes in front of it for the test functions
// and comes out again before the log ends. On any platform but offscreen, or
// without a log of the test's own, the messages go on as they are.
inline int exec(QObject* test, int argc, char** argv) {
    QTest::qInit(test, argc, argv);
    if (QGuiApplication::platformName() == QStringView(u"offscreen")) {
        testLog = qInstallMessageHandler(dropOffscreenNotices);
        if (!testLog)
            qInstallMessageHandler(nullptr);
    }
    const int rc = QTest::qRun();
    if (testLog)
        qInstallMessageHandler(testLog);
    QTest::qCleanup();
    return rc;
}

} // namespace guitest

// QTEST_MAIN for a window test: the same application, with the notices of
// the offscreen platform dropped.
#define NIMB_GUI_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char** argv) {                                                              \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        return guitest::exec(&tc, argc, argv);                                                     \
    }
