#include "console/runcommand.h"

#include "base/sanitizers.h"
#include "console/clocks.h"
#include "console/consoleport.h"
#include "console/messages.h"
#include "console/runner.h"
#include "console/xplanewait.h"
#include "processing/reportline.h"
#include "xplane/appliedlog.h"
#include "xplane/metarstate.h"
#include "xplane/plugininstall.h"
#include "xplane/xplane.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace cli {

namespace {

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

// The end of one run: its outcome printed and, after a run that wrote
// METAR.rwx, what it did about X-Plane: the watch of X-Plane 12's log that it
// began (--wait-xplane), and that X-Plane was told to read the file again
// (the command of the X-Plane the folder belongs to: the plugin's for
// X-Plane 12); a failed send is a warning, not a failed run. True when a
// watch was begun.
bool finishRun(const Outcome& outcome, const std::string& prefix, const Options& options,
               const ConsoleSettings& settings, XPlaneWait* wait = nullptr,
               XPlaneWait::Prefix waitPrefix = {}) {
    report(outcome, prefix, options.quiet);
    const nimb::XPlaneTold& told = outcome.told;
    if (wait && told.watching)
        wait->began(settings.metarFolder + "/METAR.rwx", std::move(waitPrefix));
    if (told.to) {
        if (!told.sent.ok())
            printLine(stderr, prefix + text::reloadNotSent(told.sent.error));
        else if (!options.quiet)
            printLine(stderr, prefix + text::toldXPlane(nimb::xplane::formatAddress(*told.to)));
    }
    return told.watching;
}

// The end of a run of --once that went through the event loop, once
// METAR.rwx is written and renamed, the copies of the cycle files are
// written and every message is out: the process leaves without the teardown
// of Qt's objects and of the libraries (libcurl's and OpenSSL's own end),
// which changes nothing on disk or on the console and took half a
// millisecond of a download of three files. Built with the address
// sanitizer, the ordinary end, which the leak check needs.
int leave(int code) {
    if constexpr (nimb::kSanitized) {
        return code;
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

int runCommand(const Options& options, char* argv0) {
    if (options.filter)
        for (const std::string& code : *options.filter)
            if (!nimb::isFilterCode(code))
                printLine(stderr, text::filterCodeWarning(code));

    ConsoleSettings settings;
    settings.filter = options.filter;
    settings.metarFolder = absoluteFolder(options.metarDir.value_or("."));
    if (options.rawDir)
        settings.rawFolder = absoluteFolder(*options.rawDir);
    settings.quiet = options.quiet;
    settings.everyReport = options.everyReport;
    settings.maxAgeHours = options.maxAgeHours;
    settings.historical = options.historical;

    // A folder that cannot take the files is a mistake in the command line
    // or the set-up: stop before the first run.
    if (auto errors = checkFolders(settings); !errors.empty()) {
        Outcome outcome;
        outcome.errors = errors;
        report(outcome, "", false);
        return 1;
    }
    // X-Plane's lists, read once here: for what is said of the folder at
    // the start, and by the first run (the later runs of --every read them
    // again each).
    std::optional<std::vector<nimb::xplane::Installation>> lists =
        nimb::xplane::findInstallations(nimb::xplane::defaultListFolder()).installations;
    std::optional<std::string> waitLog; // the Log.txt --wait-xplane watches
    {
        const std::optional<std::string> root =
            nimb::xplane::xplane12RootOf(settings.metarFolder, *lists);
        const nimb::xplane::XPlane12Note note = nimb::xplane::xplane12Note(
            settings.metarFolder, *lists,
            "nimbulator --install-xplane-plugin=\"" + root.value_or(std::string()) + "\"");
        if (note.fine && !options.quiet)
            printLine(stderr, text::xplane12Folder(settings.metarFolder, note.text));
        else if (!note.fine && !note.text.empty())
            printLine(stderr, text::xplane12FolderWarning(settings.metarFolder, note.text));
        if (const std::string elsewhere =
                nimb::xplane::pluginElsewhereWarning(settings.metarFolder, *lists);
            !elsewhere.empty() && !options.quiet)
            printLine(stderr, text::warning(elsewhere));
        if (options.waitXPlane) {
            waitLog = nimb::xplane::pluginLogOf(settings.metarFolder, *lists);
            if (!waitLog)
                printLine(stderr, text::nothingAwaited(settings.metarFolder));
        }
    }

    std::signal(SIGPIPE, SIG_IGN);

    // A local file needs no event loop, unless X-Plane 12 is waited for:
    // the run is over when start() returns.
    if (options.mode == Mode::Once && options.input && !waitLog) {
        int status = 1;
        Runner runner(options, settings, [&](const Outcome& outcome) {
            finishRun(outcome, "", options, settings);
            status = outcome.ok() ? 0 : 1;
        });
        runner.start(std::move(lists));
        return status;
    }

    // libcurl's libraries include GnuTLS (for RTMP, which is never used
    // here), whose load sets itself up at once unless told not to: 0.3 ms
    // of the load of libcurl. Whoever uses GnuTLS sets it up first (libcurl
    // and librtmp do), so nothing is lost. Set while this process has no
    // other thread, and a value of the user's own is kept.
    if (!options.input)
        ::setenv("GNUTLS_NO_IMPLICIT_INIT", "1", 0);

    int qtArgc = 1;
    char* qtArgv[] = {argv0, nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    if (!installSignalPipe()) {
        printLine(stderr, text::cannotWatchSignals(errno));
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
            waitSeconds,
            std::chrono::milliseconds(options.mode == Mode::Every
                                          ? std::min<qint64>(qint64(waitSeconds) * secondMs(),
                                                             qint64(options.minutes) * minuteMs())
                                          : qint64(waitSeconds) * secondMs()),
            options.quiet, [&] {
                if (options.mode == Mode::Once)
                    app.exit(status);
            });

    if (options.mode == Mode::Once) {
        int code = 1;
        {
            Runner runner(
                options, settings,
                [&](const Outcome& outcome) {
                    status = outcome.ok() ? 0 : 1;
                    if (!finishRun(outcome, "", options, settings, wait.get()))
                        app.exit(status);
                },
                wait ? wait->watch() : nullptr);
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
                printLine(stderr, text::kDownloadAbandoned);
                app.exit(1);
            });
            QTimer::singleShot(0, &app, [&] { runner.start(std::move(lists)); });
            code = app.exec();
        } // the runner's end waits for the copies of the cycle files being written
        return leave(code);
    }

    Runner runner(
        options, settings,
        [&](const Outcome& outcome) {
            finishRun(outcome, utcStamp() + "  ", options, settings, wait.get(),
                      [] { return utcStamp() + "  "; });
        },
        wait ? wait->watch() : nullptr);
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
                printLine(stderr, text::kDownloadAbandoned);
        }
        app.exit(0);
    });
    every.start();
    QTimer::singleShot(0, &app, [&] { runner.start(std::move(lists)); });
    return app.exec();
}

} // namespace cli
