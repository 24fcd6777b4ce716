// Which reports METAR.rwx gets: "Keep every report line" and the age limit
// of the newest-report rule, both stored in nimbulator.conf.
#include "ui/main/mainwnd.h"
#include "ui/main/moresettings.h"

#include <QCheckBox>
#include <QScopedValueRollback>
#include <QSpinBox>

bool mainWnd::everyReportChecked() const {
    return cb_everyReport && cb_everyReport->isChecked();
}

int mainWnd::maxReportAgeHours() const {
    return sb_maxAge ? sb_maxAge->value() : moresettings::kDefaultReportAgeHours;
}

void mainWnd::restoreReportSettings() {
    const QScopedValueRollback<bool> restoring(restoringSettings_, true);
    cb_everyReport->setChecked(moresettings::everyReportLine());
    sb_maxAge->setValue(moresettings::maxReportAgeHours());
}

void mainWnd::cb_everyReport_Action() {
    if (!restoringSettings_)
        moresettings::storeEveryReportLine(cb_everyReport->isChecked());
}

void mainWnd::sb_maxAge_Change() {
    if (!restoringSettings_)
        moresettings::storeMaxReportAgeHours(sb_maxAge->value());
}
