// The default output folder: the executable's own folder, or the user's data
// folder for an installed program and for a folder that cannot be written.
#include "desktop/identity.h"
#include "state/appfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

enum class Expect { Itself, DataFolder };

// Root writes into any folder, read-only or not: as root the rule is looked
// at in a child process that has taken the id of the ordinary user "nobody".
// Returns the folder chosen, or a null string when the id cannot be taken.
QString chosenByOrdinaryUser(const QString& executableFolder, const QString& dataFolder) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const QByteArray chosen = applicationFolderFor(executableFolder, dataFolder).toUtf8();
        const bool written =
            write(pipeEnds[1], chosen.constData(), std::size_t(chosen.size())) == chosen.size();
        _exit(written ? 0 : 4);
    }
    close(pipeEnds[1]);
    QByteArray chosen;
    char buffer[4096];
    ssize_t n = 0;
    while (child > 0 && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        chosen.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    return QString::fromUtf8(chosen);
}

} // namespace

Q_DECLARE_METATYPE(Expect)

class tst_appfolder : public QObject {
    Q_OBJECT
  private slots:
    void rule_data();
    void rule();
};

void tst_appfolder::rule_data() {
    QTest::addColumn<QString>("layout"); // the folder of the executable, in a fresh folder
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("installed"); // share/applications/<app id>.desktop beside it
    QTest::addColumn<Expect>("expect");
    // "" stands for this test's own folder in the build tree.
    QTest::newRow("build folder") << QString() << false << false << Expect::Itself;
    QTest::newRow("copied by hand into ~/bin") << "home/bin" << false << false << Expect::Itself;
    QTest::newRow("read-only folder") << "opt/nimbulator" << true << false << Expect::DataFolder;
    QTest::newRow("bin of an installed prefix")
        << "prefix/bin" << false << true << Expect::DataFolder;
    QTest::newRow("read-only bin of a system install")
        << "usr/bin" << true << true << Expect::DataFolder;
    QTest::newRow("installed entry, folder not named bin")
        << "prefix/libexec" << false << true << Expect::Itself;
}

void tst_appfolder::rule() {
    QFETCH(QString, layout);
    QFETCH(bool, readOnly);
    QFETCH(bool, installed);
    QFETCH(Expect, expect);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Open to the ordinary user who looks at the read-only cases.
    QVERIFY(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther));
    const QString dataFolder = root.filePath(QStringLiteral("data/Nimbulator"));

    QString folder = QCoreApplication::applicationDirPath();
    if (!layout.isEmpty()) {
        folder = root.filePath(layout);
        QVERIFY(QDir().mkpath(folder));
        if (installed) {
            const QString entries = QDir(folder).filePath(QStringLiteral("../share/applications"));
            QVERIFY(QDir().mkpath(entries));
            QFile entry(QDir(entries).filePath(desktop::appId() + QStringLiteral(".desktop")));
            QVERIFY(entry.open(QIODevice::WriteOnly));
        }
        if (readOnly)
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                      QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
    }
    const QString wanted = expect == Expect::Itself ? folder : dataFolder;

    if (readOnly && geteuid() == 0) {
        const QString chosen = chosenByOrdinaryUser(folder, dataFolder);
        if (chosen.isNull())
            QSKIP("needs an ordinary user: root cannot take the id of one here");
        QCOMPARE(chosen, wanted);
    } else {
        QCOMPARE(applicationFolderFor(folder, dataFolder), wanted);
        // The data folder is made when it is chosen, and only then.
        QCOMPARE(QFileInfo(dataFolder).isDir(), expect == Expect::DataFolder);
    }
    if (readOnly) // for the removal of the fresh folder
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
}

QTEST_GUILESS_MAIN(tst_appfolder)
#include "tst_appfolder.moc"
