// The run control and the automatic update cycle of the main window.
#include "app/globals.h"
#include "app/settings.h"
#include "download/clock.h"
#include "download/dlwnd.h"
#include "prefs/cprefs.h"
#include "ui/main/mainwnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// The hour of the cycle file: the UTC hour of t.
int cycleHour(const QDateTime& t) { return t.toUTC().time().hour(); }

QString twoDigits(int hour) { return QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')); }

} // namespace

void mainWnd::bt_Run_Action() {
    if (bt_Run->text().compare(QStringLiteral("Run"), Qt::CaseInsensitive) == 0) {
        bt_Run->setText(QStringLiteral("Stop"));
        const QDateTime t = nimbclock::now();
        std::shared_ptr<dlWnd> w = dlWnd::openNew();
        const int hour = cycleHour(t);
        w->setWindowTitle(QStringLiteral("Current downloading METAR for ") + twoDigits(hour) +
                          QStringLiteral(":00 UTC"));
        w->noaaSocket->Get(settings::cycleUrl(hour));
    } else {
        // a download in progress goes on
        timer_updateCycle->stop();
        bt_Run->setText(QStringLiteral("Run"));
    }
}

void mainWnd::timer_updateCycle_Action() {
    QDateTime t = nimbclock::now();
    if (!globals::dlWin) {
        std::shared_ptr<dlWnd> w = dlWnd::openNew();
        const int hour = cycleHour(t);
        timer_updateCycle->stop();
        w->noaaSocket->Get(settings::cycleUrl(hour));
    }
    t = t.addMSecs(globals::updateFrequency);
    tx_NextUpdate->setText(QStringLiteral("Next update: ") +
                           t.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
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
    if (globals::currPrefs)
        globals::currPrefs->autoDownload = cb_AutoUpdate->isChecked();
    savePrefs();
}
