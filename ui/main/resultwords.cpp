#include "ui/main/resultwords.h"

#include "processing/processdata.h"
#include "processing/resulttext.h"
#include "state/clock.h"
#include "ui/download/dlwnd.h"
#include "ui/main/moresettings.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace resultwords {
namespace {

QString fromStd(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// "The downloaded text holds ..." continues a sentence: "16:04 UTC: the ...".
QString continuing(QString sentence) {
    if (!sentence.isEmpty() && sentence.startsWith(QLatin1String("The ")))
        sentence[0] = sentence[0].toLower();
    return sentence;
}

QString nativePath(const std::string& path) {
    return QDir::toNativeSeparators(fromStd(path));
}

} // namespace

QString utcNow() {
    return nimbclock::now().toUTC().toString(QStringLiteral("HH:mm")) + QStringLiteral(" UTC");
}

QString oldReports(const nimb::ProcessResult& result, nimb::MetarReader reader, bool historical) {
    const std::string old =
        nimb::oldReportsWarning(result, reader, historical, "turn on Historical weather");
    return old.empty() ? QString() : fromStd(old) + QLatin1Char('.');
}

QStringList runLines(const nimb::ProcessResult& result, const QString& source,
                     const QStringList& missing, const std::optional<std::string>& metarFolder,
                     const QString& folderNote, const QString& oldReports) {
    std::vector<std::string> lacking;
    for (const QString& m : missing)
        lacking.push_back(m.toStdString());
    const QString when = utcNow();
    if (result.noReports)
        return {
            when + QStringLiteral(": ") +
            continuing(fromStd(nimb::noReportsText(dlWnd::textOfSource(source).toStdString())))};
    const QString from = source.isEmpty() ? QString() : QStringLiteral(" from \"%1\"").arg(source);
    const std::string_view where = nimb::whereOf(from.toStdString());
    QStringList lines;
    if (result.nothingCurrent || result.filterKeptNothing) {
        lines << when + QStringLiteral(": ") +
                     continuing(fromStd(result.nothingCurrent
                                            ? nimb::nothingCurrentText(
                                                  dlWnd::textOfSource(source).toStdString(), result)
                                            : nimb::filterKeptNothingText(result, where)));
        if (result.raw.error != 0)
            lines << fromStd(nimb::writeFailureText(result.raw, "raw_METAR.rwx"));
        return lines;
    }
    if (result.metar.error != 0) {
        lines << when + QStringLiteral(": ") +
                     fromStd(nimb::writeFailureText(result.metar, "METAR.rwx"));
    } else if (result.metar.written()) {
        lines << fromStd(nimb::updatedText(when.toStdString(), from.toStdString(), result,
                                           nativePath(result.metar.path).toStdString(), lacking));
        if (!oldReports.isEmpty())
            lines << oldReports;
        if (result.beforeMetar.error != 0)
            lines << fromStd(nimb::writeFailureText(result.beforeMetar, "Nimbulator.prf")) +
                         QStringLiteral(" X-Plane 12's plugin keeps its earlier settings.");
        if (result.metar.inPlace)
            lines << fromStd(nimb::inPlaceText(result.metar, "METAR.rwx"));
        if (!folderNote.isEmpty())
            lines << folderNote;
        if (result.metar.fellBack && metarFolder)
            lines << QStringLiteral("The METAR folder %1 no longer exists; METAR.rwx went to the "
                                    "application's folder instead.")
                         .arg(nativePath(*metarFolder));
    } else {
        lines << QStringLiteral("Updated %1%2: %3 shown; METAR.rwx was not written (tick \"Save "
                                "METAR file\" to write it)%4.")
                     .arg(when, from)
                     .arg(fromStd(nimb::rowsText(result)))
                     .arg(
                         fromStd(nimb::notWrittenText(result, where) + nimb::missingText(lacking)));
    }
    if (result.raw.error != 0)
        lines << fromStd(nimb::writeFailureText(result.raw, "raw_METAR.rwx"));
    return lines;
}

// Never an "Updated": a station taken out is no fresh weather.
QString stationRemoved(const QStringList& codes, const nimb::OutputResult* written,
                       std::size_t left) {
    const QString when = utcNow();
    const QString which =
        codes.isEmpty() ? QStringLiteral("station") : codes.join(QStringLiteral(", "));
    if (!written)
        return QStringLiteral("%1: %2 removed from the list; METAR.rwx was not written (tick "
                              "\"Save METAR file\" to write it).")
            .arg(when, which);
    if (written->error != 0)
        return QStringLiteral("%1: %2 removed from the list, but not from METAR.rwx: ")
                   .arg(when, which) +
               fromStd(nimb::writeFailureText(*written, "METAR.rwx"));
    if (!written->attempted)
        return QString();
    return QStringLiteral("%1: %2 removed; METAR.rwx now holds %3 %4 (%5)")
        .arg(when, which)
        .arg(left)
        .arg(left == 1 ? QStringLiteral("station") : QStringLiteral("stations"),
             nativePath(written->path));
}

QString downloadFailed(const QString& reason) {
    return leftAsItWas(utcNow() + QStringLiteral(": download failed (") + reason +
                       QLatin1Char(')'));
}

QString stopped() {
    return leftAsItWas(QStringLiteral("Stopped"));
}

QString cancelled() {
    return leftAsItWas(QStringLiteral("Cancelled"));
}

QString notSaved(const QString& file, const QString& reason) {
    return QStringLiteral("%1: the settings could not be saved in %2 (%3); %4 was "
                          "left as it was.")
        .arg(utcNow(), QDir::toNativeSeparators(file), reason, QFileInfo(file).fileName());
}

QString filterListNote(const moresettings::FilterList& list, const QString& file) {
    using moresettings::kMaxCodeLength;
    using moresettings::kMaxFilterCodes;
    QStringList parts;
    if (list.tooLong == 1)
        parts << QStringLiteral("1 entry longer than an ICAO code (%1 characters) was left out")
                     .arg(kMaxCodeLength);
    else if (list.tooLong > 1)
        parts << QStringLiteral("%1 entries longer than an ICAO code (%2 characters) were left out")
                     .arg(list.tooLong)
                     .arg(kMaxCodeLength);
    if (list.capped)
        parts << QStringLiteral("only its first %1 entries were read").arg(kMaxFilterCodes);
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("The ICAO filter list in %1 was read in part: %2; the file keeps them "
                          "until the list is changed.")
        .arg(QDir::toNativeSeparators(file), parts.join(QStringLiteral(", and ")));
}

QString cannotRead(const QString& name, const QString& problem) {
    return QStringLiteral("Cannot read \"") + name + QStringLiteral("\": ") + problem;
}

QString leftAsItWas(const QString& sentence) {
    return sentence + QStringLiteral("; METAR.rwx was left as it was.");
}

QString storedFolderGone(const QString& what, const QString& where, bool exists,
                         const QString& fileName, const QString& instead) {
    const QString why =
        exists ? QStringLiteral(" is not a folder") : QStringLiteral(" no longer exists");
    return QStringLiteral("The %1 %2%3; %4 goes to %5 instead.")
        .arg(what, where, why, fileName, instead);
}

QString reloadNotSent(const QString& error) {
    return QStringLiteral("X-Plane was not told to reload the weather: ") + error;
}

QString addressRefused(const QString& error, const QString& current) {
    return error + QStringLiteral("; the address stays ") + current + QLatin1Char('.');
}

QString pluginNotBeside(const QString& programFolder) {
    return QStringLiteral("The plugin was not installed: it is not beside this program (%1).")
        .arg(programFolder);
}

QString pluginNotInstalled(const QString& error) {
    return QStringLiteral("The plugin was not installed: ") + error + QLatin1Char('.');
}

QString pluginInstalled(const QString& into, const QString& xplaneFolder) {
    return QStringLiteral("The Nimbulator plugin was installed into %1. X-Plane 12.3 or newer "
                          "reads METAR.rwx of %2 through it from its next start.")
        .arg(into, xplaneFolder);
}

QString withApplied(QString text, const QString& said) {
    qsizetype end = text.indexOf(QLatin1Char('\n'));
    if (end < 0)
        end = text.size();
    text.insert(end, QStringLiteral(" \u00B7 ") + said);
    return text;
}

} // namespace resultwords
