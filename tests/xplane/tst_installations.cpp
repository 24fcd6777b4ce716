// X-Plane's installation lists, over real temporary folders. "<T>" in the
// tables stands for the test's temporary folder.
#include "xplane/xplane.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <string>
#include <vector>

using nimb::xplane::Installation;
using nimb::xplane::Platform;

Q_DECLARE_METATYPE(Platform)

namespace {

// One temporary folder holding the list folder "lists" and the installations.
struct Lab {
    QTemporaryDir tmp;
    QString root = tmp.path();
    QString lists = root + "/lists";

    Lab() { QDir().mkpath(lists); }

    QString expand(QString text) const { return text.replace("<T>", root); }
    QByteArray expand(const QByteArray& text) const {
        return QByteArray(text).replace("<T>", root.toUtf8());
    }
    std::string listFolder() const { return lists.toStdString(); }

    // Each entry a folder under <T>; with Resources/ when asked.
    void makeFolders(const QStringList& folders, bool withResources) const {
        for (const auto& f : folders) {
            QVERIFY(QDir().mkpath(root + "/" + f + (withResources ? "/Resources" : "")));
        }
    }
    // Each entry "name>target": a symbolic link <T>/name to <T>/target.
    void makeLinks(const QStringList& links) const {
        for (const auto& l : links) {
            const QStringList ends = l.split('>');
            QVERIFY(QFile::link(root + "/" + ends[1], root + "/" + ends[0]));
        }
    }
    void makeFiles(const QStringList& files) const {
        for (const auto& f : files) {
            QFile file(root + "/" + f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    // A null content writes no list; "<dir>" puts a folder where the list goes.
    void writeList(int version, const QByteArray& content) const {
        if (content.isNull()) {
            return;
        }
        const QString path = lists + "/x-plane_install_" + QString::number(version) + ".txt";
        if (content == "<dir>") {
            QVERIFY(QDir().mkpath(path));
            return;
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray bytes = expand(content);
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // "11 <T>/a" for each installation, the temporary folder written back as <T>.
    QStringList describe(const std::vector<Installation>& installations) const {
        QStringList out;
        for (const auto& i : installations) {
            out << QString::number(i.version) + " " +
                       QString::fromStdString(i.folder).replace(root, "<T>");
        }
        return out;
    }
};

// The null QByteArray: no list file at all.
const QByteArray kNoList;

// A null value unsets the variable.
void setVariable(const char* name, const QByteArray& value) {
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, value);
    }
}

} // namespace

class TestInstallations : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void lists_data();
    void lists();
    void oversizedList_data();
    void oversizedList();
    void searchedText_data();
    void searchedText();
    void unknownListFolder();
    void defaultListFolder_data();
    void defaultListFolder();
    void ownHome();
    void xplane12Folder_data();
    void xplane12Folder();
    void dialogStartFolder_data();
    void dialogStartFolder();

  private:
    QByteArray savedHome_;
    QByteArray savedLocalAppData_;
    QString savedCurrent_;
};

void TestInstallations::init() {
    savedHome_ = qgetenv("HOME");
    savedLocalAppData_ = qgetenv("LOCALAPPDATA");
    savedCurrent_ = QDir::currentPath();
}

void TestInstallations::cleanup() {
    setVariable("HOME", savedHome_);
    setVariable("LOCALAPPDATA", savedLocalAppData_);
    QDir::setCurrent(savedCurrent_);
}

void TestInstallations::lists_data() {
    QTest::addColumn<QByteArray>("list10");
    QTest::addColumn<QByteArray>("list11");
    QTest::addColumn<QByteArray>("list12");
    QTest::addColumn<QStringList>("installs"); // folders with Resources/
    QTest::addColumn<QStringList>("bare");     // folders without
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");

    const QStringList none;
    QTest::newRow("one of each version, in version order")
        << QByteArray("<T>/c\n") << QByteArray("<T>/b\n") << QByteArray("<T>/a\n")
        << QStringList{"a", "b", "c"} << none << none << none
        << QStringList{"10 <T>/c", "11 <T>/b", "12 <T>/a"};
    QTest::newRow("file order kept")
        << kNoList << QByteArray("<T>/b\n<T>/a\n") << kNoList << QStringList{"a", "b"} << none
        << none << none << QStringList{"11 <T>/b", "11 <T>/a"};
    QTest::newRow("CR LF line ends")
        << kNoList << QByteArray("<T>/a\r\n<T>/b\r\n") << kNoList << QStringList{"a", "b"} << none
        << none << none << QStringList{"11 <T>/a", "11 <T>/b"};
    QTest::newRow("trailing slashes")
        << QByteArray("<T>/a/\n<T>/b//\r\n") << kNoList << kNoList << QStringList{"a", "b"} << none
        << none << none << QStringList{"10 <T>/a", "10 <T>/b"};
    QTest::newRow("blanks around lines, empty and blank lines")
        << kNoList << kNoList << QByteArray("\n  <T>/a  \n\t\n\r\n \r\n<T>/b\t\r\n\n")
        << QStringList{"a", "b"} << none << none << none << QStringList{"12 <T>/a", "12 <T>/b"};
    QTest::newRow("blanks inside a folder name kept")
        << kNoList << QByteArray(" <T>/X-Plane 11 \r\n") << kNoList << QStringList{"X-Plane 11"}
        << none << none << none << QStringList{"11 <T>/X-Plane 11"};
    QTest::newRow("last line without line end")
        << kNoList << QByteArray("<T>/a\n<T>/b") << kNoList << QStringList{"a", "b"} << none << none
        << none << QStringList{"11 <T>/a", "11 <T>/b"};
    QTest::newRow("repeats in one list")
        << kNoList << QByteArray("<T>/a\n<T>/a/\n <T>/a\r\n<T>/b\n<T>/a\n") << kNoList
        << QStringList{"a", "b"} << none << none << none << QStringList{"11 <T>/a", "11 <T>/b"};
    QTest::newRow("repeat through a symbolic link, first spelling kept")
        << kNoList << QByteArray("<T>/la\n<T>/a\n") << kNoList << QStringList{"a"} << none
        << QStringList{"la>a"} << none << QStringList{"11 <T>/la"};
    QTest::newRow("same folder in two lists, once per version")
        << kNoList << QByteArray("<T>/a\n") << QByteArray("<T>/a/\n") << QStringList{"a"} << none
        << none << none << QStringList{"11 <T>/a", "12 <T>/a"};
    QTest::newRow("folders that no longer exist")
        << QByteArray("<T>/gone\n") << QByteArray("<T>/gone\n<T>/a\n<T>/also gone\n") << kNoList
        << QStringList{"a"} << none << none << none << QStringList{"11 <T>/a"};
    QTest::newRow("folders without Resources")
        << kNoList << QByteArray("<T>/plain\n<T>/a\n<T>/fileres\n") << kNoList << QStringList{"a"}
        << QStringList{"plain", "fileres"} << none << QStringList{"fileres/Resources"}
        << QStringList{"11 <T>/a"};
    QTest::newRow("a file where the folder should be")
        << kNoList << QByteArray("<T>/afile\n<T>/a\n") << kNoList << QStringList{"a"} << none
        << none << QStringList{"afile"} << QStringList{"11 <T>/a"};
    // The working folder is <T> here, so a relative line would find "a".
    QTest::newRow("relative lines")
        << kNoList << QByteArray("a\n./a\n~/a\n<T>/b\n") << kNoList << QStringList{"a", "b"} << none
        << none << none << QStringList{"11 <T>/b"};
    // Cut at the zero byte, the first line would name <T>/a.
    QTest::newRow("zero byte in a line")
        << kNoList << QByteArray("<T>/a").append('\0').append("junk\n<T>/b\n") << kNoList
        << QStringList{"a", "b"} << none << none << none << QStringList{"11 <T>/b"};
    QTest::newRow("a folder where a list should be")
        << kNoList << QByteArray("<dir>") << QByteArray("<T>/a\n") << QStringList{"a"} << none
        << none << none << QStringList{"12 <T>/a"};
    QTest::newRow("empty lists") << QByteArray("") << QByteArray("\r\n") << QByteArray("  \n\n")
                                 << QStringList{"a"} << none << none << none << QStringList{};
    QTest::newRow("no lists") << kNoList << kNoList << kNoList << QStringList{"a"} << none << none
                              << none << QStringList{};
}

void TestInstallations::lists() {
    QFETCH(QByteArray, list10);
    QFETCH(QByteArray, list11);
    QFETCH(QByteArray, list12);
    QFETCH(QStringList, installs);
    QFETCH(QStringList, bare);
    QFETCH(QStringList, links);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);

    Lab lab;
    lab.makeFolders(installs, true);
    lab.makeFolders(bare, false);
    lab.makeLinks(links);
    lab.makeFiles(files);
    lab.writeList(10, list10);
    lab.writeList(11, list11);
    lab.writeList(12, list12);
    QVERIFY(QDir::setCurrent(lab.root));

    const auto search = nimb::xplane::findInstallations(lab.listFolder());
    QCOMPARE(lab.describe(search.installations), expected);
}

// Only the first MiB of a list is read: a line that crosses that limit is
// dropped whole rather than read as a shorter folder name, one that ends
// right at the limit is kept, and nothing after the limit is read.
void TestInstallations::oversizedList_data() {
    QTest::addColumn<int>("beyond"); // bytes of the line "<T>/ab\n" past the limit
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("line across the limit") << 2 << QStringList{};
    QTest::newRow("line ending at the limit") << 0 << QStringList{"11 <T>/ab"};
}

void TestInstallations::oversizedList() {
    QFETCH(int, beyond);
    QFETCH(QStringList, expected);
    Lab lab;
    lab.makeFolders({"a", "ab"}, true);
    const QByteArray line = lab.expand(QByteArray("<T>/ab\n"));
    const int limit = 1 << 20;
    const int start = limit - (int(line.size()) - beyond);
    QByteArray content(start - 1, 'x'); // one long relative line
    content += '\n';
    content += line;
    content += lab.expand(QByteArray("<T>/a\n")); // past the limit
    QCOMPARE(content.indexOf(line), start);
    lab.writeList(11, content);

    const auto search = nimb::xplane::findInstallations(lab.listFolder());
    QCOMPARE(lab.describe(search.installations), expected);
}

void TestInstallations::searchedText_data() {
    QTest::addColumn<QByteArray>("list11");
    QTest::newRow("no lists") << kNoList;
    QTest::newRow("empty list") << QByteArray("");
    QTest::newRow("only missing folders") << QByteArray("<T>/gone\n");
}

void TestInstallations::searchedText() {
    QFETCH(QByteArray, list11);
    Lab lab;
    lab.writeList(11, list11);

    const auto search = nimb::xplane::findInstallations(lab.listFolder());
    QVERIFY(search.installations.empty());
    const QStringList files{lab.lists + "/x-plane_install_10.txt",
                            lab.lists + "/x-plane_install_11.txt",
                            lab.lists + "/x-plane_install_12.txt"};
    QStringList listFiles;
    for (const auto& f : search.listFiles) {
        listFiles << QString::fromStdString(f);
    }
    QCOMPARE(listFiles, files);
    QCOMPARE(QString::fromStdString(search.searched()), files.join(", "));
}

void TestInstallations::unknownListFolder() {
    Lab lab;
    lab.makeFolders({"a"}, true);
    lab.writeList(11, "<T>/a\n");
    QVERIFY(QDir::setCurrent(lab.lists)); // an empty folder must not mean "here"

    const auto search = nimb::xplane::findInstallations("");
    QVERIFY(search.installations.empty());
    QVERIFY(search.listFiles.empty());
    QCOMPARE(QString::fromStdString(search.searched()), QString("nowhere (HOME is not set)"));
}

void TestInstallations::defaultListFolder_data() {
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QByteArray>("home"); // null: unset
    QTest::addColumn<QByteArray>("localAppData");
    QTest::addColumn<QString>("expected");

    const QByteArray unset;
    const QByteArray win = "C:\\Users\\pilot\\AppData\\Local";
    QTest::newRow("Linux") << Platform::Linux << QByteArray("/home/pilot") << win
                           << "/home/pilot/.x-plane";
    QTest::newRow("Linux, HOME with a trailing slash")
        << Platform::Linux << QByteArray("/home/pilot/") << unset << "/home/pilot/.x-plane";
    QTest::newRow("Linux, HOME is the root")
        << Platform::Linux << QByteArray("/") << unset << "/.x-plane";
    QTest::newRow("Linux, HOME unset") << Platform::Linux << unset << win << "";
    QTest::newRow("Linux, HOME empty") << Platform::Linux << QByteArray("") << win << "";
    QTest::newRow("macOS") << Platform::MacOS << QByteArray("/Users/pilot") << unset
                           << "/Users/pilot/Library/Preferences";
    QTest::newRow("macOS, HOME unset") << Platform::MacOS << unset << win << "";
    QTest::newRow("Windows") << Platform::Windows << QByteArray("/home/pilot") << win
                             << QString::fromUtf8(win);
    QTest::newRow("Windows, LOCALAPPDATA unset")
        << Platform::Windows << QByteArray("/home/pilot") << unset << "";
}

void TestInstallations::defaultListFolder() {
    QFETCH(Platform, platform);
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, localAppData);
    QFETCH(QString, expected);
    setVariable("HOME", home);
    setVariable("LOCALAPPDATA", localAppData);
    QCOMPARE(QString::fromStdString(nimb::xplane::defaultListFolder(platform)), expected);
}

// The whole way from the environment to the dialog's folder, in a HOME of its own.
void TestInstallations::ownHome() {
    Lab lab;
    qputenv("HOME", QFile::encodeName(lab.root));
    lab.makeFolders({"X-Plane 11", "X-Plane 12"}, true);
    const QString lists = lab.root + "/.x-plane";
    QVERIFY(QDir().mkpath(lists));
    const std::pair<int, QString> listed[] = {{11, "X-Plane 11"}, {12, "X-Plane 12"}};
    for (const auto& [version, folder] : listed) {
        QFile file(lists + "/x-plane_install_" + QString::number(version) + ".txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QFile::encodeName(lab.root + "/" + folder + "/\r\n"));
    }

    const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
    QCOMPARE(lab.describe(search.installations),
             (QStringList{"11 <T>/X-Plane 11", "12 <T>/X-Plane 12"}));
    QCOMPARE(QString::fromStdString(search.listFiles.front()), lists + "/x-plane_install_10.txt");
    const auto start = nimb::xplane::dialogStartFolder(search.installations);
    QVERIFY(start.has_value());
    QCOMPARE(QString::fromStdString(*start), lab.root + "/X-Plane 11");
}

void TestInstallations::xplane12Folder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("root"); // the installation it is or lies in; empty: none

    QTest::newRow("listed as 12") << "<T>/xp12"
                                  << "<T>/xp12";
    QTest::newRow("listed as 12, asked with a trailing slash") << "<T>/xp12/"
                                                               << "<T>/xp12";
    QTest::newRow("listed as 12, asked with a dot segment") << "<T>/./xp12"
                                                            << "<T>/xp12";
    QTest::newRow("listed as 12, asked through a symbolic link") << "<T>/l12"
                                                                 << "<T>/xp12";
    QTest::newRow("listed as 12 through a symbolic link, asked directly") << "<T>/viaLink"
                                                                          << "<T>/linked12";
    QTest::newRow("listed as 11") << "<T>/xp11"
                                  << "";
    QTest::newRow("holds Output/real weather, not listed") << "<T>/weather"
                                                           << "<T>/weather";
    QTest::newRow("holds Output/real weather, listed as 11") << "<T>/xp11w"
                                                             << "<T>/xp11w";
    QTest::newRow("Output without real weather") << "<T>/outonly"
                                                 << "";
    QTest::newRow("real weather is a file") << "<T>/wfile"
                                            << "";
    QTest::newRow("a folder inside a listed 12 installation") << "<T>/xp12/Resources"
                                                              << "<T>/xp12";
    QTest::newRow("a missing folder inside a listed 12 installation") << "<T>/xp12/gone/deeper"
                                                                      << "<T>/xp12";
    QTest::newRow("Output/real weather itself") << "<T>/weather/Output/real weather"
                                                << "<T>/weather";
    QTest::newRow("a folder inside an 11 installation") << "<T>/xp11/Resources"
                                                        << "";
    QTest::newRow("the folder above a 12 installation") << "<T>"
                                                        << "";
    QTest::newRow("missing folder") << "<T>/gone"
                                    << "";
    QTest::newRow("empty text") << ""
                                << "";
}

void TestInstallations::xplane12Folder() {
    QFETCH(QString, folder);
    QFETCH(QString, root);

    Lab lab;
    lab.makeFolders({"xp11", "xp11w", "xp12", "linked12"}, true);
    lab.makeFolders({"weather/Output/real weather", "xp11w/Output/real weather", "outonly/Output",
                     "wfile/Output"},
                    false);
    lab.makeFiles({"wfile/Output/real weather"});
    lab.makeLinks({"l12>xp12", "viaLink12>linked12", "viaLink>linked12"});
    lab.writeList(11, "<T>/xp11\n<T>/xp11w\n");
    lab.writeList(12, "<T>/xp12\n<T>/viaLink12\n");
    const auto search = nimb::xplane::findInstallations(lab.listFolder());
    QCOMPARE(search.installations.size(), std::size_t(4));

    const std::string asked = lab.expand(folder).toStdString();
    const auto found = nimb::xplane::xplane12RootOf(asked, search.installations);
    QCOMPARE(found ? QDir(QString::fromStdString(*found)).canonicalPath() : QString(),
             root.isEmpty() ? QString() : QDir(lab.expand(root)).canonicalPath());
    QCOMPARE(nimb::xplane::isXPlane12Folder(asked, search.installations), !root.isEmpty());
}

void TestInstallations::dialogStartFolder_data() {
    QTest::addColumn<QByteArray>("list10");
    QTest::addColumn<QByteArray>("list11");
    QTest::addColumn<QByteArray>("list12");
    QTest::addColumn<QString>("expected"); // empty: none

    QTest::newRow("11 before 10 and 12") << QByteArray("<T>/a10\n") << QByteArray("<T>/a11\n")
                                         << QByteArray("<T>/a12\n") << "<T>/a11";
    QTest::newRow("10 when there is no 11")
        << QByteArray("<T>/a10\n") << kNoList << QByteArray("<T>/a12\n") << "<T>/a10";
    QTest::newRow("12 when there is no 11 or 10")
        << kNoList << kNoList << QByteArray("<T>/a12\n") << "<T>/a12";
    QTest::newRow("none without lists") << kNoList << kNoList << kNoList << "";
    QTest::newRow("the first 11 in file order")
        << QByteArray("<T>/a10\n") << QByteArray("<T>/b11\n<T>/a11\n") << kNoList << "<T>/b11";
    QTest::newRow("listed 11 gone, 10 there")
        << QByteArray("<T>/a10\n") << QByteArray("<T>/gone\n") << kNoList << "<T>/a10";
    QTest::newRow("11 also listed as 12 passed over")
        << QByteArray("<T>/a10\n") << QByteArray("<T>/a12\n<T>/a11\n") << QByteArray("<T>/a12\n")
        << "<T>/a11";
    QTest::newRow("11 holding Output/real weather passed over")
        << QByteArray("<T>/a10\n") << QByteArray("<T>/w\n") << kNoList << "<T>/a10";
    QTest::newRow("the 12 when the only 11 is also 12")
        << kNoList << QByteArray("<T>/a12\n") << QByteArray("<T>/a12\n") << "<T>/a12";
}

void TestInstallations::dialogStartFolder() {
    QFETCH(QByteArray, list10);
    QFETCH(QByteArray, list11);
    QFETCH(QByteArray, list12);
    QFETCH(QString, expected);

    Lab lab;
    lab.makeFolders({"a10", "a11", "b11", "a12", "w"}, true);
    lab.makeFolders({"w/Output/real weather"}, false);
    lab.writeList(10, list10);
    lab.writeList(11, list11);
    lab.writeList(12, list12);
    const auto search = nimb::xplane::findInstallations(lab.listFolder());

    const auto start = nimb::xplane::dialogStartFolder(search.installations);
    QCOMPARE(start.has_value(), !expected.isEmpty());
    if (start) {
        QCOMPARE(QString::fromStdString(*start), lab.expand(expected));
    }
}

QTEST_GUILESS_MAIN(TestInstallations)
#include "tst_installations.moc"
