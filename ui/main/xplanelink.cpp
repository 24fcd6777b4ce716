// The main window's link to X-Plane: the "X-Plane" menu, where X-Plane is
// told to read METAR.rwx again after each update, the X-Plane 12 note, what
// METAR.rwx holds, and what X-Plane 12's log says the plugin applied.
#include "ui/main/xplanelink.h"

#include "processing/resulttext.h"
#include "seams/seams.h"
#include "state/clock.h"
#include "ui/main/moresettings.h"
#include "ui/main/resultwords.h"
#include "xplane/plugininstall.h"
#include "xplane/xplane.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QTimer>

namespace {

const QString kReloadKey = QStringLiteral("xplane/reloadWeather");
const QString kAddressKey = QStringLiteral("xplane/address");

QString fromStd(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

nimb::xplane::UdpAddress storedAddress() {
    const nimb::xplane::ParsedAddress parsed = nimb::xplane::parseAddress(
        moresettings::file().value(kAddressKey).toString().toStdString());
    return parsed.address.value_or(nimb::xplane::UdpAddress{std::string(nimb::xplane::kDefaultHost),
                                                            nimb::xplane::kDefaultPort});
}

} // namespace

XPlaneLink::XPlaneLink(QAction* reload, QTimer* watchTimer, QWidget* dialogParent, QObject* parent)
    : QObject(parent), reload_(reload), dialogParent_(dialogParent), watch_(watchTimer) {
    // "applied ... at hh:mm UTC" by the window's clock
    watch_.setClock([] { return std::time_t(nimbclock::now().toSecsSinceEpoch()); });
    connect(&watch_, &nimb::XPlaneWatch::ended, this, &XPlaneLink::watchEnded);
}

XPlaneLink::~XPlaneLink() = default;

void XPlaneLink::restore() {
    reloadOn_ = moresettings::file().value(kReloadKey, false).toBool();
    if (reload_) {
        const QSignalBlocker block(reload_);
        reload_->setChecked(reloadOn_);
    }
}

void XPlaneLink::reloadToggled() {
    QSettings s = moresettings::file();
    reloadOn_ = reload_ && reload_->isChecked();
    s.setValue(kReloadKey, reloadOn_);
    if (const std::optional<QString> why = moresettings::sync(s))
        emit notSaved(s.fileName(), *why);
}

void XPlaneLink::askAddress() {
    const QString current = fromStd(nimb::xplane::formatAddress(storedAddress()));
    const std::optional<QString> entered = seams::getText(
        dialogParent_, QStringLiteral("X-Plane Address"),
        QStringLiteral("X-Plane's UDP receive address (host:port, 49000 unless changed in "
                       "X-Plane's network settings):"),
        current);
    if (!entered)
        return;
    const nimb::xplane::ParsedAddress parsed = nimb::xplane::parseAddress(entered->toStdString());
    if (!parsed.ok()) {
        emit said(resultwords::addressRefused(fromStd(parsed.error), current));
        return;
    }
    QSettings s = moresettings::file();
    s.setValue(kAddressKey, fromStd(nimb::xplane::formatAddress(*parsed.address)));
    if (const std::optional<QString> why = moresettings::sync(s))
        emit notSaved(s.fileName(), *why);
}

std::optional<nimb::xplane::UdpAddress> XPlaneLink::reloadTarget() const {
    if (!reloadOn_)
        return std::nullopt;
    return storedAddress();
}

QString XPlaneLink::folderNote(const std::string& folder) {
    const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
    return fromStd(nimb::xplane::xplane12Note(folder, search.installations,
                                              "X-Plane > Install X-Plane 12 Plugin...")
                       .text);
}

QString XPlaneLink::metarDialogStart(const std::optional<std::string>& metarFolder,
                                     const std::string& appFolder) {
    if (metarFolder && *metarFolder != appFolder)
        return QString::fromStdString(*metarFolder);
    // Still the application's folder: an X-Plane that reads METAR.rwx is
    // the likely choice.
    const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
    if (const auto start = nimb::xplane::dialogStartFolder(search.installations))
        return QString::fromStdString(*start);
    return QString();
}

QStringList XPlaneLink::metarState(const std::string& folder,
                                   const nimb::xplane::MetarFileState& state,
                                   const std::vector<nimb::xplane::Installation>& installations) {
    QStringList lines{
        fromStd(nimb::xplane::metarStateText(state, nimb::xplane::placeName(folder, installations),
                                             nimbclock::now().toSecsSinceEpoch()))};
    if (const std::string elsewhere = nimb::xplane::pluginElsewhereWarning(folder, installations);
        !elsewhere.empty())
        lines << fromStd(elsewhere) + QLatin1Char('.');
    return lines;
}

QStringList XPlaneLink::metarState(const std::optional<std::string>& folder) {
    if (!folder)
        return {};
    return metarState(
        *folder, nimb::xplane::metarFileState(*folder),
        nimb::xplane::findInstallations(nimb::xplane::defaultListFolder()).installations);
}

void XPlaneLink::setWatchTiming(std::chrono::milliseconds limit, std::chrono::milliseconds every) {
    watch_.setTiming(limit, every);
}

void XPlaneLink::stopWatch() {
    watch_.drop();
}

// The dialog opens in the X-Plane 12 installation that X-Plane's lists name.
void XPlaneLink::installPlugin() {
    const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
    QString start;
    for (const nimb::xplane::Installation& i : search.installations)
        if (i.version == 12 && start.isEmpty())
            start = fromStd(i.folder);
    const QString chosen = seams::getExistingDirectory(dialogParent_, start);
    if (chosen.isEmpty())
        return;
    const std::optional<std::string> plugin =
        nimb::xplane::findPluginFolder(QCoreApplication::applicationDirPath().toStdString());
    if (!plugin) {
        emit said(resultwords::pluginNotBeside(
            QDir::toNativeSeparators(QCoreApplication::applicationDirPath())));
        return;
    }
    const nimb::xplane::PluginInstall done =
        nimb::xplane::installPlugin(*plugin, chosen.toStdString());
    if (!done.ok()) {
        emit said(resultwords::pluginNotInstalled(fromStd(done.error)));
        return;
    }
    emit said(resultwords::pluginInstalled(QDir::toNativeSeparators(fromStd(done.folder)),
                                           QDir::toNativeSeparators(chosen)));
}

// The dialog opens in the X-Plane 12 installation that has the plugin, else
// in the first that X-Plane's lists name.
void XPlaneLink::removePlugin() {
    const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
    QString start, withPlugin;
    for (const nimb::xplane::Installation& i : search.installations) {
        if (i.version != 12)
            continue;
        if (start.isEmpty())
            start = fromStd(i.folder);
        if (withPlugin.isEmpty() && nimb::xplane::hasPlugin(i.folder))
            withPlugin = fromStd(i.folder);
    }
    if (!withPlugin.isEmpty())
        start = withPlugin;
    const QString chosen = seams::getExistingDirectory(
        dialogParent_, start, QStringLiteral("Remove the Nimbulator plugin from X-Plane 12"));
    if (chosen.isEmpty())
        return;
    const nimb::xplane::PluginRemoval done =
        nimb::xplane::uninstallPlugin(QDir::cleanPath(chosen).toStdString());
    QStringList lines;
    for (const std::string& line : nimb::xplane::removalLines(done))
        lines << QDir::toNativeSeparators(fromStd(line));
    emit said(resultwords::utcNow() + QStringLiteral(": ") + lines.join(QLatin1Char('\n')));
}
