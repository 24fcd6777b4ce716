#include "ui/main/moresettings.h"

#include <QStandardPaths>

namespace moresettings {

namespace {
const QString kFilterArray = QStringLiteral("filter");
const QString kCodeKey = QStringLiteral("code");
const QString kEveryLineKey = QStringLiteral("reports/everyLine");
const QString kMaxAgeKey = QStringLiteral("reports/maxAgeHours");
} // namespace

QSettings file() {
    return QSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/nimbulator.conf"),
                     QSettings::IniFormat);
}

std::optional<QStringList> filterCodes() {
    QSettings s = file();
    // An array leaves its size even when it is empty: a list that was
    // emptied is told from one that was never stored.
    if (!s.contains(kFilterArray + QStringLiteral("/size")))
        return std::nullopt;
    QStringList codes;
    const int n = s.beginReadArray(kFilterArray);
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        const QString code = s.value(kCodeKey).toString();
        if (!code.isEmpty())
            codes << code;
    }
    s.endArray();
    return codes;
}

void storeFilterCodes(const QStringList& rows) {
    QSettings s = file();
    s.remove(kFilterArray);
    s.beginWriteArray(kFilterArray);
    int i = 0;
    for (const QString& row : rows) {
        if (row.isEmpty())
            continue;
        s.setArrayIndex(i++);
        s.setValue(kCodeKey, row);
    }
    s.endArray();
    s.sync();
}

bool everyReportLine() {
    const QString stored = file().value(kEveryLineKey).toString();
    return stored == QLatin1String("true");
}

void storeEveryReportLine(bool on) {
    QSettings s = file();
    s.setValue(kEveryLineKey, on);
    s.sync();
}

int maxReportAgeHours() {
    bool ok = false;
    const int hours = file().value(kMaxAgeKey).toString().toInt(&ok);
    return ok && hours >= kMinReportAgeHours && hours <= kMaxReportAgeHours
               ? hours
               : kDefaultReportAgeHours;
}

void storeMaxReportAgeHours(int hours) {
    QSettings s = file();
    s.setValue(kMaxAgeKey, hours);
    s.sync();
}

} // namespace moresettings
