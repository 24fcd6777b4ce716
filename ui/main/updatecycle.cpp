// The run control and the automatic update cycle of the main window.
#include "prefs/cprefs.h"
#include "state/clock.h"
#include "state/globals.h"
#include "ui/download/dlwnd.h"
#include "ui/main/mainwnd.h"
#include "ui/main/windowdisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// The hour of the cycle file: the UTC hour of t.
int cycleHour(const QDateTime& t) {
    return t.toUTC().time().hour();
}

QString twoDigits(int hour) {
    return QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
}

constexpr const char* kNextUpdateOff = "Next update: off";

} // namespace

void mainWnd::beginRun() {
    ++runId_;
    runActive_ = true;
    bt_Run->setText(QStringLiteral("Stop"));
}

// Ends the run: the cycle is not armed again, whatever download of the run
// still completes.
void mainWnd::endRun() {
    runActive_ = false;
    timer_updateCycle->stop();
    bt_Run->setText(QStringLiteral("Run"));
    // The label never announces an update that will not come; until a cycle
    // was first armed it keeps its initial text.
    if (!announced_.isEmpty() && tx_NextUpdate->text() == announced_)
        tx_NextUpdate->setText(QString::fromLatin1(kNextUpdateOff));
}

void mainWnd::armCycle() {
    timer_updateCycle->setInterval(globals::updateFrequency);
    timer_updateCycle->setSingleShot(false);
    timer_updateCycle->start();
    const QDateTime next = nimbclock::now().addMSecs(globals::updateFrequency);
    announceNextUpdate(next);
}

void mainWnd::announceNextUpdate(const QDateTime& when) {
    announced_ =
        QStringLiteral("Next update: ") + when.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    tx_NextUpdate->setText(announced_);
}

void mainWnd::refreshRunCaption() {
    bt_Run->setText(runActive_ ? QStringLiteral("Stop") : QStringLiteral("Run"));
}

bool mainWnd::isCurrentRun(quint64 run) const {
    return runActive_ && run == runId_;
}

void mainWnd::downloadEnded(quint64 run) {
    if (!isCurrentRun(run))
        return;
    // With automatic updates the run goes on: the cycle is armed when the
    // download window has lingered.
    if (!cb_AutoUpdate->isChecked())
        endRun();
}

void mainWnd::cycleStepDone(quint64 run) {
    if (!isCurrentRun(run))
        return;
    if (cb_AutoUpdate->isChecked())
        armCycle();
    else
        endRun();
}

void mainWnd::downloadCancelled(quint64 run, bool transferring) {
    if (!isCurrentRun(run))
        return;
    endRun();
    if (transferring)
        showLastResult(QStringLiteral("Cancelled; METAR.rwx was left as it was."));
}

std::shared_ptr<dlWnd> mainWnd::openDownloadWindow(quint64 run) {
    // A download window may outlive this one at the end of the program:
    // its processing then shows nothing.
    const QPointer<mainWnd> self(this);
    std::shared_ptr<dlWnd> w = dlWnd::openNew(
        [self](QLabel* status, QWidget* redraw, const QByteArray& text) {
            return windowDisplay(self.data(), status, redraw, text);
        },
        run);
    dlWnd* d = w.get();
    connect(d, &dlWnd::processed, this, &mainWnd::runFinished);
    connect(d, &dlWnd::processingFailed, this, &mainWnd::showLastResult);
    connect(d, &dlWnd::downloadFailed, this, &mainWnd::showDownloadFailure);
    connect(d, &dlWnd::finished, this, &mainWnd::downloadEnded);
    connect(d, &dlWnd::settled, this, &mainWnd::cycleStepDone);
    connect(d, &dlWnd::cancelled, this, &mainWnd::downloadCancelled);
    connect(d, &dlWnd::released, this, &mainWnd::destroyDLWIN);
    return w;
}

void mainWnd::bt_Run_Action() {
    if (!runActive_) {
        // Never a second download beside one that is still under way.
        if (dlWnd::downloading())
            return;
        beginRun();
        const QDateTime t = nimbclock::now();
        std::shared_ptr<dlWnd> w = openDownloadWindow(runId_);
        const int hour = cycleHour(t);
        w->setWindowTitle(QStringLiteral("Current downloading METAR for ") + twoDigits(hour) +
                          QStringLiteral(":00 UTC"));
        w->startUpdate(t, everyReportChecked());
    } else {
        // Stop: the cycle ends, and a transfer of the run under way is
        // cancelled as the download window's Cancel does; nothing of it is
        // processed.
        const quint64 run = runId_;
        endRun();
        if (dlWnd::cancelDownloads(run) > 0)
            showLastResult(QStringLiteral("Stopped; METAR.rwx was left as it was."));
    }
}

void mainWnd::timer_updateCycle_Action() {
    const QDateTime t = nimbclock::now();
    // The timer runs only within a run; an expiry carries it on.
    if (!runActive_)
        beginRun();
    if (!globals::dlWin && !dlWnd::downloading()) {
        std::shared_ptr<dlWnd> w = openDownloadWindow(runId_);
        timer_updateCycle->stop();
        w->startUpdate(t, everyReportChecked());
        return;
    }
    // Still busy: the timer stays armed and expires again one period on.
    announceNextUpdate(t.addMSecs(timer_updateCycle->interval()));
}

void mainWnd::pop_cycleTime_Change() {
    const int row = pop_cycleTime->currentIndex();
    if (row < 0)
        return;
    const double minutes = pop_cycleTime->itemText(row).toDouble();
    const double ms = std::trunc(minutes * 60.0 * 1000.0);
    if (ms >= 1 && ms <= double(std::numeric_limits<std::int32_t>::max()))
        globals::updateFrequency = std::int32_t(ms);
    if (globals::currPrefs)
        globals::currPrefs->autoDownloadPeriod = row;
    savePrefs();
}

void mainWnd::cb_AutoUpdate_Action() {
    const bool on = cb_AutoUpdate->isChecked();
    if (globals::currPrefs)
        globals::currPrefs->autoDownload = on;
    savePrefs();
    if (restoringSettings_ || on)
        return; // checking it starts nothing; Run does
    // Unchecked: no further automatic download. A download of the run that
    // is still under way finishes the run when it ends.
    timer_updateCycle->stop();
    if (runActive_ && !dlWnd::downloading(runId_))
        endRun();
}
