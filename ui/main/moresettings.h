// The window's settings that nimbulator10.pref has no field for: they live
// in nimbulator.conf beside it (an INI file), so that file keeps its eight
// fields byte for byte.
#pragma once

#include <QSettings>
#include <QStringList>

#include <optional>

namespace moresettings {

// nimbulator.conf in the user's configuration folder.
QSettings file();

// The ICAO filter list as last stored, or none when none was ever stored
// (a first start).
std::optional<QStringList> filterCodes();
// Stores the list as it stands; empty rows are left out, the codes are kept
// as typed.
void storeFilterCodes(const QStringList& rows);

// "Keep every report line" (reports/everyLine) as stored; false when never
// stored or stored as anything but true or false.
bool everyReportLine();
void storeEveryReportLine(bool on);

// The age limit in hours (reports/maxAgeHours), 1 to 6; 2 when never stored
// or stored out of range.
int maxReportAgeHours();
void storeMaxReportAgeHours(int hours);
inline constexpr int kMinReportAgeHours = 1;
inline constexpr int kMaxReportAgeHours = 6;
inline constexpr int kDefaultReportAgeHours = 2;

} // namespace moresettings
