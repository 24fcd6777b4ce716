// tx_lastResult: what the last run did, in plain words, until the next one.
#include "processing/processdata.h"
#include "processing/resulttext.h"
#include "state/clock.h"
#include "state/globals.h"
#include "ui/download/dlwnd.h"
#include "ui/main/mainwnd.h"
#include "xplane/appliedlog.h"

#include <QDir>
#include <QLabel>

#include <string>
#include <vector>

namespace {

QString fromStd(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString utcTime() {
    return nimbclock::now().toUTC().toString(QStringLiteral("HH:mm")) + QStringLiteral(" UTC");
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

// Any new text ends the watch of X-Plane 12's log: what it would add
// belongs to the text it was started on.
void mainWnd::showLastResult(const QString& text) {
    stopXPlaneWatch();
    setResultText(text);
}

// A wrapped label cannot elide: a text taller than the label is shown whole
// in its tool tip.
void mainWnd::setResultText(const QString& text) {
    tx_lastResult->setText(text);
    const bool clipped =
        tx_lastResult->heightForWidth(tx_lastResult->width()) > tx_lastResult->height();
    tx_lastResult->setToolTip(clipped ? text : QString());
}

void mainWnd::showDownloadFailure(const QString& reason) {
    showLastResult(utcTime() + QStringLiteral(": download failed (") + reason +
                   QStringLiteral("); METAR.rwx was left as it was."));
}

void mainWnd::runFinished(const nimb::ProcessResult& result, const QString& source,
                          const QStringList& missing) {
    std::vector<std::string> lacking;
    for (const QString& m : missing)
        lacking.push_back(m.toStdString());
    const QString when = utcTime();
    if (result.noReports) {
        showLastResult(
            when + QStringLiteral(": ") +
            continuing(fromStd(nimb::noReportsText(dlWnd::textOfSource(source).toStdString()))));
        return;
    }
    QStringList lines;
    if (result.filterKeptNothing) {
        lines << when + QStringLiteral(": ") +
                     fromStd(nimb::filterKeptNothingText(result.filterCodes));
        if (result.raw.error != 0)
            lines << fromStd(nimb::writeFailureText(result.raw, "raw_METAR.rwx"));
        showLastResult(lines.join(QLatin1Char('\n')));
        return;
    }
    const QString from = source.isEmpty() ? QString() : QStringLiteral(" from \"%1\"").arg(source);
    if (result.metar.error != 0) {
        lines << when + QStringLiteral(": ") +
                     fromStd(nimb::writeFailureText(result.metar, "METAR.rwx"));
    } else if (result.metar.written()) {
        lines << fromStd(nimb::updatedText(when.toStdString(), from.toStdString(), result,
                                           nativePath(result.metar.path).toStdString(), lacking));
        if (result.metar.inPlace)
            lines << fromStd(nimb::inPlaceText(result.metar, "METAR.rwx"));
        const QString note = xplane12Note(nimb::folderOf(result.metar.path));
        if (!note.isEmpty())
            lines << note;
        if (result.metar.fellBack && globals::rwxPath)
            lines << QStringLiteral("The METAR folder %1 no longer exists; METAR.rwx went to the "
                                    "application's folder instead.")
                         .arg(nativePath(*globals::rwxPath));
    } else {
        lines
            << QStringLiteral(
                   "Updated %1%2: %3 stations shown; METAR.rwx was not written (tick \"Save METAR "
                   "file\" to write it)%4.")
                   .arg(when, from)
                   .arg(result.stations)
                   .arg(fromStd(nimb::missingText(lacking)));
    }
    if (result.raw.error != 0)
        lines << fromStd(nimb::writeFailureText(result.raw, "raw_METAR.rwx"));
    std::unique_ptr<nimb::xplane::AppliedWatch> watch;
    if (result.metar.written()) {
        watch = prepareXPlaneWatch(result.metar.path);
        if (const QString warning = updateWritten(nimb::folderOf(result.metar.path));
            !warning.isEmpty())
            lines << warning;
    }
    showLastResult(lines.join(QLatin1Char('\n')));
    startXPlaneWatch(std::move(watch));
}

void mainWnd::stationRemoved(const nimb::OutputResult* written, std::size_t left) {
    const QString when = utcTime();
    if (!written) {
        showLastResult(
            QStringLiteral(
                "%1: station removed from the list; METAR.rwx was not written (tick \"Save "
                "METAR file\" to write it).")
                .arg(when));
        return;
    }
    if (written->error != 0) {
        showLastResult(when + QStringLiteral(": ") +
                       fromStd(nimb::writeFailureText(*written, "METAR.rwx")));
        return;
    }
    if (!written->attempted)
        return;
    QString text = QStringLiteral("Updated %1: station removed; %2 stations written to %3")
                       .arg(when)
                       .arg(left)
                       .arg(nativePath(written->path));
    std::unique_ptr<nimb::xplane::AppliedWatch> watch = prepareXPlaneWatch(written->path);
    if (const QString warning = updateWritten(nimb::folderOf(written->path)); !warning.isEmpty())
        text += QLatin1Char('\n') + warning;
    showLastResult(text);
    startXPlaneWatch(std::move(watch));
}
