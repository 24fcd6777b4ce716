// What the window keeps from one start to the next beside the preferences
// file: the ICAO filter list, stored in nimbulator.conf whenever it changes.
// Each case opens the window on a configuration folder of its own, changes
// the list through its controls, closes the window and opens it again.
#include "app/menubar1.h"
#include "app/startup.h"
#include "state/globals.h"
#include "tests/support/guitestmain.h"
#include "tests/support/unprivileged.h"
#include "ui/main/mainwnd.h"
#include "ui/widgets/bevelbutton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <memory>
#include <optional>

namespace {

QStringList rowsOf(const QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QStringList kExamples{"CYRL", "LSZB", "EDDH", "KLAX"};

// nimbulator.conf with the filter entries given (numbered from 1, as the
// program stores them) and the stored size.
QByteArray filterConf(const QList<QByteArray>& codes, const QByteArray& size) {
    QByteArray text = "[filter]\n";
    for (qsizetype i = 0; i < codes.size(); ++i)
        text += QByteArray::number(i + 1) + "\\code=" + codes[i] + '\n';
    return text + "size=" + size + '\n';
}

} // namespace

class TestRestart : public QObject {
    Q_OBJECT
  private slots:
    void cleanup();
    void filterListKept_data();
    void filterListKept();
    void damagedFilterList_data();
    void damagedFilterList();
    void settingNotSaved_data();
    void settingNotSaved();
    void firstStartNotSaved();

  private:
    std::shared_ptr<mainWnd> open(const QString& config);
    void close();

    std::shared_ptr<mainWnd> w;
};

// A case that fails midway leaves no window for the next one.
void TestRestart::cleanup() {
    if (w)
        close();
}

std::shared_ptr<mainWnd> TestRestart::open(const QString& config) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    w = openMainWindow();
    w->show();
    return w;
}

// The end of a run of the program, without its goodbye window.
void TestRestart::close() {
    w->hide();
    globals::reset();
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestRestart::filterListKept_data() {
    // Edits: "+CODE" types a code into a new row ("+" alone leaves it
    // empty), "-N" removes row N, "=N CODE" edits row N.
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("first start, nothing changed") << QStringList{} << kExamples;
    QTest::newRow("a code typed, case kept")
        << QStringList{"+egll"} << kExamples + QStringList{"egll"};
    QTest::newRow("an empty row is not kept") << QStringList{"+"} << kExamples;
    QTest::newRow("a row removed") << QStringList{"-0"} << QStringList{"LSZB", "EDDH", "KLAX"};
    QTest::newRow("a row edited") << QStringList{"=1 EDDF"}
                                  << QStringList{"CYRL", "EDDF", "EDDH", "KLAX"};
    QTest::newRow("every row removed") << QStringList{"-0", "-0", "-0", "-0"} << QStringList{};
    QTest::newRow("emptied, then one typed")
        << QStringList{"-0", "-0", "-0", "-0", "+LOWW"} << QStringList{"LOWW"};
}

void TestRestart::filterListKept() {
    QFETCH(QStringList, edits);
    QFETCH(QStringList, rows);

    QTemporaryDir config;
    QVERIFY(config.isValid());
    open(config.path());
    QCOMPARE(rowsOf(w->LB_ICAOFilter), kExamples);
    QVERIFY(!w->cb_applyFilter->isChecked());
    QTest::mouseClick(w->cb_applyFilter, Qt::LeftButton, {},
                      QPoint(8, w->cb_applyFilter->height() / 2));
    QVERIFY(w->cb_applyFilter->isChecked());
    const QString prefs = config.filePath("nimbulator10.pref");
    const QByteArray prefsBefore = readFile(prefs);
    QVERIFY(!prefsBefore.isEmpty());

    QListWidget* list = w->LB_ICAOFilter;
    for (const QString& edit : edits) {
        if (edit.startsWith('+')) {
            QTest::mouseClick(w->BevelButton1, Qt::LeftButton);
            const QModelIndex row = list->model()->index(list->count() - 1, 0);
            QWidget* editor = list->indexWidget(row);
            QVERIFY(editor);
            QTest::keyClicks(editor, edit.mid(1));
            QTest::keyClick(editor, edit.size() > 1 ? Qt::Key_Return : Qt::Key_Escape);
            QTRY_VERIFY(!list->indexWidget(row)); // the edit ends on the next turn of the loop
        } else if (edit.startsWith('-')) {
            list->setCurrentRow(edit.mid(1).toInt());
            QTest::mouseClick(w->BevelButton2, Qt::LeftButton);
        } else {
            list->item(edit.mid(1, edit.indexOf(' ') - 1).toInt())->setText(edit.section(' ', 1));
        }
    }
    QCOMPARE(rowsOf(list).filter(QRegularExpression(".")), rows);
    // The preferences file keeps its eight fields as they were.
    QCOMPARE(readFile(prefs), prefsBefore);
    close();

    open(config.path());
    QCOMPARE(rowsOf(w->LB_ICAOFilter), rows);
    // Filtering with the restored list: on, as stored.
    QVERIFY(w->cb_applyFilter->isChecked());
    close();
}

// A nimbulator.conf that was damaged or written by hand: the stored size is
// not believed, no more than 10000 codes are read, and an entry longer than
// an ICAO code is left out. The window says what it left out, and the file
// is left as it is.
void TestRestart::damagedFilterList_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("note"); // empty: tx_lastResult says nothing of it

    QTest::newRow("size 20000000 and no entry")
        << filterConf({}, "20000000") << QStringList{} << QString();
    QTest::newRow("size 2000000000 and two entries")
        << filterConf({"EDDF", "KLAX"}, "2000000000") << QStringList{"EDDF", "KLAX"} << QString();
    QTest::newRow("a negative size")
        << filterConf({"EDDF"}, "-5") << QStringList{"EDDF"} << QString();
    QTest::newRow("entries up to the first missing one")
        << QByteArray("[filter]\n1\\code=EDDF\n2\\code=KLAX\n4\\code=LOWW\nsize=4\n")
        << QStringList{"EDDF", "KLAX"} << QString();
    QTest::newRow("an empty entry is passed over")
        << filterConf({"EDDF", "", "KLAX"}, "3") << QStringList{"EDDF", "KLAX"} << QString();
    QTest::newRow("one code too long")
        << filterConf({"EDDF", "EDDFX", "KLAX"}, "3") << QStringList{"EDDF", "KLAX"}
        << QStringLiteral("1 entry longer than an ICAO code (4 characters) was left out; the "
                          "file keeps them until the list is changed.");
    QTest::newRow("a code of a megabyte")
        << filterConf({QByteArray(1 << 20, 'A'), "LSZB", "ABCDEFGHIJ"}, "3") << QStringList{"LSZB"}
        << QStringLiteral("2 entries longer than an ICAO code (4 characters) were left out");

    QList<QByteArray> many;
    QStringList first;
    for (int i = 0; i < 10001; ++i) {
        const QByteArray code = QByteArray::number(i, 36).toUpper().rightJustified(4, 'K');
        many << code;
        if (i < 10000)
            first << QString::fromLatin1(code);
    }
    QTest::newRow("10001 entries") << filterConf(many, "10001") << first
                                   << QStringLiteral("only its first 10000 entries were read");
    many.removeLast();
    QTest::newRow("10000 entries") << filterConf(many, "10000") << first << QString();
}

void TestRestart::damagedFilterList() {
    QFETCH(QByteArray, conf);
    QFETCH(QStringList, rows);
    QFETCH(QString, note);

    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QString path = config.filePath("nimbulator.conf");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(conf), conf.size());
    }
    open(config.path());
    QCOMPARE(rowsOf(w->LB_ICAOFilter), rows);
    const QString said = w->tx_lastResult->text();
    if (note.isEmpty()) {
        QVERIFY2(!said.contains("filter list"), qPrintable(said));
    } else {
        QVERIFY2(said.contains(QStringLiteral("The ICAO filter list in ") + path +
                               QStringLiteral(" was read in part: ")),
                 qPrintable(said));
        QVERIFY2(said.contains(note), qPrintable(said));
    }
    close();
    QCOMPARE(readFile(path), conf);
}

// A setting changed where it cannot be saved: the window says so, with the
// system's reason, until the next run, and the files on disk stay as they
// were. Root ignores permission bits, so "a read-only folder" runs as the
// user "nobody"; a configuration folder under a regular file fails for
// anyone.
void TestRestart::settingNotSaved_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");

    for (const char* change : {"switch", "filter", "reload"}) {
        const QString file = QString(change) == "switch" ? "nimbulator10.pref" : "nimbulator.conf";
        QTest::addRow("read-only folder, %s", change)
            << "read-only" << change << file << "Permission denied";
        QTest::addRow("folder under a file, %s", change)
            << "under a file" << change << file << "Not a directory";
    }
}

void TestRestart::settingNotSaved() {
    QFETCH(QString, setup);
    QFETCH(QString, change);
    QFETCH(QString, file);
    QFETCH(QString, reason);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QString config = tmp.filePath("config");
    QVERIFY(QDir().mkpath(config));
    // Both files as a first start and a stored list leave them.
    open(config);
    w->LB_ICAOFilter->item(0)->setText("EDDF");
    close();
    const QStringList files{config + "/nimbulator10.pref", config + "/nimbulator.conf"};
    QList<QByteArray> before;
    for (const QString& f : files) {
        before << readFile(f);
        QVERIFY2(!before.last().isEmpty(), qPrintable(f));
    }

    std::optional<unprivileged::AsNobody> nobody;
    if (setup == "read-only") {
        for (const QString& f : files)
            QVERIFY(::chmod(QFile::encodeName(f).constData(), 0444) == 0);
        QVERIFY(::chmod(QFile::encodeName(config).constData(), 0555) == 0);
        for (const QString& f : QStringList{tmp.path(), config} + files)
            QVERIFY(unprivileged::AsNobody::own(f.toStdString()));
        nobody.emplace();
        if (!nobody->ok())
            QSKIP("needs the user \"nobody\": root cannot become it here");
    } else {
        // The window opens on the same files through a link, and then the
        // folder's place is taken by a regular file.
        const QString kept = tmp.filePath("kept");
        QVERIFY(QDir().rename(config, kept));
        QFile plain(config);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QFile::link(kept, tmp.filePath("link")));
        open(tmp.filePath("link"));
        QVERIFY(QFile::remove(tmp.filePath("link")));
        QVERIFY(QFile::link(config + "/below", tmp.filePath("link")));
        config = tmp.filePath("link");
    }
    if (!w)
        open(config);
    QCOMPARE(w->LB_ICAOFilter->item(0)->text(), QStringLiteral("EDDF"));
    QVERIFY(!w->tx_lastResult->text().contains("could not be saved"));

    if (change == "switch")
        QTest::mouseClick(w->cb_SaveRaw, Qt::LeftButton, {},
                          QPoint(8, w->cb_SaveRaw->height() / 2));
    else if (change == "filter")
        w->LB_ICAOFilter->item(0)->setText("LOWW");
    else
        MenuBar1::instance()->XPlaneReload->trigger();
    const QString said = w->tx_lastResult->text();
    QVERIFY2(said.contains(
                 QRegularExpression("^\\d\\d:\\d\\d UTC: the settings could not be saved in ")),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("/%1 (%2); %1 was left as it was.").arg(file, reason)),
             qPrintable(said));
    close();
    nobody.reset();

    const QString stored = setup == "read-only" ? tmp.filePath("config") : tmp.filePath("kept");
    QCOMPARE(readFile(stored + "/nimbulator10.pref"), before[0]);
    QCOMPARE(readFile(stored + "/nimbulator.conf"), before[1]);
    QCOMPARE(QDir(stored).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"nimbulator.conf", "nimbulator10.pref"}));
}

// A first start stores its defaults at once; where it cannot, the window
// says so from the start.
void TestRestart::firstStartNotSaved() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QFile plain(tmp.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    open(tmp.filePath("plain/config"));
    QCOMPARE(rowsOf(w->LB_ICAOFilter), kExamples);
    const QString said = w->tx_lastResult->text();
    QVERIFY2(said.contains(QStringLiteral("UTC: the settings could not be saved in ") +
                           tmp.filePath("plain/config/nimbulator10.pref") +
                           QStringLiteral(" (Not a directory); nimbulator10.pref was left as it "
                                          "was.")),
             qPrintable(said));
    close();
}

NIMB_GUI_TEST_MAIN(TestRestart)
#include "tst_restart.moc"
