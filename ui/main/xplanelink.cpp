// The main window's link to X-Plane: the "X-Plane" menu, telling X-Plane to
// read METAR.rwx again after each update, the X-Plane 12 warning, and what
// X-Plane 12's log says the plugin applied.
#include "prefs/cprefs.h"
#include "processing/resulttext.h"
#include "seams/seams.h"
#include "state/clock.h"
#include "state/globals.h"
#include "ui/main/mainwnd.h"
#include "ui/main/moresettings.h"
#include "xplane/appliedlog.h"
#include "xplane/plugin.h"
#include "xplane/xplane.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace {

QSettings moreSettings() {
    return moresettings::file();
}

const QString kReloadKey = QStringLiteral("xplane/reloadWeather");
const QString kAddressKey = QStringLiteral("xplane/address");

QString fromStd(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

nimb::xplane::UdpAddress storedAddress() {
    const nimb::xplane::ParsedAddress parsed =
        nimb::xplane::parseAddress(moreSettings().value(kAddressKey).toString().toStdString());
    return parsed.address.value_or(nimb::xplane::UdpAddress{std::string(nimb::xplane::kDefaultHost),
                                                            nimb::xplane::kDefaultPort});
}

} // namespace

void mainWnd::restoreXPlaneLink() {
    reloadXPlane_ = moreSettings().value(kReloadKey, false).toBool();
    if (QAction* reload = menu_.reloadXPlane) {
        const QSignalBlocker block(reload);
        reload->setChecked(reloadXPlane_);
    }
}

void mainWnd::XPlaneReload_Action() {
    QSettings s = moreSettings();
    reloadXPlane_ = menu_.reloadXPlane && menu_.reloadXPlane->isChecked();
    s.setValue(kReloadKey, reloadXPlane_);
    if (const std::optional<QString> why = moresettings::sync(s))
        settingsNotSaved(s.fileName(), *why);
}

void mainWnd::XPlaneAddress_Action() {
    const QString current = fromStd(nimb::xplane::formatAddress(storedAddress()));
    const std::optional<QString> entered = seams::getText(
        this, QStringLiteral("X-Plane Address"),
        QStringLiteral("X-Plane's UDP receive address (host:port, 49000 unless changed in "
                       "X-Plane's network settings):"),
        current);
    if (!entered)
        return;
    const nimb::xplane::ParsedAddress parsed = nimb::xplane::parseAddress(entered->toStdString());
    if (!parsed.ok()) {
        // the address stays as it was
        showLastResult(fromStd(parsed.error) + QStringLiteral("; the address stays ") + current +
                       QLatin1Char('.'));
        return;
    }
    QSettings s = moreSettings();
    s.setValue(kAddressKey, fromStd(nimb::xplane::formatAddress(*parsed.address)));
    if (const std::optional<QString> why = moresettings::sync(s))
        settingsNotSaved(s.fileName(), *why);
}

QString mainWnd::updateWritten(const std::string& folder) {
    if (!reloadXPlane_)
        return QString();
    const nimb::xplane::UdpAddress to = storedAddress();
    // X-Plane 12 reads METAR.rwx through the plugin, which has a command of
    // its own.
    const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
    const nimb::xplane::SendResult sent =
        nimb::xplane::sendCommand(to, nimb::xplane::reloadCommandFor(folder, search.installations));
    if (sent.ok())
        return QString();
    return QStringLiteral("X-Plane was not told to reload the weather: ") + fromStd(sent.error);
}

QString mainWnd::xplane12Note(const std::string& folder) {
    const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
    return fromStd(nimb::xplane::xplane12Note(folder, search.installations,
                                              "X-Plane > Install X-Plane 12 Plugin...")
                       .text);
}

void mainWnd::setXPlaneWatchTiming(std::chrono::milliseconds limit,
                                   std::chrono::milliseconds every) {
    xplaneWatchLimit_ = limit;
    xplaneWatchEvery_ = every;
}

// The watch begins here, before X-Plane is told to reload: the log's end is
// taken before the plugin can have read the new file.
std::unique_ptr<nimb::xplane::AppliedWatch>
mainWnd::prepareXPlaneWatch(const std::string& metarPath) {
    const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
    const std::optional<std::string> log =
        nimb::xplane::pluginLogOf(nimb::folderOf(metarPath), search.installations);
    if (!log)
        return nullptr;
    std::optional<nimb::xplane::AppliedFile> file = nimb::xplane::appliedFileOf(metarPath);
    if (!file)
        return nullptr;
    return std::make_unique<nimb::xplane::AppliedWatch>(*log, std::move(*file), xplaneWatchLimit_,
                                                        nimb::xplane::AppliedWatch::Clock::now());
}

void mainWnd::startXPlaneWatch(std::unique_ptr<nimb::xplane::AppliedWatch> watch) {
    stopXPlaneWatch();
    if (!watch)
        return;
    xplaneWatch_ = std::move(watch);
    timer_xplaneApplied->start(xplaneWatchEvery_);
}

void mainWnd::stopXPlaneWatch() {
    timer_xplaneApplied->stop();
    xplaneWatch_.reset();
}

void mainWnd::timer_xplaneApplied_Action() {
    using State = nimb::xplane::AppliedWatch::State;
    if (!xplaneWatch_) {
        timer_xplaneApplied->stop();
        return;
    }
    const State state = xplaneWatch_->look(nimb::xplane::AppliedWatch::Clock::now());
    if (state == State::Waiting)
        return;
    const QString said =
        state == State::Applied
            ? fromStd(nimb::xplane::appliedText(*xplaneWatch_->airports(),
                                                std::time_t(nimbclock::now().toSecsSinceEpoch())))
            : fromStd(nimb::xplane::kNotAppliedText);
    stopXPlaneWatch();
    // After the line that says what was written, before the notes under it.
    QString text = tx_lastResult->text();
    qsizetype end = text.indexOf(QLatin1Char('\n'));
    if (end < 0)
        end = text.size();
    text.insert(end, QStringLiteral(" \u00B7 ") + said);
    setResultText(text);
    emit xplaneWatchEnded();
}

// The plugin through which X-Plane 12 reads METAR.rwx, copied into the
// X-Plane 12 folder the pilot chooses; the dialog opens in the X-Plane 12
// installation that X-Plane's lists name.
void mainWnd::XPlaneInstallPlugin_Action() {
    const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
    QString start;
    for (const nimb::xplane::Installation& i : search.installations)
        if (i.version == 12 && start.isEmpty())
            start = fromStd(i.folder);
    const QString chosen = seams::getExistingDirectory(this, start);
    if (chosen.isEmpty())
        return;
    const std::optional<std::string> plugin =
        nimb::xplane::findPluginFolder(QCoreApplication::applicationDirPath().toStdString());
    if (!plugin) {
        showLastResult(
            QStringLiteral("The plugin was not installed: it is not beside this program (%1).")
                .arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())));
        return;
    }
    const nimb::xplane::PluginInstall done =
        nimb::xplane::installPlugin(*plugin, chosen.toStdString());
    if (!done.ok()) {
        showLastResult(QStringLiteral("The plugin was not installed: ") + fromStd(done.error) +
                       QLatin1Char('.'));
        return;
    }
    showLastResult(
        QStringLiteral("The Nimbulator plugin was installed into %1. X-Plane 12.3 or newer reads "
                       "METAR.rwx of %2 through it from its next start.")
            .arg(QDir::toNativeSeparators(fromStd(done.folder)), QDir::toNativeSeparators(chosen)));
}

QString mainWnd::metarDialogStart() const {
    const std::string app = globals::currPrefs ? globals::currPrefs->appFolder() : std::string();
    if (globals::rwxPath && *globals::rwxPath != app)
        return QString::fromStdString(*globals::rwxPath);
    // Still the application's folder: an X-Plane that reads METAR.rwx is
    // the likely choice.
    const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
    if (const auto start = nimb::xplane::dialogStartFolder(search.installations))
        return QString::fromStdString(*start);
    return QString();
}
