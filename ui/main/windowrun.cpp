#include "ui/main/windowrun.h"

#include "ui/download/dlwnd.h"
#include "ui/main/outputpaths.h"
#include "ui/main/reportsettings.h"
#include "ui/main/resultwords.h"
#include "ui/main/updatecycle.h"
#include "ui/main/xplanelink.h"

#include <QStringList>

WindowRun::WindowRun(const WindowParts& parts, std::shared_ptr<dlWnd>& registered, QObject* parent)
    : QObject(parent), parts_(parts), registered_(registered) {}

// A download window of run `run` (0: none, as for "Load local RWX") whose
// runs go through the window's parts, heard here and by the cycle.
std::shared_ptr<dlWnd> WindowRun::open(quint64 run) {
    std::shared_ptr<dlWnd> w = dlWnd::openNew(
        [parts = parts_](QLabel* status, QWidget* redraw) {
            return windowRequest(parts, status, redraw);
        },
        run);
    dlWnd* d = w.get();
    connect(d, &dlWnd::ended, this, &WindowRun::ended);
    if (UpdateCycle* cycle = parts_.cycle) {
        connect(d, &dlWnd::finished, cycle, &UpdateCycle::downloadEnded);
        connect(d, &dlWnd::settled, cycle, &UpdateCycle::stepDone);
        connect(d, &dlWnd::cancelled, cycle, &UpdateCycle::downloadCancelled);
    }
    connect(d, &dlWnd::released, this, [this] { registered_.reset(); });
    return w;
}

// "Keep every report line" fetches the current hour's file alone.
void WindowRun::startDownload(quint64 run, const QDateTime& at, const QString& title) {
    std::shared_ptr<dlWnd> w = open(run);
    if (!title.isEmpty())
        w->setWindowTitle(title);
    w->startUpdate(at, parts_.reports && parts_.reports->everyLine());
}

void WindowRun::processFile(const QByteArray& text, const QString& name) {
    std::shared_ptr<dlWnd> w = open(0);
    w->processFile(text, name);
    if (w->failed()) {
        // the reason stays readable until the window is closed or the next
        // download opens
        w->releaseRegistration();
        return;
    }
    w->close(); // also empties globals.dlWin
}

void WindowRun::ended(const nimb::RunReport& report) {
    using End = nimb::RunReport::End;
    const std::optional<std::string> folder =
        parts_.folders ? parts_.folders->metarFolder() : std::nullopt;
    QStringList state;
    if (folder)
        state = XPlaneLink::metarState(*folder, nimb::metarStateAfter(report, *folder),
                                       report.installations);
    QStringList lines;
    switch (report.end) {
    case End::DownloadFailed:
        emit said(
            (QStringList{resultwords::downloadFailed(QString::fromStdString(report.failure))} +
             state)
                .join(QLatin1Char('\n')));
        return;
    case End::ProcessingFailed:
        emit said((QStringList{QStringLiteral("Processing failed: ") +
                               QString::fromUtf8(report.failure.c_str())} +
                   state)
                      .join(QLatin1Char('\n')));
        return;
    case End::CannotWrite:
        for (const std::string& why : report.cannotWrite)
            lines << QString::fromStdString(why);
        emit said((lines + state).join(QLatin1Char('\n')));
        return;
    case End::Processed:
        break;
    }
    const nimb::ProcessResult& result = report.result;
    const bool written = report.written();
    const QString note = written ? QString::fromStdString(report.note.text) : QString();
    const QString old =
        written ? resultwords::oldReports(result, report.reader, report.historical) : QString();
    QStringList lacking;
    for (const std::string& m : report.missing)
        lacking << QString::fromStdString(m);
    lines = resultwords::runLines(
        result, report.fromFile ? QString::fromStdString(report.source) : QString(), lacking,
        folder, note, old);
    if (report.told.to && !report.told.sent.ok())
        lines << resultwords::reloadNotSent(QString::fromStdString(report.told.sent.error));
    // A run that began no watch leaves none of an earlier text.
    if (!report.told.watching && parts_.link)
        parts_.link->stopWatch();
    emit reported((lines + state).join(QLatin1Char('\n')));
}
