// The command line as the console mode reads it: the values each option
// leaves in Options, which the program's output shows only in part; which
// arguments open the window; the texts written from the table of options.
#include "console/cli.h"
#include "console/options.h"

#include <QtTest>

#include <string>
#include <vector>

namespace {

// args after the program's name, as main() is given them.
class Argv {
  public:
    explicit Argv(const QStringList& args) {
        own_.push_back("nimbulator");
        for (const QString& a : args)
            own_.push_back(a.toStdString());
        for (std::string& a : own_)
            pointers_.push_back(a.data());
    }
    int argc() const { return int(pointers_.size()); }
    char** argv() { return pointers_.data(); }

  private:
    std::vector<std::string> own_;
    std::vector<char*> pointers_;
};

// The options that differ from their defaults, in one line.
QString describe(const cli::Options& o) {
    static const char* const modes[] = {"none", "once",   "every",   "help",      "version",
                                        "find", "decode", "install", "uninstall", "status"};
    QStringList parts{QString::fromLatin1(modes[int(o.mode)])};
    if (o.minutes != 0)
        parts << QStringLiteral("minutes=%1").arg(o.minutes);
    if (o.input)
        parts << QStringLiteral("input=") + QString::fromStdString(*o.input);
    if (o.filter) {
        QStringList codes;
        for (const std::string& code : *o.filter)
            codes << QString::fromStdString(code);
        parts << QStringLiteral("filter=") + codes.join(QLatin1Char('|'));
    }
    if (o.metarDir)
        parts << QStringLiteral("metar=") + QString::fromStdString(*o.metarDir);
    if (o.rawDir)
        parts << QStringLiteral("raw=") + QString::fromStdString(*o.rawDir);
    if (o.reloadXPlane)
        parts << QStringLiteral("reload=") +
                     QString::fromStdString(nimb::xplane::formatAddress(*o.reloadXPlane));
    if (o.waitXPlane)
        parts << QStringLiteral("wait=%1").arg(*o.waitXPlane);
    if (o.quiet)
        parts << QStringLiteral("quiet");
    if (o.maxAgeHours != 2)
        parts << QStringLiteral("max-age=%1").arg(o.maxAgeHours);
    if (o.everyReport)
        parts << QStringLiteral("all-reports");
    if (o.historical)
        parts << QStringLiteral("historical");
    if (o.decodeFile)
        parts << QStringLiteral("decode=") + QString::fromStdString(*o.decodeFile);
    if (o.pluginTarget)
        parts << QStringLiteral("target=") + QString::fromStdString(*o.pluginTarget);
    if (o.statusFolder)
        parts << QStringLiteral("folder=") + QString::fromStdString(*o.statusFolder);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class OptionsTest : public QObject {
    Q_OBJECT

  private slots:
    void parsedValues_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("every, codes split and trimmed")
            << QStringList{"--every", "5", "--filter", " EDDF, egll,,\tLFPG "}
            << "every minutes=5 filter=EDDF|egll|LFPG";
        QTest::newRow("minutes with leading zeros")
            << QStringList{"--every=007"} << "every minutes=7";
        QTest::newRow("once with folders and input")
            << QStringList{"--once", "--input", "a.txt", "--metar-dir=m", "--raw-dir", "r"}
            << "once input=a.txt metar=m raw=r";
        QTest::newRow("max-age at its bound")
            << QStringList{"--once", "--max-age", "6", "-quiet"} << "once quiet max-age=6";
        QTest::newRow("all-reports")
            << QStringList{"--once", "--all-reports"} << "once all-reports";
        QTest::newRow("historical")
            << QStringList{"--every", "10", "--historical"} << "every minutes=10 historical";
        QTest::newRow("reload without address")
            << QStringList{"--once", "--reload-xplane"} << "once reload=127.0.0.1:49000";
        QTest::newRow("reload with address")
            << QStringList{"--once", "--reload-xplane=10.0.0.2:49001"}
            << "once reload=10.0.0.2:49001";
        QTest::newRow("wait without seconds")
            << QStringList{"--every", "1", "--wait-xplane"} << "every minutes=1 wait=60";
        QTest::newRow("wait at its bound")
            << QStringList{"--once", "--wait-xplane=3600"} << "once wait=3600";
        QTest::newRow("decode standard input") << QStringList{"--decode"} << "decode";
        QTest::newRow("decode dash") << QStringList{"--decode", "-"} << "decode";
        QTest::newRow("decode file") << QStringList{"--decode", "c.txt"} << "decode decode=c.txt";
        QTest::newRow("install into the lists' X-Plane")
            << QStringList{"--install-xplane-plugin"} << "install";
        QTest::newRow("install into a folder")
            << QStringList{"--install-xplane-plugin=/opt/X"} << "install target=/opt/X";
        QTest::newRow("uninstall from the lists' X-Plane")
            << QStringList{"--uninstall-xplane-plugin"} << "uninstall";
        QTest::newRow("uninstall from a folder")
            << QStringList{"--uninstall-xplane-plugin=/opt/X"} << "uninstall target=/opt/X";
        QTest::newRow("status of the lists' X-Plane") << QStringList{"--xplane-status"} << "status";
        QTest::newRow("status of a folder")
            << QStringList{"--xplane-status=/opt/X"} << "status folder=/opt/X";
        QTest::newRow("help before the rest")
            << QStringList{"-h", "--once", "--every", "5"} << "help minutes=5";
        QTest::newRow("version") << QStringList{"--version"} << "version";
        QTest::newRow("find") << QStringList{"--find-xplane"} << "find";
    }
    void parsedValues() {
        QFETCH(QStringList, args);
        QFETCH(QString, parsed);
        Argv argv(args);
        cli::Options options;
        const std::optional<std::string> error = cli::parse(argv.argc(), argv.argv(), options);
        QVERIFY2(!error, error.value_or("").c_str());
        QCOMPARE(describe(options), parsed);
    }

    // The window takes Qt's own window options and nothing else.
    void consoleOrWindow_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("console");
        QTest::newRow("nothing") << QStringList{} << false;
        QTest::newRow("platform") << QStringList{"-platform", "offscreen"} << false;
        QTest::newRow("two dashes") << QStringList{"--platform", "offscreen"} << false;
        QTest::newRow("style and a flag")
            << QStringList{"-reverse", "-style", "Fusion", "-widgetcount"} << false;
        QTest::newRow("style with '='") << QStringList{"-style=Fusion"} << false;
        QTest::newRow("style sheet with '='") << QStringList{"--stylesheet=a.qss"} << false;
        QTest::newRow("X11's display and geometry")
            << QStringList{"-display", ":1", "-geometry", "800x600+0+0"} << false;
        QTest::newRow("window title and session")
            << QStringList{"-qwindowtitle", "Weather", "-session", "1a2b"} << false;
        QTest::newRow("QML debugger") << QStringList{"-qmljsdebugger=port:1234"} << false;
        QTest::newRow("a value that looks like our option")
            << QStringList{"-qwindowtitle", "--once"} << false;
        QTest::newRow("a misspelt option") << QStringList{"--evry", "60"} << true;
        QTest::newRow("our option") << QStringList{"--once"} << true;
        QTest::newRow("our option after Qt's")
            << QStringList{"-platform", "offscreen", "--once"} << true;
        QTest::newRow("Qt's option without its value") << QStringList{"-platform"} << true;
        QTest::newRow("platform with '='") << QStringList{"-platform=offscreen"} << true;
        QTest::newRow("a longer name") << QStringList{"-platforms", "x"} << true;
        QTest::newRow("a file") << QStringList{"once"} << true;
        QTest::newRow("dash") << QStringList{"-"} << true;
        QTest::newRow("end of options") << QStringList{"--"} << true;
    }
    void consoleOrWindow() {
        QFETCH(QStringList, args);
        QFETCH(bool, console);
        Argv argv(args);
        QCOMPARE(cli::wantsConsole(argv.argc(), argv.argv()), console);
    }

    // --help, the short usage and the manual page come from the one table:
    // each names every option; the first two fit a terminal of 80 columns;
    // the manual page is ASCII troff (groff's own check of it is the test
    // console_manpage).
    void textsFromTheTable() {
        const std::string help = cli::helpText();
        const std::string usage = cli::shortUsage();
        const std::string manual = cli::manualPage("1.0");
        for (const std::string& text : {help, usage}) {
            std::size_t start = 0;
            while (start < text.size()) {
                const std::size_t end = text.find('\n', start);
                QVERIFY2(end - start < 80, text.substr(start, end - start).c_str());
                start = end + 1;
            }
        }
        for (const cli::OptionRow& row : cli::optionTable()) {
            const std::string name = "--" + std::string(row.name);
            QVERIFY2(help.find("  " + name) != std::string::npos, name.c_str());
            QVERIFY2(usage.find(name) != std::string::npos, name.c_str());
            std::string escaped;
            for (char c : name)
                escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            QVERIFY2(manual.find(".TP\n") != std::string::npos &&
                         manual.find(escaped) != std::string::npos,
                     name.c_str());
        }
        for (char c : manual)
            QVERIFY2(static_cast<unsigned char>(c) < 0x80, "a character beyond ASCII");
        QVERIFY(manual.starts_with(".TH NIMBULATOR 1 "));
        QVERIFY(help.find("\nExit status: 0 done, 1 a run failed, 2 bad command line.\n") !=
                std::string::npos);
    }
};

QTEST_APPLESS_MAIN(OptionsTest)
#include "tst_options.moc"
