// The run and the automatic update cycle of the main window: Run and Stop,
// the run id, timer_updateCycle, the period popup and the next-update label.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace nimb {
class cPrefs;
}

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

class UpdateCycle : public QObject {
    Q_OBJECT
  public:
    // The controls the cycle drives; the window keeps them.
    struct Controls {
        QPushButton* run = nullptr;      // "Run" / "Stop"
        QCheckBox* autoUpdate = nullptr; // "Automatically update RWX data"
        QComboBox* period = nullptr;     // minutes between updates
        QLabel* nextUpdate = nullptr;    // "Next update: hh:mm:ss"
        QTimer* timer = nullptr;         // expires when the next update is due
    };
    // What the cycle asks of the downloads: whether one is under way (of
    // run `run`, or of any run for none), whether a download window is open,
    // and cancelling the transfers of a run (how many were cancelled). The
    // window answers from its download windows (ui/download/dlwnd.h).
    struct Downloads {
        std::function<bool(std::optional<quint64> run)> busy;
        std::function<bool()> windowOpen;
        std::function<int(quint64 run)> cancel;
    };
    // What the cycle edits besides its controls: the period of the run in
    // milliseconds, and the preferences that store the period's row and the
    // automatic switch (none while there are none).
    struct Settings {
        std::int32_t& periodMs;
        const std::shared_ptr<nimb::cPrefs>& prefs;
    };

    UpdateCycle(const Controls& controls, Downloads downloads, const Settings& settings,
                QObject* parent = nullptr);

    // The run begins with Run or an expiry of the timer and lasts while its
    // download runs and while the automatic cycle is armed. The Run button
    // reads "Stop" exactly while it lasts.
    bool active() const { return active_; }
    quint64 id() const { return id_; }
    void begin();
    // Ends the run: the cycle is not armed again, whatever download of the
    // run still completes.
    void end();
    // Arms the timer with the period of the run and shows when it expires.
    void arm();
    void refreshCaption();
    // Quit: the run ends and a transfer of it is cancelled, silently.
    void quit();

    // Run / Stop.
    void runPressed();
    void timerExpired();
    // A row of the period popup was chosen.
    void periodChosen();
    // "Automatically update RWX data" changed; `restoring` while the stored
    // settings are put into the controls.
    void autoUpdateToggled(bool restoring);

    // The title of the download window that Run opens at time t.
    static QString downloadTitle(const QDateTime& t);

  public slots:
    // A download of run `run` has ended (processed or failed): without
    // automatic updates the run ends here.
    void downloadEnded(quint64 run);
    // The download window of run `run` has lingered its two seconds, or its
    // failure message was closed: the cycle is armed again, or the run ends.
    void stepDone(quint64 run);
    // The download of run `run` was cancelled, during its transfer or while
    // its processed page lingered: the run ends.
    void downloadCancelled(quint64 run, bool transferring);

  signals:
    // A download of run `run` is to start now, at `at`; `title` names the
    // download window (empty for an expiry of the timer).
    void downloadWanted(quint64 run, const QDateTime& at, const QString& title);
    // Stop cancelled a transfer under way; nothing of it was processed.
    void stoppedTransfer();
    // The download window's Cancel ended the run during the transfer.
    void cancelledTransfer();
    // The period or the automatic switch changed in the preferences.
    void settingChanged();

  private:
    bool isCurrent(quint64 run) const;
    void announce(const QDateTime& when);

    Controls c_;
    Downloads downloads_;
    Settings s_;
    bool active_ = false;
    quint64 id_ = 0;
    QString announced_; // the last time the label announced
};
