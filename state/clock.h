// The current date and time as the update cycle sees it. Tests replace the
// source to stand at a chosen instant (23:40 UTC, midnight, ...).
#pragma once

#include <QDateTime>

#include <functional>

namespace nimbclock {

QDateTime now();
// An empty source restores the system clock.
void setSource(std::function<QDateTime()> source);

} // namespace nimbclock
