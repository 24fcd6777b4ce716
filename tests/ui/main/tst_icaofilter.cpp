// The ICAO filter list on its own controls: the rows restored from and
// stored in nimbulator.conf, "Apply ICAO Filter", "+" and "-", and a list
// that cannot be stored.
#include "ownfolders.h"
#include "prefs/cprefs.h"
#include "ui/main/filterlist.h"
#include "ui/main/moresettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QString confPath() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/nimbulator.conf");
}

void storeRaw(const QStringList& codes) {
    QSettings s(confPath(), QSettings::IniFormat);
    s.beginWriteArray(QStringLiteral("filter"));
    for (int i = 0; i < codes.size(); ++i) {
        s.setArrayIndex(i);
        s.setValue(QStringLiteral("code"), codes.at(i));
    }
    s.endArray();
    s.sync();
}

struct Fixture {
    QWidget window;
    QCheckBox* apply = new QCheckBox(&window);
    QListWidget* list = new QListWidget(&window);
    QPushButton* add = new QPushButton(&window);
    QPushButton* remove = new QPushButton(&window);
    std::shared_ptr<nimb::cPrefs> prefs = std::make_shared<nimb::cPrefs>("", "");
    std::unique_ptr<FilterList> filters;

    explicit Fixture(const QStringList& made = {QStringLiteral("CYRL"), QStringLiteral("KLAX")}) {
        for (const QString& code : made) {
            auto* item = new QListWidgetItem(code, list);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
        filters =
            std::make_unique<FilterList>(FilterList::Controls{apply, list, add, remove}, prefs);
        window.show();
    }
    ~Fixture() { filters.reset(); } // the list's emptying is no change to store
};

} // namespace

class TestIcaoFilter : public QObject {
    Q_OBJECT
  private slots:
    void init();

    void restore_data();
    void restore();
    void everyChangeStored();
    void applySwitch();
    void removeTakesTheSelectedRow();
    void listThatCannotBeStored();
};

void TestIcaoFilter::init() {
    QFile::remove(confPath());
    QDir().rmdir(confPath());
}

// Nothing stored keeps the rows the list was made with; a stored list
// replaces them, even when empty, and one read only in part is said.
void TestIcaoFilter::restore_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("noted");
    QTest::newRow("nothing stored")
        << false << QStringList() << QStringList{"CYRL", "KLAX"} << false;
    QTest::newRow("stored") << true << QStringList{"EDDH", "LSZB", "EGLL"}
                            << QStringList{"EDDH", "LSZB", "EGLL"} << false;
    QTest::newRow("stored empty") << true << QStringList() << QStringList() << false;
    QTest::newRow("an entry too long")
        << true << QStringList{"EDDH", "EDDHX"} << QStringList{"EDDH"} << true;
}

void TestIcaoFilter::restore() {
    QFETCH(bool, stored);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, rows);
    QFETCH(bool, noted);
    if (stored)
        storeRaw(codes);
    Fixture fx;
    const QString note = fx.filters->restore();
    QCOMPARE(fx.filters->codes(), rows);
    QCOMPARE(!note.isEmpty(), noted);
    for (int i = 0; i < fx.list->count(); ++i)
        QVERIFY(fx.list->item(i)->flags() & Qt::ItemIsEditable);
}

// "+" opens a new row for typing; what is typed, and every row taken, is in
// the file at once, and a list made again reads it back.
void TestIcaoFilter::everyChangeStored() {
    {
        Fixture fx;
        fx.filters->restore();
        fx.filters->addRow();
        QCOMPARE(fx.list->count(), 3);
        QCOMPARE(fx.list->currentRow(), 2);
        QVERIFY(fx.list->viewport()->findChild<QLineEdit*>()); // the row's editor
        fx.list->item(2)->setText(QStringLiteral("EDDH"));
        QCOMPARE(moresettings::filterCodes()->codes, (QStringList{"CYRL", "KLAX", "EDDH"}));
        fx.list->setCurrentRow(0);
        fx.filters->removeSelected();
        QCOMPARE(moresettings::filterCodes()->codes, (QStringList{"KLAX", "EDDH"}));
    }
    Fixture again({QStringLiteral("ZZZZ")});
    again.filters->restore();
    QCOMPARE(again.filters->codes(), (QStringList{"KLAX", "EDDH"}));
}

// Off leaves the rows visible but unusable; on makes them usable again and
// leaves "-" to the selection.
void TestIcaoFilter::applySwitch() {
    Fixture fx;
    QSignalSpy changed(fx.filters.get(), &FilterList::settingChanged);
    fx.apply->setChecked(false);
    fx.filters->applyToggled();
    QVERIFY(!fx.prefs->applyICAOFilter);
    QVERIFY(!fx.filters->applies());
    QVERIFY(fx.list->isVisible());
    QVERIFY(!fx.list->isEnabled());
    QVERIFY(!fx.add->isEnabled());
    QVERIFY(!fx.remove->isEnabled());
    fx.apply->setChecked(true);
    fx.filters->applyToggled();
    QVERIFY(fx.prefs->applyICAOFilter);
    QVERIFY(fx.filters->applies());
    QVERIFY(fx.list->isEnabled());
    QVERIFY(fx.add->isEnabled());
    QVERIFY(!fx.remove->isEnabled());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(fx.filters->codes(), (QStringList{"CYRL", "KLAX"}));
}

// The selected row goes and nothing is selected afterwards, so a second
// "-" takes nothing more.
void TestIcaoFilter::removeTakesTheSelectedRow() {
    Fixture fx({QStringLiteral("AAAA"), QStringLiteral("BBBB"), QStringLiteral("CCCC")});
    fx.filters->removeSelected();
    QCOMPARE(fx.list->count(), 3);
    fx.list->setCurrentRow(1);
    fx.filters->removeSelected();
    QCOMPARE(fx.filters->codes(), (QStringList{"AAAA", "CCCC"}));
    QVERIFY(fx.list->selectedItems().isEmpty());
    fx.filters->removeSelected();
    QCOMPARE(fx.filters->codes(), (QStringList{"AAAA", "CCCC"}));
}

// nimbulator.conf is a folder: a change is said with the file's name, and
// the rows stay as they are.
void TestIcaoFilter::listThatCannotBeStored() {
    QVERIFY(QDir().mkpath(confPath()));
    Fixture fx;
    fx.filters->restore();
    QSignalSpy notSaved(fx.filters.get(), &FilterList::notSaved);
    fx.filters->addRow();
    QVERIFY(notSaved.size() >= 1);
    QCOMPARE(notSaved.at(0).at(0).toString(), confPath());
    QVERIFY(!notSaved.at(0).at(1).toString().isEmpty());
    QCOMPARE(fx.list->count(), 3);
}

int main(int argc, char** argv) {
    return runWithOwnFolders<TestIcaoFilter>(argc, argv, Home::User);
}

#include "tst_icaofilter.moc"
