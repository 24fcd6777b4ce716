#include "console/cli.h"

#include "console/consoleport.h"
#include "console/decodecommand.h"
#include "console/inputfile.h"
#include "download/httpsocket.h"
#include "processing/processdata.h"
#include "processing/reportline.h"
#include "processing/resulttext.h"
#include "processing/stdfileport.h"
#include "settings/settings.h"
#include "xplane/plugin.h"
#include "xplane/xplane.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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
    "                  [--metar-dir DIR] [--raw-dir DIR] [--reload-xplane[=HOST:PORT]] [--quiet]\n"
    "       nimbulator --decode [FILE]\n"
    "       nimbulator --install-xplane-plugin[=FOLDER]\n"
    "       nimbulator --find-xplane | --help | --version\n";

// The short form, after a mistake in the command line.
constexpr const char* kShortUsage =
    "usage: nimbulator --once|--every MINUTES [--input FILE] [--filter CODES] "
    "[--max-age HOURS|--all-reports] [--metar-dir DIR] "
    "[--raw-dir DIR] [--reload-xplane[=HOST:PORT]] [--quiet] | --decode [FILE] | "
    "--install-xplane-plugin[=FOLDER] | --find-xplane | --help | --version\n";

constexpr const char* kHelp =
    "Updates METAR.rwx for X-Plane without opening a window.\n"
    "\n"
    "  --once               download the cycle file of the current UTC hour (or read\n"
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

// A whole number from low to high, written in at most three digits.
std::optional<int> parseWhole(std::string_view text, int low, int high) {
    if (text.empty() || text.size() > 3)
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
    static constexpr const char* optionalValue[] = {"reload-xplane", "install-xplane-plugin"};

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
        const std::optional<int> minutes = parseWhole(value(own.every), kMinMinutes, kMaxMinutes);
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

Outcome failure(std::string message) {
    Outcome o;
    o.errors.push_back(std::move(message));
    return o;
}

// source: "The downloaded text", "The file F", for the message about a text
// without station reports.
Outcome processText(std::string_view text, const ConsoleSettings& settings,
                    const std::string& source) {
    Outcome outcome;
    outcome.errors = checkFolders(settings);
    if (!outcome.ok())
        return outcome;

    ConsoleDisplay display(settings, text);
    // No application folder: a file goes only into the folder the command
    // line names, never anywhere else should that folder vanish meanwhile.
    nimb::StdFilePort files{std::string()};
    const nimb::ProcessResult result = nimb::processData(text, display, files);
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
        ensureSocket();
        const QString url = settings::cycleUrl(QDateTime::currentDateTimeUtc().time().hour());
        progress("Downloading " + url.toStdString());
        busy_ = true;
        socket_->Get(url);
    }

    // Ends a download that is still running; no outcome follows.
    void abandon() {
        if (!busy_)
            return;
        busy_ = false;
        socket_->Close();
    }

  private:
    void progress(const std::string& text) const {
        if (!options_.quiet)
            printLine(stderr, text);
    }

    void ensureSocket() {
        if (socket_)
            return;
        socket_ = std::make_unique<HTTPSocket>();
        QObject::connect(
            socket_.get(), &HTTPSocket::PageReceived, socket_.get(),
            [this](const QString&, int status, const InternetHeaders&, const QByteArray& content) {
                if (!busy_)
                    return;
                busy_ = false;
                if (status != 200) {
                    done_(failure("Download failed: HTTP " + std::to_string(status)));
                    return;
                }
                progress("Received " + std::to_string(content.size()) + " bytes");
                done_(
                    processText(std::string_view(content.constData(), std::size_t(content.size())),
                                settings_, "The downloaded text"));
            });
        QObject::connect(socket_.get(), &HTTPSocket::Error, socket_.get(),
                         [this](int, const QString& reason) {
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
    bool busy_ = false;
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

// Prints the outcome of one run; `prefix` goes in front of every line.
void report(const Outcome& outcome, const std::string& prefix) {
    if (outcome.countText)
        printLine(stdout, prefix + *outcome.countText);
    for (const std::string& e : outcome.errors)
        printLine(stderr, prefix + e);
}

// The end of one run: its outcome printed and, after a run that wrote
// METAR.rwx, X-Plane told to read it again when the command line asks for
// it; a failed send is a warning, not a failed run.
// The command is that of the X-Plane the folder belongs to (reloadCommand):
// the plugin's for X-Plane 12.
void finishRun(const Outcome& outcome, const std::string& prefix, const Options& options,
               std::string_view reloadCommand) {
    report(outcome, prefix);
    if (!outcome.ok() || !options.reloadXPlane)
        return;
    const nimb::xplane::SendResult sent =
        nimb::xplane::sendCommand(*options.reloadXPlane, reloadCommand);
    if (!sent.ok())
        printLine(stderr,
                  prefix + "Warning: X-Plane was not told to reload the weather: " + sent.error);
    else if (!options.quiet)
        printLine(stderr, prefix + "Told X-Plane at " +
                              nimb::xplane::formatAddress(*options.reloadXPlane) +
                              " to reload the weather");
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
        report(Outcome{std::nullopt, errors}, "");
        return 1;
    }
    std::string_view reloadCommand = nimb::xplane::kLoadRealWeatherCommand;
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
    }

    std::signal(SIGPIPE, SIG_IGN);

    // A local file needs no event loop: the run is over when start() returns.
    if (options.mode == Mode::Once && options.input) {
        int status = 1;
        Runner runner(options, settings, [&](const Outcome& outcome) {
            finishRun(outcome, "", options, reloadCommand);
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

    if (options.mode == Mode::Once) {
        Runner runner(options, settings, [&](const Outcome& outcome) {
            finishRun(outcome, "", options, reloadCommand);
            app.exit(outcome.ok() ? 0 : 1);
        });
        QObject::connect(&signalWatch, &QSocketNotifier::activated, &app, [&] {
            drainSignals();
            runner.abandon();
            printLine(stderr, "Download abandoned; METAR.rwx left as it was");
            app.exit(1);
        });
        QTimer::singleShot(0, &app, [&] { runner.start(); });
        return app.exec();
    }

    Runner runner(options, settings, [&](const Outcome& outcome) {
        finishRun(outcome, utcStamp() + "  ", options, reloadCommand);
    });
    QTimer every;
    every.setInterval(options.minutes * minuteMs());
    // A run still downloading when the next one is due is left to finish.
    QObject::connect(&every, &QTimer::timeout, &app, [&] { runner.start(); });
    QObject::connect(&signalWatch, &QSocketNotifier::activated, &app, [&] {
        drainSignals();
        every.stop();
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
