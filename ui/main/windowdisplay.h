// The parts of a run (run/updaterun.h) over the main window: the settings
// from its switches, its filter list and the folders of the application;
// the station list over its list model; the count text, the run caption and
// the candidate count, and optionally a status label (the download
// window's) that shows the progress texts; what the run does for X-Plane.
#pragma once

#include "processing/ports.h"
#include "run/updaterun.h"

#include <QByteArray>

#include <string>

class QLabel;
class QWidget;
class XPlaneLink;
class mainWnd;

// The switches, the filter rows and the folders as they are now (none: the
// settings of a run that writes nothing).
nimb::RunSettings windowRunSettings(const mainWnd* main);

// The main window's station list. main: none, a list that holds nothing;
// text: the text being processed, which the list keeps and shows its rows
// from.
class WindowStations final : public nimb::StationList {
  public:
    explicit WindowStations(mainWnd* main, const QByteArray& text = QByteArray());

    void clear() override;
    void append(std::string_view row) override;
    void appendRows(std::span<const std::string_view> rows) override;
    // A row of the list below the stations, greyed (appendMissing).
    void missing(std::string_view code, std::string_view why) override;
    void complete() override;
    std::size_t count() const override;
    std::string_view row(std::size_t index) const override;
    std::size_t rows(std::size_t first, std::span<std::string_view> into) const override;

  private:
    mainWnd* main_;
    QByteArray text_;
};

// main: the window whose count text and run caption the run sets (none:
// shows nothing there); status: the label of the status texts, or nullptr;
// redraw: the widget repainted when a status asks for it.
class WindowStatus final : public nimb::RunStatus {
  public:
    WindowStatus(mainWnd* main, QLabel* status, QWidget* redraw);

    void show(const std::string& text, bool redrawNow) override;
    void setCountText(const std::string& text) override;
    void setRunCaption(const std::string& caption) override;
    void setCandidateCount(int count) override;

  private:
    mainWnd* main_;
    QLabel* status_;
    QWidget* redraw_;
};

// The parts of a run over the main window, made once its text is there:
// the switches, the filter rows and the folders are read then, once; and
// from `link` (none: X-Plane is not told) whether and where X-Plane is told.
nimb::RunParts windowDisplay(mainWnd* main, QLabel* status, QWidget* redraw,
                             const QByteArray& text = QByteArray(),
                             const XPlaneLink* link = nullptr);

// The request of a run of a download window over the main window: its
// parts (windowDisplay), the application's folder for a METAR folder that is
// gone, the words of the X-Plane 12 note, and the watch of X-Plane 12's
// Log.txt of `link` (none: nothing is watched).
nimb::RunRequest windowRequest(mainWnd* main, QLabel* status, QWidget* redraw,
                               XPlaneLink* link = nullptr);
