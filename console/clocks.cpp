#include "console/clocks.h"

#include <QDateTime>

namespace cli {

int minuteMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("NIMBULATOR_MINUTE_MS", &ok);
    return ok && ms >= 1 && ms <= 60000 ? ms : 60000;
}

int secondMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("NIMBULATOR_SECOND_MS", &ok);
    return ok && ms >= 2 && ms <= 1000 ? ms : 1000;
}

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

std::string utcStamp() {
    return QDateTime::currentDateTimeUtc()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
        .toStdString();
}

} // namespace cli
