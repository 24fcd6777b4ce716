// The folder the windowed program writes METAR.rwx and raw_METAR.rwx into
// until other folders are chosen: the default output folder.
#pragma once

#include <QString>

// The rule: the executable's folder when it is a writable folder that is not
// the bin folder of an installation; otherwise the user's data folder
// (QStandardPaths::AppDataLocation, normally ~/.local/share/Nimbulator),
// created when missing. A folder is the bin folder of an installation when
// it is named "bin" and the folder above it holds
// share/applications/org.example.nimbulator.desktop, as `cmake --install` and
// the Debian package leave it. So a program run from its build folder or
// copied by hand into a folder of the user's keeps its files next to it, and
// one in /usr/bin, /usr/local/bin or ~/.local/bin does not litter a folder
// of programs.
QString applicationFolder();

// The same rule for the given executable folder and data folder. With no
// data folder (no home) the executable's folder is kept.
QString applicationFolderFor(const QString& executableFolder, const QString& dataFolder);
