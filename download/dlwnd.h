// The download window: fetches one cycle file, shows the progress, hands the
// text to the processing and closes itself two seconds later. "Load local
// RWX" uses it as the status display of a file read from disk.
#pragma once

#include "download/httpsocket.h"

#include <QByteArray>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>

namespace nimb {
struct ProcessResult;
}

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class dlWnd : public QWidget {
    Q_OBJECT
public:
    dlWnd();
    ~dlWnd() override;

    QProgressBar* ProgressBar1 = nullptr;
    QLabel* StaticText1 = nullptr; // the status label
    QLabel* statusTx = nullptr;    // the transfer progress
    QPushButton* PushButton1 = nullptr;
    HTTPSocket* noaaSocket = nullptr;
    QTimer* Timer1 = nullptr;

    // Runs the cycle-file processing on text, with the main window's controls
    // and this window's status label as its display; the station list keeps
    // text (shared, not copied) and shows its rows from it. A failure (no station
    // report in the text, a file that could not be written) stays readable
    // in the window. source: the name of the file the text comes from, empty
    // for a download.
    nimb::ProcessResult processData(const QByteArray& text, const QString& source = QString());
    // The window's text for a run that failed.
    static QString failureText(const nimb::ProcessResult& result, const QString& source);

    // The run of the main window this download belongs to (0: none).
    void setRun(quint64 run) { run_ = run; }
    quint64 run() const { return run_; }
    // Whether a download is under way in an open window (of run `run`).
    static bool downloading(std::optional<quint64> run = std::nullopt);

    // Shows "Download failed: " + reason; the window stays open, and the
    // automatic cycle goes on as after a processed page.
    void reportFailure(const QString& reason);
    bool failed() const { return failed_; }

    // What every opener does first: closes failed windows that are still
    // open, creates a new window, stores it in globals.dlWin and shows it.
    // An open window stays alive until it closes, whoever is registered.
    static std::shared_ptr<dlWnd> openNew();
    static std::size_t openCount();
    // Cancels the transfers of run `run` that are under way, as Cancel does;
    // returns how many there were.
    static std::size_t cancelDownloads(quint64 run);
    // A window that shows a problem (text, with detail as its help text)
    // and nothing else; it is not registered in globals.dlWin and stays open
    // until it is closed or the next window opens.
    static std::shared_ptr<dlWnd> showProblem(const QString& text, const QString& detail);

    // Closes the windows of failed downloads that are still open; a new
    // download calls this first, so that they do not pile up.
    static void closeFailedWindows();

    // The delay between the end of the processing and the closing (2000 ms);
    // tests shorten it.
    static void setCloseDelayMs(int ms);
    static int closeDelayMs();

public slots:
    void Open();
    void PushButton1_Action();
    void noaaSocket_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes, const QByteArray& newData);
    void noaaSocket_PageReceived(const QString& url, int httpStatus, const InternetHeaders& headers,
                                 const QByteArray& content);
    void noaaSocket_Error(int code, const QString& reason);
    void Timer1_Action();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Layout();
    void CreateControls();
    void showFailureText(const QString& text);

    bool failed_ = false;
    bool opened_ = false;
    quint64 run_ = 0;
};
