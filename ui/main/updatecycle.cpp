// The run and the automatic update cycle of the main window.
#include "ui/main/updatecycle.h"

#include "prefs/cprefs.h"
#include "state/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

constexpr const char* kNextUpdateOff = "Next update: off";

} // namespace

UpdateCycle::UpdateCycle(const Controls& controls, Downloads downloads, const Settings& settings,
                         QObject* parent)
    : QObject(parent), c_(controls), downloads_(std::move(downloads)), s_(settings) {}

// The hour of the cycle file is the UTC hour of t.
QString UpdateCycle::downloadTitle(const QDateTime& t) {
    const int hour = t.toUTC().time().hour();
    return QStringLiteral("Current downloading METAR for ") +
           QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')) + QStringLiteral(":00 UTC");
}

void UpdateCycle::begin() {
    ++id_;
    active_ = true;
    c_.run->setText(QStringLiteral("Stop"));
}

void UpdateCycle::end() {
    active_ = false;
    c_.timer->stop();
    c_.run->setText(QStringLiteral("Run"));
    // The label never announces an update that will not come; until a cycle
    // was first armed it keeps its initial text.
    if (!announced_.isEmpty() && c_.nextUpdate->text() == announced_)
        c_.nextUpdate->setText(QString::fromLatin1(kNextUpdateOff));
}

void UpdateCycle::arm() {
    c_.timer->setInterval(s_.periodMs);
    c_.timer->setSingleShot(false);
    c_.timer->start();
    announce(nimbclock::now().addMSecs(s_.periodMs));
}

void UpdateCycle::announce(const QDateTime& when) {
    announced_ =
        QStringLiteral("Next update: ") + when.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    c_.nextUpdate->setText(announced_);
}

void UpdateCycle::refreshCaption() {
    c_.run->setText(active_ ? QStringLiteral("Stop") : QStringLiteral("Run"));
}

void UpdateCycle::quit() {
    if (!active_)
        return;
    const quint64 run = id_;
    end();
    downloads_.cancel(run);
}

bool UpdateCycle::isCurrent(quint64 run) const {
    return active_ && run == id_;
}

void UpdateCycle::downloadEnded(quint64 run) {
    if (!isCurrent(run))
        return;
    // With automatic updates the run goes on: the cycle is armed when the
    // download window has lingered.
    if (!c_.autoUpdate->isChecked())
        end();
}

void UpdateCycle::stepDone(quint64 run) {
    if (!isCurrent(run))
        return;
    if (c_.autoUpdate->isChecked())
        arm();
    else
        end();
}

void UpdateCycle::downloadCancelled(quint64 run, bool transferring) {
    if (!isCurrent(run))
        return;
    end();
    if (transferring)
        emit cancelledTransfer();
}

void UpdateCycle::runPressed() {
    if (!active_) {
        // Never a second download beside one that is still under way.
        if (downloads_.busy(std::nullopt))
            return;
        begin();
        const QDateTime t = nimbclock::now();
        emit downloadWanted(id_, t, downloadTitle(t));
    } else {
        // Stop: the cycle ends, and a transfer of the run under way is
        // cancelled as the download window's Cancel does; nothing of it is
        // processed.
        const quint64 run = id_;
        end();
        if (downloads_.cancel(run) > 0)
            emit stoppedTransfer();
    }
}

void UpdateCycle::timerExpired() {
    const QDateTime t = nimbclock::now();
    // The timer runs only within a run; an expiry carries it on.
    if (!active_)
        begin();
    if (!downloads_.windowOpen() && !downloads_.busy(std::nullopt)) {
        c_.timer->stop();
        emit downloadWanted(id_, t, QString());
        return;
    }
    // Still busy: the timer stays armed and expires again one period on.
    announce(t.addMSecs(c_.timer->interval()));
}

void UpdateCycle::periodChosen() {
    const int row = c_.period->currentIndex();
    if (row < 0)
        return;
    const double minutes = c_.period->itemText(row).toDouble();
    const double ms = std::trunc(minutes * 60.0 * 1000.0);
    if (ms >= 1 && ms <= double(std::numeric_limits<std::int32_t>::max()))
        s_.periodMs = std::int32_t(ms);
    if (s_.prefs)
        s_.prefs->autoDownloadPeriod = row;
    emit settingChanged();
}

void UpdateCycle::autoUpdateToggled(bool restoring) {
    const bool on = c_.autoUpdate->isChecked();
    if (s_.prefs)
        s_.prefs->autoDownload = on;
    emit settingChanged();
    if (restoring || on)
        return; // checking it starts nothing; Run does
    // Unchecked: no further automatic download. A download of the run that
    // is still under way finishes the run when it ends.
    c_.timer->stop();
    if (active_ && !downloads_.busy(id_))
        end();
}
