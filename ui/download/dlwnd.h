// The download window: shows one run of the opener (run/updaterun.h): an
// update of the cycle files that hold the newest reports, its transfers
// together, the status texts of its processing, a failure that stays
// readable; it closes itself two seconds after a processed update. "Load
// local RWX" uses it as the status display of a file read from disk.
//
// The window knows nothing of the window that opened it. Its opener hands it
// what a run of it goes through (the request: the parts over the opener,
// made once the text is there, and what the run does for X-Plane) and the
// run of the opener's cycle it belongs to, and hears how it went through its
// signals.
#pragma once

#include "download/cycleupdate.h"
#include "processing/processdata.h"
#include "run/updaterun.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class dlWnd : public QWidget {
    Q_OBJECT
  public:
    // Makes the request of a run of the window, when it starts (its now and
    // its text set by the window): status is the window's status label for
    // the status texts of the processing, redraw the widget to repaint when
    // a status asks for it.
    using RequestMaker = std::function<nimb::RunRequest(QLabel* status, QWidget* redraw)>;

    dlWnd();
    ~dlWnd() override;

    QProgressBar* ProgressBar1 = nullptr; // the bar of the transfers together
    QLabel* StaticText1 = nullptr;        // the status label
    QLabel* statusTx = nullptr;           // the transfer progress
    QPushButton* PushButton1 = nullptr;   // "Cancel"
    QTimer* Timer1 = nullptr;             // the two seconds after a download: closes, or settles
    // The run the window shows: the update's files all at once, or the
    // text of a file.
    nimb::UpdateRun* updateRun = nullptr;

    // Starts the update of `now` (the cycle files of its UTC hour):
    // currentOnly fetches the current hour's file alone ("keep every report
    // line"). The files come at once and are shown together: the bar and
    // the kB of them all, and how many have ended ("Downloading 3 files
    // (1 done)"; one file by its name, "Downloading 16Z.TXT"). Cancel ends
    // the whole update and nothing is written.
    void startUpdate(const QDateTime& now, bool currentOnly);
    // The text of the file `name`, read from disk, run at once: `ended` has
    // come when it returns. A failure (no station report in the text, a
    // file that could not be written) stays readable in the window.
    void processFile(const QByteArray& text, const QString& name);
    // The caption of the transfers' progress.
    static QString progressCaption(const nimb::CycleProgress& progress);

    // The window's text for a run that failed.
    static QString failureText(const nimb::ProcessResult& result, const QString& source);
    // "The downloaded text" (source empty) or "The file "x.txt"".
    static QString textOfSource(const QString& source);

    // The run of the opener this download belongs to (0: none).
    quint64 run() const { return run_; }
    // Whether a download is under way in an open window (of run `run`).
    static bool downloading(std::optional<quint64> run = std::nullopt);

    // A run of the window failed: its reason stays shown.
    bool failed() const { return failed_; }
    // Gives up the window's place in globals.dlWin while it has it (its
    // opener empties it through `released`, else the window does); the
    // window stays open.
    void releaseRegistration();

    // What every opener does first: closes failed windows that are still
    // open, creates a new window for run `run` whose runs go through the
    // requests `request` makes, stores it in globals.dlWin and shows it.
    // An open window stays alive until it closes, whoever is registered.
    static std::shared_ptr<dlWnd> openNew(RequestMaker request, quint64 run = 0);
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

  signals:
    // A run of this window is over: processed (written or not), its
    // download failed, or its processing (report.end); the window shows a
    // failure.
    void ended(const nimb::RunReport& report);
    // The download of run `run` has ended: processed, or failed.
    void finished(quint64 run);
    // The window of run `run` has lingered its two seconds, or its failure
    // message was closed before: the step of the cycle is over.
    void settled(quint64 run);
    // The download of run `run` was cancelled, during its transfer or while
    // its processed page lingered.
    void cancelled(quint64 run, bool transferring);
    // The window gives up its place in globals.dlWin; the opener empties it
    // (the main window's WindowRun), else the window does.
    void released();

  public slots:
    void Open();
    void PushButton1_Action();
    void Timer1_Action();
    void update_Progress(const nimb::CycleProgress& progress);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void Layout();
    void CreateControls();
    void runEnded(const nimb::RunReport& report);
    void showFailureText(const QString& text);
    // A transfer of the update is under way.
    bool transferring() const;

    RequestMaker request_;
    bool failed_ = false;
    bool opened_ = false;
    quint64 run_ = 0;
};
