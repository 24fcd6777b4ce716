// The parts of a run (run/updaterun.h) in the main window: the settings from
// its switches, its filter list and its output folders; the station list
// over its list model; the count text, the run caption and the candidate
// count, and optionally a status label (the download window's) that shows
// the progress texts; what the run does for X-Plane.
#pragma once

#include "processing/ports.h"
#include "run/updaterun.h"

#include <QByteArray>
#include <QPointer>

#include <cstdint>
#include <string>

class FilterList;
class OutputFolders;
class QLabel;
class QWidget;
class ReportSettings;
class StationListModel;
class UpdateCycle;
class XPlaneLink;

// What a run of the window goes through, handed over by the window that
// wires it (mainwnd.cpp): the owners of the filter list, the output folders
// and the report switches; the station list's model; the count text
// (tx_finalRWXcount); the cycle, whose Run button says whether a run goes
// on; where the candidate count is kept for a later rewrite of METAR.rwx
// from the list; the link to X-Plane (none: X-Plane is neither told nor
// watched). A part that is gone (the main window closed while a download
// window still runs, at the end of the program) shows nothing.
struct WindowParts {
    QPointer<const FilterList> filters;
    QPointer<const OutputFolders> folders;
    QPointer<const ReportSettings> reports;
    QPointer<StationListModel> model;
    QPointer<QLabel> countText;
    QPointer<UpdateCycle> cycle;
    std::int32_t* candidates = nullptr;
    QPointer<XPlaneLink> link;
};

// The switches, the filter rows and the folders as they are now (with any
// of their owners gone: the settings of a run that writes nothing).
nimb::RunSettings windowRunSettings(const WindowParts& parts);

// The window's station list over its list model (none: a list that holds
// nothing); text: the text being processed, which the list keeps and shows
// its rows from.
class WindowStations final : public nimb::StationList {
  public:
    explicit WindowStations(QPointer<StationListModel> model,
                            const QByteArray& text = QByteArray());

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
    QPointer<StationListModel> model_;
    QByteArray text_;
};

// parts: the count text, the cycle of the run caption and the place of the
// candidate count; status: the label of the status texts, or nullptr;
// redraw: the widget repainted when a status asks for it.
class WindowStatus final : public nimb::RunStatus {
  public:
    WindowStatus(const WindowParts& parts, QLabel* status, QWidget* redraw);

    void show(const std::string& text, bool redrawNow) override;
    void setCountText(const std::string& text) override;
    void setRunCaption(const std::string& caption) override;
    void setCandidateCount(int count) override;

  private:
    WindowParts parts_;
    QLabel* status_;
    QWidget* redraw_;
};

// The parts of a run over the window's parts, made once its text is there:
// the switches, the filter rows and the folders are read then, once; and
// from the link whether and where X-Plane is told.
nimb::RunParts windowDisplay(const WindowParts& parts, QLabel* status, QWidget* redraw,
                             const QByteArray& text = QByteArray());

// The request of a run of a download window over the window's parts: its
// parts (windowDisplay), the application's folder for a METAR folder that is
// gone, the words of the X-Plane 12 note, and the watch of X-Plane 12's
// Log.txt of the link.
nimb::RunRequest windowRequest(const WindowParts& parts, QLabel* status, QWidget* redraw);
