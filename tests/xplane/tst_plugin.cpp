// The plugin in the program and in X-Plane: finding the program's plugin
// folder, installing it into an X-Plane 12 folder (never half of it), the
// installation to use when none is named, and what is said and sent for an
// X-Plane 12 METAR folder.
#include "xplane/plugin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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

} // namespace

class TestPlugin : public QObject {
    Q_OBJECT
  private slots:
    void install_data();
    void install();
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
        QVERIFY(
            writeFile(xp + "/Resources/.nimbulator-plugin-Ab12Cd/lin_x64/Nimbulator.xpl", "half"));
    } else if (before == "file") {
        QVERIFY(writeFile(target, "a file"));
    } else if (before == "link") {
        QVERIFY(QFile::link(xp + "/Resources/plugins/Other", target));
    }
    const QStringList resourcesBefore =
        QDir(xp + "/Resources").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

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
        QCOMPARE(QDir(xp + "/Resources")
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"plugins"});
        QVERIFY(QFileInfo(target).permissions() & QFileDevice::ReadOther);
    } else {
        QVERIFY(!done.ok());
        QVERIFY2(QString::fromStdString(done.error).contains(error), done.error.c_str());
        QCOMPARE(QDir(xp + "/Resources")
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 resourcesBefore);
        if (before == "file")
            QCOMPARE(readFile(target), QByteArray("a file"));
    }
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
}

void TestPlugin::onlyXPlane12() {
    QFETCH(QStringList, twelve);
    QFETCH(QString, chosen);
    QFETCH(QString, error);
    nimb::xplane::InstallationSearch search;
    search.installations.push_back({11, "/xp/11"});
    for (const QString& f : twelve)
        search.installations.push_back({12, f.toStdString()});
    const nimb::xplane::PluginTarget t = nimb::xplane::onlyXPlane12(search);
    QCOMPARE(t.folder ? QString::fromStdString(*t.folder) : QString(), chosen);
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
#include "tst_plugin.moc"
