#include "download/dlwnd.h"

#include "app/appfolder.h"
#include "app/globals.h"
#include "processing/processdata.h"
#include "processing/stdfileport.h"
#include "ui/main/mainwnd.h"
#include "ui/main/stationlistmodel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <exception>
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

// Empties globals.dlWin through the main window, as a closing download
// window does.
void releaseRegistration() {
    if (globals::mainWin)
        globals::mainWin->destroyDLWIN();
    else
        globals::dlWin.reset();
}

QFont pixelFont(int px) {
    QFont f;
    f.setPixelSize(px);
    return f;
}

// The processing's display: the switches, lists and texts of the main window,
// the status label of the download window and the state of the run.
class WindowDisplay final : public nimb::DisplayPort {
public:
    explicit WindowDisplay(dlWnd& window) : window_(window), main_(globals::mainWin.get()) {
        if (main_) {
            saveRaw_ = main_->cb_SaveRaw->isChecked();
            applyFilter_ = main_->cb_applyFilter->isChecked();
            saveMetar_ = main_->cb_SaveMetar->isChecked();
            const int n = main_->LB_ICAOFilter->count();
            filter_.reserve(std::size_t(n));
            for (int i = 0; i < n; ++i)
                filter_.push_back(main_->LB_ICAOFilter->item(i)->text().toStdString());
        }
    }

    bool saveRawChecked() const override { return saveRaw_; }
    bool applyFilterChecked() const override { return applyFilter_; }
    bool saveMetarChecked() const override { return saveMetar_; }

    std::size_t filterRowCount() const override { return filter_.size(); }
    std::string filterRow(std::size_t index) const override {
        return index < filter_.size() ? filter_[index] : std::string();
    }

    void clearStations() override {
        if (main_)
            main_->stationModel->clear();
    }
    void appendStation(std::string_view row) override {
        if (main_)
            main_->stationModel->append(row);
    }
    void stationsComplete() override {
        if (main_)
            main_->stationModel->complete();
    }
    std::size_t stationCount() const override { return main_ ? main_->stationModel->count() : 0; }
    std::string_view stationRow(std::size_t index) const override {
        return main_ ? main_->stationModel->row(index) : std::string_view();
    }

    void setCountText(const std::string& text) override {
        if (main_)
            main_->tx_finalRWXcount->setText(QString::fromStdString(text));
    }
    void showStatus(const std::string& text, bool redrawNow) override {
        window_.StaticText1->setText(QString::fromStdString(text));
        if (redrawNow)
            window_.repaint();
    }
    void setRunCaption(const std::string& caption) override {
        if (main_)
            main_->bt_Run->setText(QString::fromStdString(caption));
    }

    std::optional<std::string> rawFolder() const override { return globals::rawPath; }
    std::optional<std::string> metarFolder() const override { return globals::rwxPath; }
    void setCandidateCount(int count) override { globals::currRawStationCount = count; }

private:
    dlWnd& window_;
    mainWnd* main_;
    bool saveRaw_ = false;
    bool applyFilter_ = false;
    bool saveMetar_ = false;
    std::vector<std::string> filter_;
};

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
    ProgressBar1->setToolTip(QStringLiteral("Progressbar showing the current status of the raw data download"));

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

    noaaSocket = new HTTPSocket(this);
    noaaSocket->setObjectName(QStringLiteral("noaaSocket"));
    connect(noaaSocket, &HTTPSocket::ReceiveProgress, this, &dlWnd::noaaSocket_ReceiveProgress);
    connect(noaaSocket, &HTTPSocket::PageReceived, this, &dlWnd::noaaSocket_PageReceived);
    connect(noaaSocket, &HTTPSocket::Error, this, &dlWnd::noaaSocket_Error);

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

void dlWnd::processData(const QByteArray& text) {
    WindowDisplay display(*this);
    nimb::StdFilePort files(applicationFolder().toStdString());
    try {
        nimb::processData(std::string_view(text.constData(), std::size_t(text.size())), display,
                          files);
    } catch (const std::exception& e) {
        // out of memory and the like: reported, the program goes on
        display.stationsComplete();
        StaticText1->setText(QStringLiteral("Processing failed: ") + QString::fromUtf8(e.what()));
        display.setRunCaption("Run");
    }
}

void dlWnd::PushButton1_Action() { close(); }

void dlWnd::noaaSocket_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes, const QByteArray&) {
    const qint64 percent = totalBytes > 0 ? std::clamp<qint64>(bytesReceived * 100 / totalBytes, 0, 100) : 0;
    ProgressBar1->setValue(int(percent));
    statusTx->setText(QString::number(double(bytesReceived) / 1024.0, 'f', 1) +
                      QStringLiteral("kB of ") +
                      QString::number(double(totalBytes) / 1024.0, 'f', 1) + QStringLiteral(" kB"));
    repaint();
}

void dlWnd::noaaSocket_PageReceived(const QString&, int httpStatus, const InternetHeaders&,
                                    const QByteArray& content) {
    if (httpStatus != 200) {
        // an error page is no cycle file: the outputs keep what they hold
        reportFailure(QStringLiteral("HTTP %1").arg(httpStatus));
        return;
    }
    processData(content);
    Timer1->setInterval(closeDelay);
    Timer1->start();
}

void dlWnd::noaaSocket_Error(int, const QString& reason) { reportFailure(reason); }

void dlWnd::reportFailure(const QString& reason) {
    showFailureText(QStringLiteral("Download failed: ") + reason);
    if (globals::mainWin)
        globals::mainWin->bt_Run->setText(QStringLiteral("Run"));
    repaint();
    Timer1->setInterval(closeDelay);
    Timer1->start();
}

void dlWnd::showFailureText(const QString& text) {
    // The message takes the width of the window, over the progress display,
    // so that it can be read whole.
    failed_ = true;
    ProgressBar1->hide();
    statusTx->hide();
    StaticText1->setGeometry(20, 14, 383, 60);
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setText(text);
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

void dlWnd::rearmUpdateTimer() {
    mainWnd* main = globals::mainWin.get();
    if (main && main->cb_AutoUpdate->isChecked()) {
        main->timer_updateCycle->setInterval(globals::updateFrequency);
        main->timer_updateCycle->setSingleShot(false);
        main->timer_updateCycle->start();
    }
}

void dlWnd::Timer1_Action() {
    rearmUpdateTimer();
    if (failed_) {
        // the window stays with its reason; the next expiry may download again
        if (globals::dlWin.get() == this)
            releaseRegistration();
        return;
    }
    noaaSocket->Close();
    close();
    releaseRegistration();
}

void dlWnd::closeEvent(QCloseEvent* event) {
    noaaSocket->Close();
    // A failure message closed before its delay is over does not end the
    // automatic cycle.
    if (failed_ && Timer1->isActive())
        rearmUpdateTimer();
    Timer1->stop();
    event->accept();
    QWidget::closeEvent(event);
    if (globals::dlWin.get() == this)
        releaseRegistration();
    auto& open = openWindows();
    auto it = std::find_if(open.begin(), open.end(), [this](const auto& w) { return w.get() == this; });
    if (it != open.end())
        open.erase(it); // may hand the window to deleteLater()
}

std::shared_ptr<dlWnd> dlWnd::openNew() {
    closeFailedWindows();
    std::shared_ptr<dlWnd> w = makeWindow<dlWnd>();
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

std::size_t dlWnd::openCount() { return openWindows().size(); }

void dlWnd::setCloseDelayMs(int ms) { closeDelay = ms; }

int dlWnd::closeDelayMs() { return closeDelay; }
