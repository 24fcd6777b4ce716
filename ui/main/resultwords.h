// The sentences the main window says in tx_lastResult, in one place. The
// sentences the console says too come from processing/resulttext.h; these
// put them into the window's lines ("16:55 UTC: ...").
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <string>

namespace nimb {
struct OutputResult;
struct ProcessResult;
enum class MetarReader;
} // namespace nimb

namespace moresettings {
struct FilterList;
}

namespace resultwords {

// "16:55 UTC", now.
QString utcNow();

// The lines after a processing run. source names the text of the run:
// empty for a download, else the file's name; missing: what the update
// lacked; metarFolder: the METAR folder of the run, named when it was gone
// and METAR.rwx went to the application's folder; folderNote: what is said
// of the folder METAR.rwx was written to (empty when none); oldReports: the
// warning about old reports (empty when none), right under the line that
// says what was written.
QStringList runLines(const nimb::ProcessResult& result, const QString& source,
                     const QStringList& missing, const std::optional<std::string>& metarFolder,
                     const QString& folderNote, const QString& oldReports = QString());
// When the newest report written is more than 3 hours older than now: what
// follows for `reader`, the X-Plane that reads METAR.rwx where it was
// written, with historical weather on or off ("These reports are 16 days
// old: X-Plane 12's Nimbulator plugin will not apply them (turn on
// Historical weather to fly them)"). Empty otherwise.
QString oldReports(const nimb::ProcessResult& result, nimb::MetarReader reader, bool historical);
// After the station "-": the stations taken out of the list ("EDDF"), what
// was written, or nullptr when saving is off, and the rows the file holds
// now. Empty when nothing was attempted.
QString stationRemoved(const QStringList& codes, const nimb::OutputResult* written,
                       std::size_t left);

QString downloadFailed(const QString& reason);
// Stop during the transfer, and the download window's Cancel during it.
QString stopped();
QString cancelled();
// A setting that could not be saved in file.
QString notSaved(const QString& file, const QString& reason);
// What is said about a filter list that was read only in part from `file`,
// or nothing when all of it was read.
QString filterListNote(const moresettings::FilterList& list, const QString& file);
// "Load local RWX": a file that cannot be read (also the download
// window's words), and that line in tx_lastResult.
QString cannotRead(const QString& name, const QString& problem);
QString leftAsItWas(const QString& sentence);
// A stored output folder that is not there (or no folder) at open.
QString storedFolderGone(const QString& what, const QString& where, bool exists,
                         const QString& fileName, const QString& instead);

// The X-Plane link.
QString reloadNotSent(const QString& error);
QString addressRefused(const QString& error, const QString& current);
QString pluginNotBeside(const QString& programFolder);
QString pluginNotInstalled(const QString& error);
QString pluginInstalled(const QString& into, const QString& xplaneFolder);
// text with what the watch of X-Plane 12's log saw added to its first line
// (after the line that says what was written, before the notes under it).
QString withApplied(QString text, const QString& said);

} // namespace resultwords
