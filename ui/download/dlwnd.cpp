#include "ui/download/dlwnd.h"

#include "processing/processdata.h"
#include "processing/resulttext.h"
#include "state/clock.h"
#include "state/globals.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMetaMethod>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace {

int closeDelay = 2000;

// The windows that are open: an open window stays alive even when
// globals.dlWin has moved on to a newer one.
std::vector<std::shared_ptr<dlWnd>>& openWindows() {
    static std::vector<std::shared_ptr<dlWnd>> windows;
    return windows;
}

QFont pixelFont(int px) {
    QFont f;
    f.setPixelSize(px);
    return f;
}

} // namespace

dlWnd::dlWnd() {
    Layout();
    CreateControls();
}

dlWnd::~dlWnd() = default;

void dlWnd::Layout() {
    setObjectName(QStringLiteral("dlWnd"));
    setAttribute(Qt::WA_QuitOnClose, false); // a lingering window never keeps the program alive
    resize(423, 122);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
}

void dlWnd::CreateControls() {
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(193, 18, 200, 12);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setToolTip(
        QStringLiteral("Progressbar showing the current status of the raw data download"));

    StaticText1 = new QLabel(QStringLiteral("Downloading METAR data:"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(20, 14, 161, 20);
    StaticText1->setFont(pixelFont(12));

    statusTx = new QLabel(QStringLiteral("Done: 0 kB of 0 kB"), this);
    statusTx->setObjectName(QStringLiteral("statusTx"));
    statusTx->setGeometry(193, 37, 200, 20);
    statusTx->setFont(pixelFont(9));

    PushButton1 = new QPushButton(QStringLiteral("Cancel"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(324, 82, 69, 20);
    PushButton1->setFont(pixelFont(12));
    PushButton1->setToolTip(QStringLiteral(
        "Click me to cancel the download process. No further processing will take place."));
    connect(PushButton1, &QPushButton::clicked, this, &dlWnd::PushButton1_Action);

    updateRun = new nimb::UpdateRun(this);
    updateRun->setObjectName(QStringLiteral("updateRun"));
    connect(updateRun, &nimb::UpdateRun::progress, this, &dlWnd::update_Progress);
    connect(updateRun, &nimb::UpdateRun::ended, this, &dlWnd::runEnded);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &dlWnd::Timer1_Action);
}

void dlWnd::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!opened_) {
        opened_ = true;
        Open();
    }
}

void dlWnd::Open() {}

bool dlWnd::transferring() const {
    return updateRun->downloading();
}

void dlWnd::startUpdate(const QDateTime& now, bool currentOnly) {
    if (!request_)
        return; // a window without an opener has nothing to run into
    nimb::RunRequest request = request_(StaticText1, this);
    request.now = now;
    updateRun->startDownload(request, currentOnly);
}

void dlWnd::processFile(const QByteArray& text, const QString& name) {
    if (!request_)
        return;
    nimb::RunRequest request = request_(StaticText1, this);
    request.now = nimbclock::now();
    updateRun->startText(request, text, name.toStdString());
}

QString dlWnd::progressCaption(const nimb::CycleProgress& progress) {
    const qsizetype count = progress.files.size();
    if (count == 1)
        return QStringLiteral("Downloading %1").arg(progress.files.first());
    // The files come at once: the count of those that have ended, not a
    // name that would stand for all of them.
    const QString all = QStringLiteral("Downloading %1 files").arg(count);
    return progress.done > 0 ? all + QStringLiteral(" (%1 done)").arg(progress.done) : all;
}

void dlWnd::update_Progress(const nimb::CycleProgress& progress) {
    // The caption takes a little more room than the first words: all the
    // width left of the progress bar, a pixel smaller.
    StaticText1->setGeometry(20, 14, 171, 20);
    StaticText1->setFont(pixelFont(11));
    StaticText1->setText(progressCaption(progress));
    const qint64 received = progress.received, total = progress.total;
    const qint64 percent = total > 0 ? std::clamp<qint64>(received * 100 / total, 0, 100) : 0;
    ProgressBar1->setValue(int(percent));
    if (received == 0 && total == 0 && progress.done == 0)
        statusTx->setText(QStringLiteral("Done: 0 kB of 0 kB")); // nothing has come yet
    else
        statusTx->setText(QString::number(double(received) / 1024.0, 'f', 1) +
                          QStringLiteral("kB of ") +
                          QString::number(double(total) / 1024.0, 'f', 1) + QStringLiteral(" kB"));
    repaint();
}

// The end of a run: its failure shown in the window, the opener told; a
// download's window lingers before it closes (or, failed, stays).
void dlWnd::runEnded(const nimb::RunReport& report) {
    using End = nimb::RunReport::End;
    const QString source = report.fromFile ? QString::fromStdString(report.source) : QString();
    switch (report.end) {
    case End::Processed:
        if (report.result.failed())
            showFailureText(failureText(report.result, source));
        break;
    case End::DownloadFailed:
        showFailureText(QStringLiteral("Download failed: ") +
                        QString::fromStdString(report.failure));
        break;
    case End::ProcessingFailed:
        showFailureText(QStringLiteral("Processing failed: ") +
                        QString::fromUtf8(report.failure.c_str()) +
                        QStringLiteral("\nMETAR.rwx may not have been written."));
        break;
    case End::CannotWrite: {
        QStringList lines;
        for (const std::string& why : report.cannotWrite)
            lines << QString::fromStdString(why);
        showFailureText(lines.join(QLatin1Char('\n')));
        break;
    }
    }
    emit ended(report);
    if (report.fromFile)
        return;
    emit finished(run_);
    if (failed_)
        repaint();
    Timer1->setInterval(closeDelay);
    Timer1->start();
}

QString dlWnd::textOfSource(const QString& source) {
    return source.isEmpty() ? QStringLiteral("The downloaded text")
                            : QStringLiteral("The file \"%1\"").arg(source);
}

QString dlWnd::failureText(const nimb::ProcessResult& result, const QString& source) {
    QStringList lines;
    if (result.noReports)
        lines << QString::fromStdString(nimb::noReportsText(textOfSource(source).toStdString()));
    if (result.nothingCurrent)
        lines << QString::fromStdString(
            nimb::nothingCurrentText(textOfSource(source).toStdString(), result));
    if (result.filterKeptNothing)
        lines << QString::fromStdString(
            nimb::filterKeptNothingText(result, nimb::whereOf(source.isEmpty() ? "" : "file")));
    if (result.metar.error != 0)
        lines << QStringLiteral("Error while saving METAR file: %1").arg(result.metar.error)
              << QString::fromStdString(nimb::writeFailureText(result.metar, "METAR.rwx"));
    if (result.raw.error != 0) {
        lines << QStringLiteral("Error while saving raw file: %1").arg(result.raw.error)
              << QString::fromStdString(nimb::writeFailureText(result.raw, "raw_METAR.rwx"));
        if (result.metar.written())
            lines << QStringLiteral("METAR.rwx was written.");
    }
    return lines.join(QLatin1Char('\n'));
}

void dlWnd::PushButton1_Action() {
    close();
}

void dlWnd::showFailureText(const QString& text) {
    // The message takes the width of the window, over the progress display,
    // and as many lines as it needs, so that it can be read whole.
    failed_ = true;
    ProgressBar1->hide();
    statusTx->hide();
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setText(text);
    constexpr int left = 20, top = 14, width = 383, gap = 8;
    const int textHeight = std::max(60, StaticText1->heightForWidth(width));
    StaticText1->setGeometry(left, top, width, textHeight);
    const int buttonTop = std::max(82, top + textHeight + gap);
    PushButton1->move(PushButton1->x(), buttonTop);
    const int windowHeight = buttonTop + PushButton1->height() + 20;
    if (windowHeight > height())
        resize(this->width(), windowHeight);
}

std::shared_ptr<dlWnd> dlWnd::showProblem(const QString& text, const QString& detail) {
    closeFailedWindows();
    std::shared_ptr<dlWnd> w = makeWindow<dlWnd>();
    openWindows().push_back(w);
    w->showFailureText(text);
    w->StaticText1->setToolTip(detail);
    w->show();
    return w;
}

void dlWnd::Timer1_Action() {
    emit settled(run_);
    if (failed_) {
        // the window stays with its reason; the next expiry may download again
        if (globals::dlWin.get() == this)
            releaseRegistration();
        return;
    }
    updateRun->cancel();
    close();
    releaseRegistration();
}

void dlWnd::closeEvent(QCloseEvent* event) {
    const bool transferring = this->transferring();
    updateRun->cancel();
    if (failed_ && Timer1->isActive()) {
        // A failure message closed before its delay is over does not end
        // the automatic cycle.
        emit settled(run_);
    } else if (!failed_ && (transferring || Timer1->isActive())) {
        // Cancel, during the transfer or while a good page lingers.
        emit cancelled(run_, transferring);
    }
    Timer1->stop();
    event->accept();
    QWidget::closeEvent(event);
    if (globals::dlWin.get() == this)
        releaseRegistration();
    auto& open = openWindows();
    auto it =
        std::find_if(open.begin(), open.end(), [this](const auto& w) { return w.get() == this; });
    if (it != open.end())
        open.erase(it); // may hand the window to deleteLater()
}

std::shared_ptr<dlWnd> dlWnd::openNew(RequestMaker request, quint64 run) {
    closeFailedWindows();
    std::shared_ptr<dlWnd> w = makeWindow<dlWnd>();
    w->request_ = std::move(request);
    w->run_ = run;
    openWindows().push_back(w);
    globals::dlWin = w;
    w->show();
    return w;
}

void dlWnd::closeFailedWindows() {
    std::vector<std::shared_ptr<dlWnd>> failed;
    for (const auto& w : openWindows())
        if (w->failed())
            failed.push_back(w);
    for (const auto& w : failed)
        w->close();
}

std::size_t dlWnd::openCount() {
    return openWindows().size();
}

std::size_t dlWnd::cancelDownloads(quint64 run) {
    std::vector<std::shared_ptr<dlWnd>> transferring;
    for (const auto& w : openWindows())
        if (w->run_ == run && w->transferring())
            transferring.push_back(w);
    for (const auto& w : transferring)
        w->close();
    return transferring.size();
}

bool dlWnd::downloading(std::optional<quint64> run) {
    for (const auto& w : openWindows())
        if (w->transferring() && (!run || w->run_ == *run))
            return true;
    return false;
}

// Empties globals.dlWin while it holds this window, as a closing download
// window does: through the opener (its `released`) when it listens, else here.
void dlWnd::releaseRegistration() {
    if (globals::dlWin.get() != this)
        return;
    if (isSignalConnected(QMetaMethod::fromSignal(&dlWnd::released)))
        emit released();
    else
        globals::dlWin.reset();
}

void dlWnd::setCloseDelayMs(int ms) {
    closeDelay = ms;
}

int dlWnd::closeDelayMs() {
    return closeDelay;
}
