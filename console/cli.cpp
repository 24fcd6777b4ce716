#include "console/cli.h"

#include "console/consoleport.h"
#include "console/decodecommand.h"
#include "console/inputfile.h"
#include "download/cycleupdate.h"
#include "download/httpsocket.h"
#include "processing/processdata.h"
#include "processing/reportline.h"
#include "processing/resulttext.h"
#include "processing/stdfileport.h"
#include "settings/settings.h"
#include "xplane/appliedlog.h"
#include "xplane/plugin.h"
#include "xplane/xplane.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <iterator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cli {

namespace {

constexpr const char* kUsage =
    "usage: nimbulator --once | --every MINUTES  [--input FILE] [--filter CODE[,CODE...]]\n"
    "                  [--max-age HOURS | --all-reports]\n"
    "                  [--metar-dir DIR] [--raw-dir DIR] [--reload-xplane[=HOST:PORT]]\n"
    "                  [--wait-xplane[=SECONDS]] [--quiet]\n"
    "       nimbulator --decode [FILE]\n"
    "       nimbulator --install-xplane-plugin[=FOLDER]\n"
    "       nimbulator --find-xplane | --help | --version\n";

// The short form, after a mistake in the command line.
constexpr const char* kShortUsage =
    "usage: nimbulator --once|--every MINUTES [--input FILE] [--filter CODES] "
    "[--max-age HOURS|--all-reports] [--metar-dir DIR] "
    "[--raw-dir DIR] [--reload-xplane[=HOST:PORT]] [--wait-xplane[=SECONDS]] [--quiet] | "
    "--decode [FILE] | "
    "--install-xplane-plugin[=FOLDER] | --find-xplane | --help | --version\n";

constexpr const char* kHelp =
    "Updates METAR.rwx for X-Plane without opening a window.\n"
    "\n"
    "  --once               download the cycle file of the current UTC hour and those\n"
    "                       of the hours beside it that hold newer reports (or read\n"
    "                       --input FILE), write METAR.rwx and print the count\n"
    "  --every MINUTES      the same, now and then every MINUTES (1 to 240) until\n"
    "                       interrupted (SIGINT or SIGTERM)\n"
    "  --input FILE         process FILE instead of downloading\n"
    "  --filter CODES       keep only the stations whose ICAO code is in the\n"
    "                       comma-separated list (case does not matter)\n"
    "  --max-age HOURS      write each station's newest report only when it is at most\n"
    "                       HOURS (1 to 6, default 2) older than the newest report\n"
    "  --all-reports        write every report line of the cycle file as it has them,\n"
    "                       repeats and old reports included, not one per station\n"
    "  --metar-dir DIR      folder of METAR.rwx (default: the current folder)\n"
    "  --raw-dir DIR        also keep a verbatim copy, raw_METAR.rwx, in DIR\n"
    "  --reload-xplane[=HOST:PORT]\n"
    "                       after every run that wrote METAR.rwx, tell X-Plane to read\n"
    "                       it again (default 127.0.0.1:49000, X-Plane's UDP port)\n"
    "  --wait-xplane[=SECONDS]\n"
    "                       after every run that wrote METAR.rwx into an X-Plane 12\n"
    "                       folder with the plugin, wait up to SECONDS (1 to 3600,\n"
    "                       default 60; with --every at most the period) for the\n"
    "                       plugin's line in X-Plane's Log.txt and print what X-Plane\n"
    "                       12 applied\n"
    "  --quiet              print only the count and errors\n"
    "  --decode [FILE]      print every METAR report of FILE (or standard input) as\n"
    "                       one JSON object a line\n"
    "  --install-xplane-plugin[=FOLDER]\n"
    "                       install the plugin through which X-Plane 12.3 and newer\n"
    "                       read METAR.rwx into FOLDER (default: the one X-Plane 12\n"
    "                       installation that X-Plane's lists name)\n"
    "  --find-xplane        list the X-Plane installations found: version, tab, folder\n"
    "  --help               show this text\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 done, 1 a run failed, 2 bad command line.\n"
    "NIMBULATOR_CYCLE_URL replaces the folder URL of the cycle files.\n";

constexpr int kMinMinutes = 1;
constexpr int kMaxMinutes = 240;
constexpr int kMaxWaitSeconds = 3600;
constexpr int kDefaultWaitSeconds = 60;
constexpr int kMinAgeHours = 1;
constexpr int kMaxAgeHours = 6;

enum class Mode { None, Once, Every, Help, Version, FindXPlane, Decode, InstallPlugin };

struct Options {
    Mode mode = Mode::None;
    int minutes = 0;
    std::optional<std::string> input;
    std::optional<std::vector<std::string>> filter;
    std::optional<std::string> metarDir;
    std::optional<std::string> rawDir;
    std::optional<nimb::xplane::UdpAddress> reloadXPlane;
    std::optional<int> waitXPlane; // seconds
    bool quiet = false;
    int maxAgeHours = 2;                     // --max-age HOURS
    bool everyReport = false;                // --all-reports
    std::optional<std::string> decodeFile;   // --decode FILE; none: standard input
    std::optional<std::string> pluginTarget; // --install-xplane-plugin=FOLDER
};

void printLine(std::FILE* to, const std::string& text) {
    std::fputs(text.c_str(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

int usageError(const std::string& message) {
    printLine(stderr, "nimbulator: " + message);
    std::fputs(kShortUsage, stderr);
    std::fflush(stderr);
    return 2;
}

// "EDDF, egll,,LFPG" -> EDDF egll LFPG: blanks around a code and empty items
// are dropped; the comparison itself is the processing's.
std::vector<std::string> splitCodes(std::string_view list) {
    std::vector<std::string> codes;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos)
            comma = list.size();
        std::string_view code = list.substr(start, comma - start);
        while (!code.empty() && (code.front() == ' ' || code.front() == '\t'))
            code.remove_prefix(1);
        while (!code.empty() && (code.back() == ' ' || code.back() == '\t'))
            code.remove_suffix(1);
        if (!code.empty())
            codes.emplace_back(code);
        start = comma + 1;
    }
    return codes;
}

// A whole decimal number from low to high, written in at most four digits.
std::optional<int> parseWhole(std::string_view text, int low, int high) {
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<int> parseMinutes(std::string_view text) {
    return text.size() > 3 ? std::nullopt : parseWhole(text, kMinMinutes, kMaxMinutes);
}

// The options of the console mode, as QCommandLineParser reads them. Only
// these choose the console mode (wantsConsole); every other argument is the
// window's (Qt's own options among them), so none of Qt's is listed here.
struct OwnOptions {
    QCommandLineOption once{QStringLiteral("once")};
    QCommandLineOption every{QStringLiteral("every"), QString(), QStringLiteral("MINUTES")};
    QCommandLineOption input{QStringLiteral("input"), QString(), QStringLiteral("FILE")};
    QCommandLineOption filter{QStringLiteral("filter"), QString(), QStringLiteral("CODES")};
    QCommandLineOption maxAge{QStringLiteral("max-age"), QString(), QStringLiteral("HOURS")};
    QCommandLineOption allReports{QStringLiteral("all-reports")};
    QCommandLineOption metarDir{QStringLiteral("metar-dir"), QString(), QStringLiteral("DIR")};
    QCommandLineOption rawDir{QStringLiteral("raw-dir"), QString(), QStringLiteral("DIR")};
    QCommandLineOption quiet{QStringLiteral("quiet")};
    QCommandLineOption findXPlane{QStringLiteral("find-xplane")};
    QCommandLineOption help{{QStringLiteral("help"), QStringLiteral("h")}};
    QCommandLineOption version{QStringLiteral("version")};
    QCommandLineOption decode{QStringLiteral("decode")};

    // Options whose value is optional, given as --name=VALUE or not at all:
    // QCommandLineParser has no such options, so they are taken out of the
    // arguments before it parses them (takeOptional).
    static constexpr const char* optionalValue[] = {"reload-xplane", "wait-xplane",
                                                    "install-xplane-plugin"};

    QList<QCommandLineOption> all() const {
        return {once,   every, input,      filter, maxAge,  allReports, metarDir,
                rawDir, quiet, findXPlane, help,   version, decode};
    }
};

// An option with an optional value, as given.
struct OptionalValue {
    int count = 0;                // how often it was given
    std::optional<QString> value; // the value of --name=VALUE
};

// The name of an argument that looks like an option: "--every=5" -> "every",
// "-h" -> "h"; empty for an argument that is no option.
QString optionName(const QString& arg) {
    if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-") ||
        arg == QLatin1String("--"))
        return QString();
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    return name.left(name.indexOf(QLatin1Char('=')));
}

// Takes every --name and --name=VALUE of the option `name` out of args.
OptionalValue takeOptional(QStringList& args, const QString& name) {
    OptionalValue found;
    const QString bare = QStringLiteral("--") + name;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == bare || it->startsWith(bare + QLatin1Char('='))) {
            ++found.count;
            if (it->size() > bare.size())
                found.value = it->mid(bare.size() + 1);
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    return found;
}

// The argument in args that named option `name`, as typed ("-x", "--bogus").
QString asTyped(const QStringList& args, const QString& name) {
    for (const QString& a : args)
        if (optionName(a) == name)
            return a.left(a.indexOf(QLatin1Char('=')));
    return QStringLiteral("--") + name;
}

// Parses the whole command line; on a mistake returns the message for the
// usage error.
std::optional<std::string> parse(int argc, char** argv, Options& o) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    const OptionalValue reload = takeOptional(args, QStringLiteral("reload-xplane"));
    const OptionalValue wait = takeOptional(args, QStringLiteral("wait-xplane"));
    const OptionalValue install = takeOptional(args, QStringLiteral("install-xplane-plugin"));

    const OwnOptions own;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(own.all());
    if (!parser.parse(args)) {
        // The parser's own words, in this program's: the first mistake.
        if (!parser.unknownOptionNames().isEmpty())
            return "unknown option '" +
                   asTyped(args, parser.unknownOptionNames().first()).toStdString() + "'";
        for (const QCommandLineOption& option : own.all()) {
            const QString name = option.names().first();
            for (int i = 1; i < args.size(); ++i) {
                if (optionName(args[i]) != name)
                    continue;
                const bool inlineValue = args[i].contains(QLatin1Char('='));
                if (option.valueName().isEmpty() && inlineValue)
                    return "option --" + name.toStdString() + " takes no value";
                if (!option.valueName().isEmpty() && !inlineValue && i + 1 >= args.size())
                    return "option --" + name.toStdString() + " needs a value";
            }
        }
        return parser.errorText().toStdString();
    }
    for (const QCommandLineOption& option : own.all()) {
        qsizetype given = 0;
        for (const QString& name : option.names())
            given += parser.optionNames().count(name);
        if (given > 1)
            return "option --" + option.names().first().toStdString() + " given twice";
    }
    if (reload.count > 1)
        return "option --reload-xplane given twice";
    if (wait.count > 1)
        return "option --wait-xplane given twice";
    if (install.count > 1)
        return "option --install-xplane-plugin given twice";
    // A FILE only after --decode, and one at most.
    const QStringList positional = parser.positionalArguments();
    const bool decode = parser.isSet(own.decode);
    if (positional.size() > (decode ? 1 : 0))
        return "unexpected argument '" + positional.at(decode ? 1 : 0).toStdString() + "'";
    if (decode && !positional.isEmpty() && positional.first() != QLatin1String("-"))
        o.decodeFile = positional.first().toStdString();
    if (install.value) {
        if (install.value->isEmpty())
            return "--install-xplane-plugin= needs a FOLDER after the '=' (or no '=' for the "
                   "X-Plane 12 "
                   "installation that X-Plane's lists name)";
        o.pluginTarget = install.value->toStdString();
    }

    auto value = [&](const QCommandLineOption& option) {
        return parser.value(option).toStdString();
    };
    if (parser.isSet(own.every)) {
        const std::optional<int> minutes = parseMinutes(value(own.every));
        if (!minutes)
            return "--every needs a whole number of minutes from 1 to 240, not '" +
                   value(own.every) + "'";
        o.minutes = *minutes;
    }
    if (parser.isSet(own.maxAge)) {
        const std::optional<int> hours = parseWhole(value(own.maxAge), kMinAgeHours, kMaxAgeHours);
        if (!hours)
            return "--max-age needs a whole number of hours from 1 to 6, not '" +
                   value(own.maxAge) + "'";
        o.maxAgeHours = *hours;
    }
    o.everyReport = parser.isSet(own.allReports);
    if (o.everyReport && parser.isSet(own.maxAge))
        return "--max-age and --all-reports cannot be combined";
    if (parser.isSet(own.filter)) {
        o.filter = splitCodes(value(own.filter));
        // An empty list (an empty shell variable) would keep nothing.
        if (o.filter->empty())
            return "--filter needs at least one ICAO code, not '" + value(own.filter) + "'";
    }
    for (auto [option, target] :
         {std::pair{&own.input, &o.input}, std::pair{&own.metarDir, &o.metarDir},
          std::pair{&own.rawDir, &o.rawDir}}) {
        if (!parser.isSet(*option))
            continue;
        if (value(*option).empty())
            return "option --" + option->names().first().toStdString() + " needs a non-empty value";
        *target = value(*option);
    }
    if (reload.count == 1) {
        // the address only in the --reload-xplane=HOST:PORT form
        if (reload.value && reload.value->trimmed().isEmpty())
            return "--reload-xplane= needs HOST:PORT after the '=' (or no '=' for 127.0.0.1:49000)";
        const nimb::xplane::ParsedAddress parsed =
            nimb::xplane::parseAddress(reload.value.value_or(QString()).toStdString());
        if (!parsed.ok())
            return parsed.error;
        o.reloadXPlane = parsed.address;
    }
    if (wait.count == 1) {
        const std::string seconds = wait.value.value_or(QString()).toStdString();
        o.waitXPlane = wait.value ? parseWhole(seconds, 1, kMaxWaitSeconds) : kDefaultWaitSeconds;
        if (!o.waitXPlane)
            return "--wait-xplane needs a whole number of seconds from 1 to 3600, not '" + seconds +
                   "' (or no '=' for 60)";
    }
    o.quiet = parser.isSet(own.quiet);

    const bool once = parser.isSet(own.once), every = parser.isSet(own.every);
    const bool findXPlane = parser.isSet(own.findXPlane);
    const bool installPlugin = install.count == 1;
    if (parser.isSet(own.help)) {
        o.mode = Mode::Help;
    } else if (parser.isSet(own.version)) {
        o.mode = Mode::Version;
    } else if (int(decode) + int(installPlugin) + int(findXPlane) + int(once || every) > 1) {
        std::string given;
        for (const auto& [on, name] :
             {std::pair{once, "--once"}, std::pair{every, "--every"},
              std::pair{findXPlane, "--find-xplane"}, std::pair{decode, "--decode"},
              std::pair{installPlugin, "--install-xplane-plugin"}})
            if (on)
                given += given.empty() ? std::string(name) : " and " + std::string(name);
        return given + " cannot be combined";
    } else if (decode) {
        o.mode = Mode::Decode;
    } else if (installPlugin) {
        o.mode = Mode::InstallPlugin;
    } else if (findXPlane) {
        o.mode = Mode::FindXPlane;
    } else if (once && every) {
        return "--once and --every cannot be combined";
    } else if (once) {
        o.mode = Mode::Once;
    } else if (every) {
        o.mode = Mode::Every;
    } else {
        return "give --once or --every";
    }
    return std::nullopt;
}

// The folder as an absolute path without a trailing separator.
std::string absoluteFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(folder, ec);
    if (ec)
        return folder;
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Empty when `fileName` can be written in `folder`: the folder takes new
// files, or it holds that file and the file port may rewrite it in place.
std::optional<std::string> checkFolder(const std::string& folder, std::string_view fileName) {
    struct stat st {};
    std::string reason;
    if (::stat(folder.c_str(), &st) != 0)
        reason = std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
        reason = "not a folder";
    else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        reason = std::strerror(errno);
        if (nimb::StdFilePort::canRewriteInPlace(folder + "/" + std::string(fileName)))
            return std::nullopt;
    } else
        return std::nullopt;
    return "Cannot write " + std::string(fileName) + " into " + folder + ": " + reason;
}

std::vector<std::string> checkFolders(const ConsoleSettings& s) {
    std::vector<std::string> errors;
    if (auto e = checkFolder(s.metarFolder, "METAR.rwx"))
        errors.push_back(*e);
    if (s.rawFolder)
        if (auto e = checkFolder(*s.rawFolder, "raw_METAR.rwx"))
            errors.push_back(*e);
    return errors;
}

struct Outcome {
    std::optional<std::string> countText;
    // The update's sentence ("Updated 16:55 UTC: ... written to ...; 17Z.TXT
    // was not there yet"), after a download that wrote METAR.rwx.
    std::optional<std::string> resultLine;
    std::vector<std::string> errors;
    bool ok() const { return errors.empty(); }
};

// The length of a minute of --every: 60000 ms, unless the tests shorten it
// (NIMBULATOR_MINUTE_MS, 1 to 60000).
int minuteMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("NIMBULATOR_MINUTE_MS", &ok);
    return ok && ms >= 1 && ms <= 60000 ? ms : 60000;
}

// The length of a second of --wait-xplane: 1000 ms, unless the tests
// shorten it (NIMBULATOR_SECOND_MS, 2 to 1000).
int secondMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("NIMBULATOR_SECOND_MS", &ok);
    return ok && ms >= 2 && ms <= 1000 ? ms : 1000;
}

// The clock of the updates: the system's UTC time, or for tests the
// instant NIMBULATOR_UTC_NOW names (ISO 8601, "2026-12-18T16:55:00Z") and
// the time since the program started on from it.
nimb::CycleUpdate::Clock updateClock() {
    const QDateTime start =
        QDateTime::fromString(qEnvironmentVariable("NIMBULATOR_UTC_NOW"), Qt::ISODate);
    if (!start.isValid())
        return [] { return QDateTime::currentDateTimeUtc(); };
    const QDateTime realStart = QDateTime::currentDateTimeUtc();
    return [start, realStart] {
        return start.toUTC().addMSecs(realStart.msecsTo(QDateTime::currentDateTimeUtc()));
    };
}

Outcome failure(std::string message) {
    Outcome o;
    o.errors.push_back(std::move(message));
    return o;
}

// source: "The downloaded text", "The file F", for the message about a text
// without station reports.
Outcome processText(std::string_view text, const ConsoleSettings& settings,
                    const std::string& source, const nimb::CycleUpdateResult* update = nullptr) {
    Outcome outcome;
    outcome.errors = checkFolders(settings);
    if (!outcome.ok())
        return outcome;

    ConsoleDisplay display(settings, text);
    // No application folder: a file goes only into the folder the command
    // line names, never anywhere else should that folder vanish meanwhile.
    nimb::StdFilePort files{std::string()};
    const nimb::ProcessOptions options =
        update ? nimb::processOptions(*update) : nimb::ProcessOptions{};
    const nimb::ProcessResult result =
        nimb::processData(text, display.settings, display.stations, display.status, files, options);
    if (result.noReports)
        return failure(nimb::noReportsText(source));

    // The reason follows the number, which the window shows alone.
    if (result.raw.error != 0)
        outcome.errors.push_back("Error while saving raw file: " +
                                 nimb::errorWithReason(result.raw.error));
    if (result.filterKeptNothing) {
        outcome.errors.push_back(nimb::filterKeptNothingText(result.filterCodes));
        return outcome;
    }
    if (result.metar.error != 0)
        outcome.errors.push_back("Error while saving METAR file: " +
                                 nimb::errorWithReason(result.metar.error));
    outcome.countText = display.countText();
    if (update && outcome.countText && result.metar.written())
        outcome.resultLine = nimb::updatedText(
            update->startedUtc.toString(QStringLiteral("HH:mm 'UTC'")).toStdString(), "", result,
            result.metar.path, update->missing);
    if (!outcome.countText && result.metar.error == 0)
        outcome.errors.push_back("Error while saving METAR file: METAR.rwx could not be "
                                 "created in " +
                                 settings.metarFolder);
    return outcome;
}

// One run after the other: reads the input file or downloads the cycle file
// of the current UTC hour, then processes it.
class Runner {
  public:
    using Done = std::function<void(const Outcome&)>;

    Runner(const Options& options, const ConsoleSettings& settings, Done done)
        : options_(options), settings_(settings), done_(std::move(done)) {}

    bool busy() const { return busy_; }

    void start() {
        if (busy_)
            return;
        if (options_.input) {
            InputFile input;
            if (auto error = input.open(*options_.input)) {
                done_(failure(*error));
                return;
            }
            progress("Processing " + *options_.input);
            done_(processText(input.text(), settings_, "The file " + *options_.input));
            return;
        }
        if (auto errors = checkFolders(settings_); !errors.empty()) {
            Outcome o;
            o.errors = std::move(errors);
            done_(o);
            return;
        }
        ensureUpdate();
        busy_ = true;
        update_->start(options_.everyReport);
    }

    // Ends a download that is still running; no outcome follows.
    void abandon() {
        if (!busy_)
            return;
        busy_ = false;
        update_->cancel();
    }

  private:
    void progress(const std::string& text) const {
        if (!options_.quiet)
            printLine(stderr, text);
    }

    void ensureUpdate() {
        if (update_)
            return;
        socket_ = std::make_unique<HTTPSocket>();
        update_ = std::make_unique<nimb::CycleUpdate>(socket_.get());
        update_->setClock(updateClock());
        QObject::connect(update_.get(), &nimb::CycleUpdate::fileStarted, update_.get(),
                         [this](const QString& name, int index, int count) {
                             progress("Downloading " + update_->fileUrl().toStdString() + " (" +
                                      name.toStdString() + ", " + std::to_string(index) + " of " +
                                      std::to_string(count) + ")");
                         });
        QObject::connect(update_.get(), &nimb::CycleUpdate::finished, update_.get(),
                         [this](const nimb::CycleUpdateResult& result) {
                             if (!busy_)
                                 return;
                             busy_ = false;
                             progress("Received " + std::to_string(result.merged.size()) +
                                      " bytes");
                             done_(processText(std::string_view(result.merged.constData(),
                                                                std::size_t(result.merged.size())),
                                               settings_, "The downloaded text", &result));
                         });
        QObject::connect(update_.get(), &nimb::CycleUpdate::failed, update_.get(),
                         [this](const QString& reason) {
                             if (!busy_)
                                 return;
                             busy_ = false;
                             done_(failure("Download failed: " + reason.toStdString()));
                         });
    }

    const Options& options_;
    const ConsoleSettings& settings_;
    Done done_;
    std::unique_ptr<HTTPSocket> socket_;
    std::unique_ptr<nimb::CycleUpdate> update_;
    bool busy_ = false;
};

// --wait-xplane: after a run that wrote METAR.rwx, looks twice a second at
// the Log.txt of the X-Plane 12 installation whose plugin reads it, until the
// plugin's line about that very file came or the time is up, and prints
// what X-Plane 12 applied, or that it has not. A newer run's watch replaces
// one still under way, which says its last look first.
class XPlaneWait {
  public:
    using Prefix = std::function<std::string()>;

    XPlaneWait(std::string log, int seconds, std::chrono::milliseconds limit, bool quiet,
               std::function<void()> ended)
        : log_(std::move(log)), seconds_(seconds), limit_(limit), quiet_(quiet),
          ended_(std::move(ended)) {
        timer_.setInterval(std::max(1, secondMs() / 2));
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (watch_)
                conclude(watch_->look(nimb::xplane::AppliedWatch::Clock::now()));
        });
    }

    // Before X-Plane is told to reload: the log's end is taken before the
    // plugin can have read the new file. False when nothing is awaited.
    bool begin(const std::string& metarPath, Prefix prefix) {
        finishNow();
        std::optional<nimb::xplane::AppliedFile> file = nimb::xplane::appliedFileOf(metarPath);
        if (!file)
            return false;
        prefix_ = std::move(prefix);
        watch_ = std::make_unique<nimb::xplane::AppliedWatch>(
            log_, std::move(*file), limit_, nimb::xplane::AppliedWatch::Clock::now());
        if (!quiet_)
            printLine(stderr, prefix_() + "Waiting up to " + std::to_string(seconds_) +
                                  " s for X-Plane 12 to apply " + metarPath);
        timer_.start();
        return true;
    }

    bool waiting() const { return watch_ != nullptr; }

    void finishNow() {
        if (watch_)
            conclude(watch_->finish());
    }

    // Ends a watch under way without a word.
    void drop() {
        timer_.stop();
        watch_.reset();
    }

  private:
    void conclude(nimb::xplane::AppliedWatch::State state) {
        using State = nimb::xplane::AppliedWatch::State;
        if (state == State::Waiting)
            return;
        const std::string said =
            state == State::Applied
                ? nimb::xplane::appliedText(*watch_->airports(), std::time(nullptr))
                : std::string(nimb::xplane::kNotAppliedText);
        drop();
        printLine(stdout, prefix_() + said);
        if (ended_)
            ended_();
    }

    const std::string log_;
    const int seconds_; // as printed
    const std::chrono::milliseconds limit_;
    const bool quiet_;
    std::function<void()> ended_;
    Prefix prefix_;
    QTimer timer_;
    std::unique_ptr<nimb::xplane::AppliedWatch> watch_;
};

// SIGINT and SIGTERM are written into a pipe that the event loop watches, so
// that they are handled between two events, never inside a file write.
int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int sig) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// Empties the pipe, so that the notifier rests until the next signal.
void drainSignals() {
    unsigned char byte;
    while (::read(signalPipe[0], &byte, 1) > 0) {
    }
}

bool installSignalPipe() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &sa, nullptr) == 0 && ::sigaction(SIGTERM, &sa, nullptr) == 0;
}

std::string utcStamp() {
    return QDateTime::currentDateTimeUtc()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
        .toStdString();
}

// Prints the outcome of one run; `prefix` goes in front of every line. The
// count goes to standard output, as scripts read it; the update's sentence
// to standard error, unless quiet.
void report(const Outcome& outcome, const std::string& prefix, bool quiet) {
    if (outcome.countText)
        printLine(stdout, prefix + *outcome.countText);
    if (outcome.resultLine && !quiet)
        printLine(stderr, prefix + *outcome.resultLine);
    for (const std::string& e : outcome.errors)
        printLine(stderr, prefix + e);
}

// The end of one run: its outcome printed and, after a run that wrote
// METAR.rwx, the watch of X-Plane 12's log begun (when there is one) and
// X-Plane told to read it again when the command line asks for it; a failed
// send is a warning, not a failed run. True when a watch was begun.
// The command is that of the X-Plane the folder belongs to (reloadCommand):
// the plugin's for X-Plane 12.
bool finishRun(const Outcome& outcome, const std::string& prefix, const Options& options,
               const ConsoleSettings& settings, std::string_view reloadCommand,
               XPlaneWait* wait = nullptr, XPlaneWait::Prefix waitPrefix = {}) {
    report(outcome, prefix, options.quiet);
    if (!outcome.ok())
        return false;
    const bool waiting = wait && outcome.countText &&
                         wait->begin(
                             settings.metarFolder + "/METAR.rwx",
                             waitPrefix ? std::move(waitPrefix) : [] { return std::string(); });
    if (!options.reloadXPlane)
        return waiting;
    const nimb::xplane::SendResult sent =
        nimb::xplane::sendCommand(*options.reloadXPlane, reloadCommand);
    if (!sent.ok())
        printLine(stderr,
                  prefix + "Warning: X-Plane was not told to reload the weather: " + sent.error);
    else if (!options.quiet)
        printLine(stderr, prefix + "Told X-Plane at " +
                              nimb::xplane::formatAddress(*options.reloadXPlane) +
                              " to reload the weather");
    return waiting;
}

// The folder of the running executable.
std::string executableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// --install-xplane-plugin[=FOLDER]: the plugin folder copied into FOLDER, or
// into the one X-Plane 12 installation that X-Plane's lists name.
int installPlugin(const Options& options) {
    std::string target;
    if (options.pluginTarget) {
        target = absoluteFolder(*options.pluginTarget);
    } else {
        const nimb::xplane::PluginTarget chosen = nimb::xplane::onlyXPlane12(
            nimb::xplane::findInstallations(nimb::xplane::defaultListFolder()));
        if (!chosen.folder) {
            printLine(stderr, "nimbulator: " + chosen.error);
            return 1;
        }
        target = *chosen.folder;
    }
    const std::optional<std::string> plugin = nimb::xplane::findPluginFolder(executableFolder());
    if (!plugin) {
        printLine(stderr, "nimbulator: the X-Plane plugin is not beside this program (" +
                              executableFolder() + "): it was built or installed without it");
        return 1;
    }
    const nimb::xplane::PluginInstall done = nimb::xplane::installPlugin(*plugin, target);
    if (!done.ok()) {
        printLine(stderr, "nimbulator: the plugin was not installed: " + done.error);
        return 1;
    }
    printLine(stdout, "Installed the Nimbulator plugin into " + done.folder);
    return 0;
}

// --find-xplane: every installation found, "VERSION<tab>FOLDER" a line.
int findXPlane() {
    const nimb::xplane::InstallationSearch search =
        nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
    for (const nimb::xplane::Installation& i : search.installations)
        std::printf("%d\t%s\n", i.version, i.folder.c_str());
    std::fflush(stdout);
    if (search.installations.empty())
        printLine(stderr, "No X-Plane installation found; looked in " + search.searched());
    return 0;
}

} // namespace

bool wantsConsole(int argc, char** argv) {
    // This program's own options alone; any other argument is the window's.
    QStringList names;
    for (const QCommandLineOption& option : OwnOptions().all())
        names << option.names();
    for (const char* optional : OwnOptions::optionalValue)
        names << QString::fromLatin1(optional);
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && names.contains(optionName(QString::fromLocal8Bit(argv[i]))))
            return true;
    }
    return false;
}

int run(int argc, char** argv) {
    Options options;
    if (auto error = parse(argc, argv, options))
        return usageError(*error);
    if (options.mode == Mode::Help) {
        std::fputs(kUsage, stdout);
        std::fputs("\n", stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (options.mode == Mode::Version) {
        printLine(stdout, std::string("Nimbulator ") + settings::versionText);
        return 0;
    }
    if (options.mode == Mode::FindXPlane)
        return findXPlane();
    if (options.mode == Mode::Decode)
        return decodeCommand(options.decodeFile);
    if (options.mode == Mode::InstallPlugin)
        return installPlugin(options);

    if (options.filter)
        for (const std::string& code : *options.filter)
            if (!nimb::isFilterCode(code))
                printLine(stderr, "Warning: the --filter code '" + code +
                                      "' is not four letters or digits with a letter among "
                                      "them; no station report has it");

    ConsoleSettings settings;
    settings.filter = options.filter;
    settings.metarFolder = absoluteFolder(options.metarDir.value_or("."));
    if (options.rawDir)
        settings.rawFolder = absoluteFolder(*options.rawDir);
    settings.quiet = options.quiet;
    settings.everyReport = options.everyReport;
    settings.maxAgeHours = options.maxAgeHours;

    // A folder that cannot take the files is a mistake in the command line
    // or the set-up: stop before the first run.
    if (auto errors = checkFolders(settings); !errors.empty()) {
        report(Outcome{std::nullopt, std::nullopt, errors}, "", false);
        return 1;
    }
    std::string_view reloadCommand = nimb::xplane::kLoadRealWeatherCommand;
    std::optional<std::string> waitLog; // the Log.txt --wait-xplane watches
    {
        const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
        const std::optional<std::string> root =
            nimb::xplane::xplane12RootOf(settings.metarFolder, search.installations);
        const nimb::xplane::XPlane12Note note = nimb::xplane::xplane12Note(
            settings.metarFolder, search.installations,
            "nimbulator --install-xplane-plugin=\"" + root.value_or(std::string()) + "\"");
        if (note.fine && !options.quiet)
            printLine(stderr, settings.metarFolder + " is an X-Plane 12 folder: " + note.text);
        else if (!note.fine && !note.text.empty())
            printLine(stderr, "Warning: " + settings.metarFolder + " is an X-Plane 12 folder. " +
                                  note.text);
        reloadCommand = nimb::xplane::reloadCommandFor(settings.metarFolder, search.installations);
        if (options.waitXPlane) {
            waitLog = nimb::xplane::pluginLogOf(settings.metarFolder, search.installations);
            if (!waitLog)
                printLine(stderr, "Warning: --wait-xplane waits for the Nimbulator plugin of an "
                                  "X-Plane 12 folder, which does not read METAR.rwx in " +
                                      settings.metarFolder + "; nothing is awaited");
        }
    }

    std::signal(SIGPIPE, SIG_IGN);

    // A local file needs no event loop, unless X-Plane 12 is waited for:
    // the run is over when start() returns.
    if (options.mode == Mode::Once && options.input && !waitLog) {
        int status = 1;
        Runner runner(options, settings, [&](const Outcome& outcome) {
            finishRun(outcome, "", options, settings, reloadCommand);
            status = outcome.ok() ? 0 : 1;
        });
        runner.start();
        return status;
    }

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    if (!installSignalPipe()) {
        printLine(stderr, std::string("Cannot watch for signals: ") + std::strerror(errno));
        return 1;
    }
    QSocketNotifier signalWatch(signalPipe[0], QSocketNotifier::Read);

    // --wait-xplane's time, within the period of --every so that it never
    // delays the next run.
    const int waitSeconds = options.mode == Mode::Every && options.waitXPlane
                                ? std::min(*options.waitXPlane, options.minutes * 60)
                                : options.waitXPlane.value_or(kDefaultWaitSeconds);
    int status = 1; // of the run of --once
    std::unique_ptr<XPlaneWait> wait;
    if (waitLog)
        wait = std::make_unique<XPlaneWait>(
            *waitLog, waitSeconds,
            std::chrono::milliseconds(options.mode == Mode::Every
                                          ? std::min<qint64>(qint64(waitSeconds) * secondMs(),
                                                             qint64(options.minutes) * minuteMs())
                                          : qint64(waitSeconds) * secondMs()),
            options.quiet, [&] {
                if (options.mode == Mode::Once)
                    app.exit(status);
            });

    if (options.mode == Mode::Once) {
        Runner runner(options, settings, [&](const Outcome& outcome) {
            status = outcome.ok() ? 0 : 1;
            if (!finishRun(outcome, "", options, settings, reloadCommand, wait.get()))
                app.exit(status);
        });
        QObject::connect(&signalWatch, &QSocketNotifier::activated, &app, [&] {
            drainSignals();
            if (!runner.busy()) {
                // METAR.rwx was written; only the wait for X-Plane ends
                if (wait)
                    wait->drop();
                app.exit(status);
                return;
            }
            runner.abandon();
            printLine(stderr, "Download abandoned; METAR.rwx left as it was");
            app.exit(1);
        });
        QTimer::singleShot(0, &app, [&] { runner.start(); });
        return app.exec();
    }

    Runner runner(options, settings, [&](const Outcome& outcome) {
        finishRun(outcome, utcStamp() + "  ", options, settings, reloadCommand, wait.get(),
                  [] { return utcStamp() + "  "; });
    });
    QTimer every;
    every.setInterval(options.minutes * minuteMs());
    // A run still downloading when the next one is due is left to finish.
    QObject::connect(&every, &QTimer::timeout, &app, [&] {
        if (wait)
            wait->finishNow();
        runner.start();
    });
    QObject::connect(&signalWatch, &QSocketNotifier::activated, &app, [&] {
        drainSignals();
        every.stop();
        if (wait)
            wait->drop();
        if (runner.busy()) {
            runner.abandon();
            if (!options.quiet)
                printLine(stderr, "Download abandoned; METAR.rwx left as it was");
        }
        app.exit(0);
    });
    every.start();
    QTimer::singleShot(0, &app, [&] { runner.start(); });
    return app.exec();
}

} // namespace cli
