#include "settings/settings.h"

#include <QByteArray>
#include <QtGlobal>

namespace settings {

const char* const versionText = NIMB_VERSION;

QString cycleServerHost() {
    const QByteArray env = qgetenv("NIMBULATOR_CYCLE_URL");
    QString base =
        env.isEmpty() ? QString::fromLatin1(defaultCycleServerHost) : QString::fromUtf8(env);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString cycleUrl(int utcHour) {
    return cycleServerHost() + QStringLiteral("%1Z.TXT").arg(utcHour, 2, 10, QLatin1Char('0'));
}

} // namespace settings
