// The plugin in the program and in X-Plane: finding the program's plugin
// folder, installing it into an X-Plane 12 folder (never half of it) and
// removing it again, the installation to use when none is named, and what is
// said and sent for an X-Plane 12 METAR folder.
#include "xplane/plugininstall.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under folder, relative to it, sorted.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// In tmp: a plugin folder Nimbulator/ of `parts` files of 64 KiB beside its
// Nimbulator.xpl, and an X-Plane 12/ with an empty Resources/plugins/. The
// plugin's files, sorted; none when they cannot be written.
QStringList pluginBesideXPlane(const QTemporaryDir& tmp, int parts) {
    const QString source = tmp.filePath("Nimbulator");
    QStringList files;
    for (int i = 0; i < parts; ++i) {
        const QString name = QStringLiteral("lin_x64/part%1.bin").arg(i, 2, 10, QChar('0'));
        if (!writeFile(source + "/" + name, QByteArray(64 * 1024, char('a' + i))))
            return {};
        files << name;
    }
    if (!writeFile(source + "/lin_x64/Nimbulator.xpl", "plugin") ||
        !QDir().mkpath(tmp.filePath("X-Plane 12/Resources/plugins")))
        return {};
    files << "lin_x64/Nimbulator.xpl";
    files.sort();
    return files;
}

const QString kLock = QStringLiteral(".nimbulator-plugin.lock");

// What Resources/ holds beside the lock of installations, which stays.
QStringList resourcesOf(const QString& xplane) {
    QStringList entries = QDir(xplane + "/Resources")
                              .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.removeAll(kLock);
    return entries;
}

bool writeText(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && ok;
}

// In a child process: a tmpfs of `kib` KiB over `folder`, in a mount
// namespace of the child's own (root's, or one of a new user namespace for
// anyone else), so nothing outside sees it and it goes with the child. Then
// `work` runs there; what it returns comes back through a pipe. The text
// begins with "cannot mount" when the file system could not be made.
template <class Work> std::string inSmallFileSystem(const std::string& folder, int kib, Work work) {
    int fds[2];
    if (::pipe(fds) != 0)
        return std::string("cannot mount: no pipe: ") + std::strerror(errno);
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        auto reply = [&](const std::string& text) {
            [[maybe_unused]] const ssize_t n = ::write(fds[1], text.data(), text.size());
            ::_exit(0);
        };
        auto failed = [&](const char* what) {
            reply(std::string("cannot mount: ") + what + ": " + std::strerror(errno));
        };
        if (uid == 0) {
            if (::unshare(CLONE_NEWNS) != 0)
                failed("unshare(CLONE_NEWNS)");
        } else {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                failed("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
            if (!writeText("/proc/self/setgroups", "deny") ||
                !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                failed("the user namespace's maps");
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failed("making / private");
        const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            failed("tmpfs");
        reply(work());
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return std::string("cannot mount: no child: ") + std::strerror(errno);
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, std::size_t(n));
        else if (errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}

} // namespace

class TestPlugin : public QObject {
    Q_OBJECT
  private slots:
    void install_data();
    void install();
    void installsAtOnce();
    void fullFileSystem();
    void uninstall_data();
    void uninstall();
    void uninstallReadOnly();
    void uninstallWhileInstalling();
    void findPluginFolder();
    void onlyXPlane12_data();
    void onlyXPlane12();
    void xplane12Note_data();
    void xplane12Note();
};

void TestPlugin::install_data() {
    QTest::addColumn<QString>("before"); // what the X-Plane folder holds
    QTest::addColumn<QString>("error");  // empty: installed
    QTest::newRow("first installation") << "plugins"
                                        << "";
    QTest::newRow("over an older copy") << "older"
                                        << "";
    QTest::newRow("after an installation that crashed") << "leftover"
                                                        << "";
    QTest::newRow("no Resources/plugins/")
        << "none"
        << "has no Resources/plugins/ folder: it is no X-Plane installation";
    QTest::newRow("a file in its place") << "file"
                                         << "is there but is no folder; it was left as it was";
    QTest::newRow("a symbolic link in its place") << "link"
                                                  << "is a symbolic link; it was left as it was";
    QTest::newRow("the program has no plugin") << "noSource"
                                               << "the plugin is not in ";
}

// The plugin folder arrives whole, replaces an older copy whole, and leaves
// nothing of its own behind in Resources/; a folder that is no X-Plane gets
// nothing.
void TestPlugin::install() {
    QFETCH(QString, before);
    QFETCH(QString, error);
    QTemporaryDir tmp;
    const QString source = tmp.filePath("build/xplane-plugin/Nimbulator");
    if (before != "noSource") {
        QVERIFY(writeFile(source + "/lin_x64/Nimbulator.xpl", "new plugin"));
        QVERIFY(writeFile(source + "/README.txt", "new readme"));
    }
    const QString xp = tmp.filePath("X-Plane 12");
    const QString target = xp + "/Resources/plugins/Nimbulator";
    QVERIFY(QDir().mkpath(xp + "/Output"));
    if (before != "none")
        QVERIFY(QDir().mkpath(xp + "/Resources/plugins/Other"));
    if (before == "older") {
        QVERIFY(writeFile(target + "/lin_x64/Nimbulator.xpl", "old plugin"));
        QVERIFY(writeFile(target + "/lin_x64/stale.txt", "from an older version"));
    } else if (before == "leftover") {
        // one of an older version, one whose process has ended (no process
        // is 0x7fffffff), one of this process
        const QString ours = QString::number(QCoreApplication::applicationPid()) + "-Xy34Zw";
        for (const QString& name : {QString("Ab12Cd"), QString("2147483647-Ab12Cd"), ours})
            QVERIFY(writeFile(
                xp + "/Resources/.nimbulator-plugin-" + name + "/lin_x64/Nimbulator.xpl", "half"));
    } else if (before == "file") {
        QVERIFY(writeFile(target, "a file"));
    } else if (before == "link") {
        QVERIFY(QFile::link(xp + "/Resources/plugins/Other", target));
    }
    const QStringList resourcesBefore = resourcesOf(xp);

    const nimb::xplane::PluginInstall done =
        nimb::xplane::installPlugin(source.toStdString(), xp.toStdString());

    if (error.isEmpty()) {
        QVERIFY2(done.ok(), done.error.c_str());
        QCOMPARE(QString::fromStdString(done.folder), target);
        QCOMPARE(filesUnder(target), (QStringList{"README.txt", "lin_x64/Nimbulator.xpl"}));
        QCOMPARE(readFile(target + "/lin_x64/Nimbulator.xpl"), QByteArray("new plugin"));
        QVERIFY(nimb::xplane::hasPlugin(xp.toStdString()));
        QCOMPARE(QDir(xp + "/Resources/plugins")
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"Nimbulator", "Other"}));
        QCOMPARE(resourcesOf(xp), QStringList{"plugins"});
        QVERIFY(QFileInfo(xp + "/Resources/" + kLock).isFile());
        QVERIFY(QFileInfo(target).permissions() & QFileDevice::ReadOther);
    } else {
        QVERIFY(!done.ok());
        QVERIFY2(QString::fromStdString(done.error).contains(error), done.error.c_str());
        QCOMPARE(resourcesOf(xp), resourcesBefore);
        if (before == "file")
            QCOMPARE(readFile(target), QByteArray("a file"));
    }
}

// Installations into one X-Plane at the same time, as two windows or a
// window and the console may start them: each waits for the one before and
// succeeds, none removes what another is still copying, and the plugin
// installed is always whole.
void TestPlugin::installsAtOnce() {
    QTemporaryDir tmp;
    const QStringList files = pluginBesideXPlane(tmp, 24);
    QVERIFY(!files.isEmpty());
    const QString source = tmp.filePath("Nimbulator");
    const QString xp = tmp.filePath("X-Plane 12");

    constexpr int kRounds = 25;
    constexpr int kAtOnce = 4;
    std::vector<std::string> errors;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> ready{0};
        std::vector<std::string> results(kAtOnce);
        std::vector<std::thread> installs;
        for (int i = 0; i < kAtOnce; ++i)
            installs.emplace_back([&, i] {
                ++ready;
                while (ready.load() < kAtOnce) {
                }
                results[std::size_t(i)] =
                    nimb::xplane::installPlugin(source.toStdString(), xp.toStdString()).error;
            });
        for (std::thread& t : installs)
            t.join();
        for (const std::string& e : results)
            if (!e.empty())
                errors.push_back(e);
        QVERIFY2(errors.empty(), errors.empty() ? "" : errors.front().c_str());
        QCOMPARE(filesUnder(xp + "/Resources/plugins/Nimbulator"), files);
        QCOMPARE(resourcesOf(xp), QStringList{"plugins"});
    }
}

// A disk that fills during the copy: the system's reason, nothing left in
// Resources/, the older copy in place. The file system is a small tmpfs the
// test mounts; the suite runs as root in CI, and anyone else gets a user
// namespace of their own to mount it in.
void TestPlugin::fullFileSystem() {
    QTemporaryDir tmp;
    const QString source = tmp.filePath("Nimbulator");
    QVERIFY(writeFile(source + "/README.txt", "readme"));
    QVERIFY(writeFile(source + "/lin_x64/Nimbulator.xpl", QByteArray(1024 * 1024, 'p')));
    const QString xp = tmp.filePath("X-Plane 12");
    QVERIFY(QDir().mkpath(xp));

    const std::string said = inSmallFileSystem(xp.toStdString(), 256, [&]() -> std::string {
        const QString target = xp + "/Resources/plugins/Nimbulator";
        if (!writeFile(target + "/lin_x64/Nimbulator.xpl", "old plugin"))
            return "cannot write the older copy";
        const nimb::xplane::PluginInstall done =
            nimb::xplane::installPlugin(source.toStdString(), xp.toStdString());
        if (done.ok())
            return "installed";
        // The error, then what Resources/ holds and what the older copy says.
        return done.error + "\n" + resourcesOf(xp).join(',').toStdString() + "\n" +
               readFile(target + "/lin_x64/Nimbulator.xpl").toStdString();
    });
    QVERIFY2(said.rfind("cannot mount", 0) != 0, said.c_str());
    const QStringList lines = QString::fromStdString(said).split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], "cannot copy the plugin into " + xp + "/Resources: No space left on device");
    QCOMPARE(lines[1], QStringLiteral("plugins"));
    QCOMPARE(lines[2], QStringLiteral("old plugin"));
}

void TestPlugin::uninstall_data() {
    QTest::addColumn<QString>("before");      // what the X-Plane folder holds
    QTest::addColumn<QStringList>("removed"); // under the X-Plane folder
    QTest::addColumn<QString>("error");
    const QStringList all{"Resources/plugins/Nimbulator/", "Output/preferences/Nimbulator.prf",
                          "Resources/.nimbulator-plugin.lock"};
    QTest::newRow("installed, with its settings") << "installed" << all << "";
    QTest::newRow("installed, no settings")
        << "no settings"
        << QStringList{"Resources/plugins/Nimbulator/", "Resources/.nimbulator-plugin.lock"} << "";
    QTest::newRow("only the settings left")
        << "settings" << QStringList{"Output/preferences/Nimbulator.prf"} << "";
    QTest::newRow("not installed") << "none" << QStringList{} << "";
    QTest::newRow("a file in its place")
        << "file" << QStringList{} << "is not the plugin's folder; it was left as it was";
    QTest::newRow("after an installation that crashed") << "leftover" << all << "";
}

// The plugin folder, its settings and its lock go, each named, and nothing
// else of the X-Plane folder; with nothing of the plugin's there, nothing is
// made either (no lock).
void TestPlugin::uninstall() {
    QFETCH(QString, before);
    QFETCH(QStringList, removed);
    QFETCH(QString, error);
    QTemporaryDir tmp;
    const QString source = tmp.filePath("Nimbulator");
    QVERIFY(writeFile(source + "/lin_x64/Nimbulator.xpl", "plugin"));
    const QString xp = tmp.filePath("X-Plane 12");
    QVERIFY(QDir().mkpath(xp + "/Resources/plugins/Other"));
    QVERIFY(writeFile(xp + "/Output/preferences/X-Plane.prf", "X-Plane's own"));
    if (before == "installed" || before == "no settings" || before == "leftover")
        QVERIFY(nimb::xplane::installPlugin(source.toStdString(), xp.toStdString()).ok());
    if (before == "installed" || before == "settings" || before == "leftover")
        QVERIFY(
            writeFile(xp + "/Output/preferences/Nimbulator.prf", "Nimbulator plugin settings 1\n"));
    if (before == "file")
        QVERIFY(writeFile(xp + "/Resources/plugins/Nimbulator", "a file"));
    if (before == "leftover")
        QVERIFY(writeFile(
            xp + "/Resources/.nimbulator-plugin-2147483647-Ab12Cd/lin_x64/Nimbulator.xpl", "half"));

    const nimb::xplane::PluginRemoval done = nimb::xplane::uninstallPlugin(xp.toStdString());

    QStringList said;
    for (const std::string& path : done.removed)
        said << QDir(xp).relativeFilePath(QString::fromStdString(path)) +
                    (path.back() == '/' ? "/" : "");
    QCOMPARE(said, removed);
    QVERIFY2(QString::fromStdString(done.error).contains(error), done.error.c_str());
    QCOMPARE(done.ok(), error.isEmpty());
    QStringList resources{"plugins"};
    if (before == "file")
        resources.prepend(kLock);
    QCOMPARE(
        QDir(xp + "/Resources").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        resources);
    QCOMPARE(QDir(xp + "/Resources/plugins").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             before == "file" ? (QStringList{"Nimbulator", "Other"}) : QStringList{"Other"});
    QCOMPARE(QDir(xp + "/Output/preferences").entryList(QDir::Files), QStringList{"X-Plane.prf"});
    const std::vector<std::string> lines = nimb::xplane::removalLines(done);
    QVERIFY(!lines.empty());
    if (removed.isEmpty() && error.isEmpty())
        QVERIFY(lines.front().rfind("Nothing to remove: " + xp.toStdString(), 0) == 0);
    else if (!removed.isEmpty())
        QCOMPARE(lines.front(), "Removed the Nimbulator plugin from " + xp.toStdString() + ":");
}

// A read-only X-Plane folder: the system's reason, and the plugin as it was.
void TestPlugin::uninstallReadOnly() {
    QTemporaryDir tmp;
    const QString source = tmp.filePath("Nimbulator");
    QVERIFY(writeFile(source + "/lin_x64/Nimbulator.xpl", "plugin"));
    const QString xp = tmp.filePath("X-Plane 12");
    QVERIFY(QDir().mkpath(xp));
    const std::string said = inSmallFileSystem(xp.toStdString(), 256, [&]() -> std::string {
        if (!QDir().mkpath(xp + "/Resources/plugins") ||
            !nimb::xplane::installPlugin(source.toStdString(), xp.toStdString()).ok())
            return "cannot install";
        if (::mount(nullptr, xp.toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                    nullptr) != 0)
            return std::string("cannot mount: read-only: ") + std::strerror(errno);
        const nimb::xplane::PluginRemoval done = nimb::xplane::uninstallPlugin(xp.toStdString());
        return done.error + "\n" + std::to_string(done.removed.size()) + "\n" +
               filesUnder(xp + "/Resources").join(',').toStdString();
    });
    QVERIFY2(said.rfind("cannot mount", 0) != 0, said.c_str());
    const QStringList lines = QString::fromStdString(said).split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0],
             "cannot remove " + xp + "/Resources/plugins/Nimbulator: Read-only file system");
    QCOMPARE(lines[1], QStringLiteral("0"));
    QCOMPARE(lines[2], ".nimbulator-plugin.lock,plugins/Nimbulator/lin_x64/Nimbulator.xpl");
}

// An installation and a removal at the same time, as the window and the
// console may start them: one runs after the other, so the X-Plane folder
// ends with the whole plugin (and its lock) or with nothing of it, never
// with half a plugin or a temporary folder.
void TestPlugin::uninstallWhileInstalling() {
    QTemporaryDir tmp;
    const QStringList files = pluginBesideXPlane(tmp, 16);
    QVERIFY(!files.isEmpty());
    const QString source = tmp.filePath("Nimbulator");
    const QString xp = tmp.filePath("X-Plane 12");
    QVERIFY(nimb::xplane::installPlugin(source.toStdString(), xp.toStdString()).ok());

    int installedLast = 0;
    int removedLast = 0;
    for (int round = 0; round < 40; ++round) {
        std::atomic<int> ready{0};
        std::string installError, removalError;
        auto together = [&] {
            ++ready;
            while (ready.load() < 2) {
            }
        };
        std::thread install([&] {
            together();
            installError =
                nimb::xplane::installPlugin(source.toStdString(), xp.toStdString()).error;
        });
        std::thread removal([&] {
            together();
            removalError = nimb::xplane::uninstallPlugin(xp.toStdString()).error;
        });
        install.join();
        removal.join();
        QVERIFY2(installError.empty(), installError.c_str());
        QVERIFY2(removalError.empty(), removalError.c_str());
        const QStringList resources =
            QDir(xp + "/Resources")
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (QFileInfo::exists(xp + "/Resources/plugins/Nimbulator")) {
            ++installedLast;
            QCOMPARE(filesUnder(xp + "/Resources/plugins/Nimbulator"), files);
            QCOMPARE(resources, (QStringList{kLock, "plugins"}));
        } else {
            ++removedLast;
            QCOMPARE(resources, QStringList{"plugins"});
        }
    }
    qInfo("installed last %d times, removed last %d times", installedLast, removedLast);
}

void TestPlugin::findPluginFolder() {
    QTemporaryDir tmp;
    QVERIFY(!nimb::xplane::findPluginFolder(tmp.path().toStdString()));
    // The build tree: the plugin folder beside the executable.
    QVERIFY(writeFile(tmp.filePath("xplane-plugin/Nimbulator/lin_x64/Nimbulator.xpl"), "plugin"));
    const auto found = nimb::xplane::findPluginFolder(tmp.path().toStdString());
    QVERIFY(found);
    QCOMPARE(QString::fromStdString(*found), tmp.filePath("xplane-plugin/Nimbulator"));
}

void TestPlugin::onlyXPlane12_data() {
    QTest::addColumn<QStringList>("twelve");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("error");
    QTest::newRow("one") << QStringList{"/xp/12"} << "/xp/12"
                         << "";
    QTest::newRow("none") << QStringList{} << ""
                          << "No X-Plane 12 installation found; looked in ";
    QTest::newRow("two")
        << QStringList{"/xp/a", "/xp/b"} << ""
        << "X-Plane's lists name 2 X-Plane 12 installations (/xp/a, /xp/b). Name one: "
           "--install-xplane-plugin=FOLDER";
    QTest::newRow("none, to remove from")
        << QStringList{} << ""
        << "No X-Plane 12 installation found; looked in <searched>. Name the X-Plane 12 folder: "
           "--uninstall-xplane-plugin=FOLDER";
}

void TestPlugin::onlyXPlane12() {
    QFETCH(QStringList, twelve);
    QFETCH(QString, chosen);
    QFETCH(QString, error);
    nimb::xplane::InstallationSearch search;
    search.installations.push_back({11, "/xp/11"});
    for (const QString& f : twelve)
        search.installations.push_back({12, f.toStdString()});
    const bool removal = QString(QTest::currentDataTag()).endsWith("to remove from");
    const nimb::xplane::PluginTarget t =
        removal ? nimb::xplane::onlyXPlane12(search, "--uninstall-xplane-plugin")
                : nimb::xplane::onlyXPlane12(search);
    QCOMPARE(t.folder ? QString::fromStdString(*t.folder) : QString(), chosen);
    error.replace("<searched>", QString::fromStdString(search.searched()));
    QVERIFY2(QString::fromStdString(t.error).startsWith(error), t.error.c_str());
    QCOMPARE(t.error.empty(), error.isEmpty());
}

void TestPlugin::xplane12Note_data() {
    QTest::addColumn<QString>("folder"); // under the X-Plane 12 folder <T>
    QTest::addColumn<bool>("plugin");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("command");
    const QString reload = "nimbulator/reload_weather";
    QTest::newRow("the root, with the plugin")
        << "<T>" << true
        << "X-Plane 12 (12.3 or newer) reads METAR.rwx through the Nimbulator plugin." << reload;
    QTest::newRow("the root, without it")
        << "<T>" << false
        << "X-Plane 12 reads METAR.rwx only through the Nimbulator plugin (X-Plane 12.3 or newer), "
           "which is not "
           "installed in <T>: install it with the menu."
        << reload;
    QTest::newRow("its real weather folder")
        << "<T>/Output/real weather" << true
        << "X-Plane 12 reads METAR.rwx only from its own folder <T>, through the Nimbulator plugin "
           "(X-Plane 12.3 "
           "or newer): choose that folder for METAR.rwx."
        << reload;
    QTest::newRow("an X-Plane 11") << "<11>" << false << ""
                                   << "sim/operation/load_real_weather";
}

void TestPlugin::xplane12Note() {
    QFETCH(QString, folder);
    QFETCH(bool, plugin);
    QFETCH(QString, note);
    QFETCH(QString, command);
    QTemporaryDir tmp;
    const QString root = tmp.filePath("X-Plane 12");
    const QString eleven = tmp.filePath("X-Plane 11");
    QVERIFY(QDir().mkpath(root + "/Output/real weather") &&
            QDir().mkpath(root + "/Resources/plugins"));
    QVERIFY(QDir().mkpath(eleven + "/Resources"));
    if (plugin)
        QVERIFY(writeFile(root + "/Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl", "plugin"));
    const std::vector<nimb::xplane::Installation> listed{{11, eleven.toStdString()},
                                                         {12, root.toStdString()}};
    const std::string asked =
        QString(folder).replace("<T>", root).replace("<11>", eleven).toStdString();

    const nimb::xplane::XPlane12Note said = nimb::xplane::xplane12Note(asked, listed, "the menu");
    QCOMPARE(QString::fromStdString(said.text), QString(note).replace("<T>", root));
    QCOMPARE(said.fine, plugin && folder == "<T>");
    QCOMPARE(QString::fromLatin1(nimb::xplane::reloadCommandFor(asked, listed)), command);
}

QTEST_GUILESS_MAIN(TestPlugin)
#include "tst_plugininstall.moc"
