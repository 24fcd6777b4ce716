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

} // namespace moresettings
