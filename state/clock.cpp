#include "state/clock.h"

namespace nimbclock {
namespace {
std::function<QDateTime()> source;
}

QDateTime now() {
    return source ? source() : QDateTime::currentDateTime();
}

void setSource(std::function<QDateTime()> s) {
    source = std::move(s);
}

} // namespace nimbclock
