// "Load local RWX" on its own, without the window: the file chosen is handed
// on whole, byte for byte, also a file of the kernel's that tells no size;
// a cancelled dialog hands on nothing.
#include "ownfolders.h"
#include "seams/seams.h"
#include "ui/main/loadlocal.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestLocalFile : public QObject {
    Q_OBJECT
  private slots:
    void init();

    void handedOnWhole_data();
    void handedOnWhole();
    void cancelledDialog();
};

void TestLocalFile::init() {
    seams::clear();
}

void TestLocalFile::handedOnWhole_data() {
    QTest::addColumn<QString>("path"); // empty: a file of the test's with `bytes`
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("line ends of both kinds, a NUL byte, no last line end")
        << QString() << QByteArray("2026/12/18 16:50\r\nEDDF 181650Z") + '\0' + " Q1012\nKJFK 1816";
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("a file of the kernel's, which tells no size") << "/proc/version" << QByteArray();
}

void TestLocalFile::handedOnWhole() {
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);
    QTemporaryDir folder;
    if (path.isEmpty()) {
        path = folder.filePath(QStringLiteral("saved.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.size(), 0);
        bytes = f.readAll();
        QVERIFY(!bytes.isEmpty());
    }
    QWidget window;
    LoadLocal local(&window);
    QSignalSpy read(&local, &LoadLocal::read);
    QSignalSpy said(&local, &LoadLocal::said);
    seams::setNextFileName(path);
    local.choose();
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.at(0).at(0).toByteArray(), bytes);
    QCOMPARE(read.at(0).at(1).toString(), QFileInfo(path).fileName());
    QCOMPARE(said.size(), 0);
}

void TestLocalFile::cancelledDialog() {
    QWidget window;
    LoadLocal local(&window);
    QSignalSpy read(&local, &LoadLocal::read);
    QSignalSpy said(&local, &LoadLocal::said);
    seams::setNextFileName(std::nullopt);
    local.choose();
    QCOMPARE(read.size(), 0);
    QCOMPARE(said.size(), 0);
}

int main(int argc, char** argv) {
    return runWithOwnFolders<TestLocalFile>(argc, argv);
}

#include "tst_localfile.moc"
