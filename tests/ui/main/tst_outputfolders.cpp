// The output folders on their own controls: the stored locations taken at
// open (a folder, a file path ending in the output's name, one that is gone
// or no folder), the folder dialogs and the switches.
#include "ownfolders.h"
#include "prefs/cprefs.h"
#include "seams/seams.h"
#include "ui/main/outputpaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Output = OutputFolders::Output;

namespace {

// The controls of both outputs, and the folders of the run and the
// preferences the test hands over.
struct Fixture {
    QWidget window;
    QCheckBox* saveRaw = new QCheckBox(&window);
    QLineEdit* rawField = new QLineEdit(&window);
    QPushButton* rawButton = new QPushButton(&window);
    QCheckBox* saveMetar = new QCheckBox(&window);
    QLineEdit* metarField = new QLineEdit(&window);
    QPushButton* metarButton = new QPushButton(&window);
    std::unique_ptr<OutputFolders> folders;

    Fixture(std::optional<std::string>& rawFolder, std::optional<std::string>& metarFolder,
            const std::shared_ptr<nimb::cPrefs>& prefs) {
        saveRaw->setChecked(true);
        saveMetar->setChecked(true);
        folders = std::make_unique<OutputFolders>(
            OutputFolders::Controls{&window, saveRaw, rawField, rawButton, saveMetar, metarField,
                                    metarButton},
            OutputFolders::Settings{rawFolder, metarFolder, prefs});
    }
};

} // namespace

class TestOutputFolders : public QObject {
    Q_OBJECT
  private slots:
    void init();

    void storedAtOpen_data();
    void storedAtOpen();
    void dialog_data();
    void dialog();
    void switchesStored();

  private:
    QTemporaryDir tmp;
    QString app;
    std::optional<std::string> rawFolder;
    std::optional<std::string> metarFolder;
    std::shared_ptr<nimb::cPrefs> prefs;
};

void TestOutputFolders::init() {
    seams::clear();
    app = tmp.filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(app));
    prefs = std::make_shared<nimb::cPrefs>(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString(),
                                           app.toStdString());
    rawFolder = app.toStdString();
    metarFolder = app.toStdString();
}

// What the METAR side takes from its stored location, what its field shows
// and what is said; the raw side is stored empty and stays as it was.
void TestOutputFolders::storedAtOpen_data() {
    QTest::addColumn<QString>("stored"); // under tmp; "" stores nothing
    QTest::addColumn<bool>("switchedOn");
    QTest::addColumn<QString>("folder"); // of the run, under tmp
    QTest::addColumn<QString>("field");  // under tmp
    QTest::addColumn<QString>("said");
    QTest::newRow("nothing stored") << "" << true << "app"
                                    << "app"
                                    << "";
    QTest::newRow("a folder") << "xp" << true << "xp"
                              << "xp"
                              << "";
    QTest::newRow("its file in a folder") << "xp/METAR.rwx" << true << "xp"
                                          << "xp/METAR.rwx"
                                          << "";
    QTest::newRow("gone") << "gone" << true << "app"
                          << "app"
                          << "The METAR folder %1/gone no longer exists; METAR.rwx goes to "
                             "%1/app instead.";
    QTest::newRow("no folder") << "afile" << true << "app"
                               << "app"
                               << "The METAR folder %1/afile is not a folder; METAR.rwx goes "
                                  "to %1/app instead.";
    QTest::newRow("gone, saving off") << "gone" << false << "app"
                                      << "app"
                                      << "";
}

void TestOutputFolders::storedAtOpen() {
    QFETCH(QString, stored);
    QFETCH(bool, switchedOn);
    QFETCH(QString, folder);
    QFETCH(QString, field);
    QFETCH(QString, said);
    QVERIFY(QDir().mkpath(tmp.filePath("xp")));
    QFile file(tmp.filePath("afile"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    if (!stored.isEmpty())
        prefs->metarFilePath = tmp.filePath(stored).toStdString();
    Fixture fx(rawFolder, metarFolder, prefs);
    fx.saveMetar->setChecked(switchedOn);
    QSignalSpy says(fx.folders.get(), &OutputFolders::said);
    fx.folders->openField(Output::Metar);
    fx.folders->applyStored();

    QCOMPARE(QString::fromStdString(*metarFolder), tmp.filePath(folder));
    QCOMPARE(fx.metarField->text(), tmp.filePath(field));
    QVERIFY(fx.metarField->isReadOnly());
    QCOMPARE(QString::fromStdString(*rawFolder), app);
    QCOMPARE(says.isEmpty() ? QString() : says.at(0).at(0).toString(),
             said.isEmpty() ? QString() : said.arg(tmp.path()));
}

// A chosen folder becomes the folder of the run and the stored location; a
// cancelled dialog stores the folder of the run again, unless the stored
// location is a folder that is gone for now: that one stays stored.
void TestOutputFolders::dialog_data() {
    QTest::addColumn<bool>("storedGone");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("storedAfter"); // under tmp
    QTest::newRow("chosen") << false << true << "picked";
    QTest::newRow("chosen over a gone one") << true << true << "picked";
    QTest::newRow("cancelled") << false << false << "app";
    QTest::newRow("cancelled, the stored one gone") << true << false << "gone";
}

void TestOutputFolders::dialog() {
    QFETCH(bool, storedGone);
    QFETCH(bool, chosen);
    QFETCH(QString, storedAfter);
    if (storedGone)
        prefs->rawFilePath = tmp.filePath("gone").toStdString();
    Fixture fx(rawFolder, metarFolder, prefs);
    fx.folders->applyStored();
    QVERIFY(QDir().mkpath(tmp.filePath("picked")));
    seams::setNextFolder(chosen ? std::optional<QString>(tmp.filePath("picked"))
                                : std::optional<QString>(QString()));
    QSignalSpy changed(fx.folders.get(), &OutputFolders::settingChanged);
    fx.folders->choose(Output::Raw);

    QCOMPARE(changed.size(), 1);
    QCOMPARE(QString::fromStdString(prefs->rawFilePath), tmp.filePath(storedAfter));
    const QString ofRun = chosen ? tmp.filePath("picked") : app;
    QCOMPARE(QString::fromStdString(*rawFolder), ofRun);
    QCOMPARE(fx.rawField->text(), ofRun);
    QCOMPARE(QString::fromStdString(*metarFolder), app); // the other side untouched
}

void TestOutputFolders::switchesStored() {
    Fixture fx(rawFolder, metarFolder, prefs);
    QSignalSpy changed(fx.folders.get(), &OutputFolders::settingChanged);
    fx.saveRaw->setChecked(false);
    fx.folders->switchToggled(Output::Raw);
    QVERIFY(!prefs->saveRAWFile);
    fx.saveMetar->setChecked(true);
    fx.folders->switchToggled(Output::Metar);
    QVERIFY(prefs->saveMETARfile);
    QCOMPARE(changed.size(), 2);
}

int main(int argc, char** argv) {
    return runWithOwnFolders<TestOutputFolders>(argc, argv);
}

#include "tst_outputfolders.moc"
