// The rows of the station list. A rebuild (clear, append..., complete) from a
// text the model holds keeps each row as a view into that text: 8 bytes a
// row, whatever its length, and the text is shared, not copied. A row that
// does not lie in the held text (appended alone, or from a rebuild without
// one) is copied into the model's own arena. A list view shows the rows
// through the model; a rebuild resets the view once.
//
// Besides its text a row shows, worked out only when it is painted or asked
// for: the report's age against now, its flight category and, for a METAR
// folder of X-Plane 12 with the plugin, its state there and whether X-Plane
// shows the report's values (the roles below; the tool tip adds the decoded
// report and what X-Plane shows). The rows are shown in the file's order or
// sorted; the sort keys are worked out when a sort is chosen and at each
// rebuild while one is, 4 bytes a row for the order. Rows for stations that
// got none ("EDDH sent no report (NIL)") follow the others.
#pragma once

#include "processing/rowlist.h"
#include "xplane/pluginstatus.h"

#include <QAbstractListModel>
#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ListStatus;

class StationListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    // What a row shows besides its text (QString, or none).
    enum Role {
        AgeRole = Qt::UserRole + 1, // "12 min", "3 h", "16 d"; "ahead": dated after now
        CategoryRole,               // "VFR", "MVFR", "IFR", "LIFR"
        XPlaneStateRole,            // "applied", "unknown", "too old", "not yet", ...
        MatchRole,                  // "✔" X-Plane shows the report's values, "✘" it does not
    };
    // The order of the rows shown: as the text gives them, by station code,
    // newest report first, or the worst flight category first (LIFR, IFR,
    // MVFR, VFR, then reports that do not tell). Rows alike keep the file's
    // order; rows that are no report come last.
    enum class Order { File, Station, Age, Category };

    explicit StationListModel(QObject* parent = nullptr);
    ~StationListModel() override;

    // Starts a rebuild whose rows are pieces of `text` (at most 1 GiB): the
    // model keeps a shared copy of it until the next rebuild. A text that
    // does not own its bytes (QByteArray::fromRawData) is copied.
    void clear(const QByteArray& text);
    void clear() { clear(QByteArray()); } // starts a rebuild without a text
    void append(std::string_view row);    // during a rebuild, or alone
    // Many rows of a rebuild at once (outside one, each alone).
    void append(std::span<const std::string_view> rows);
    void complete(); // ends a rebuild
    // The station rows, in the text's order whatever the order shown.
    std::size_t count() const { return rows_.size(); }
    std::string_view row(std::size_t index) const { return rows_.row(index); }
    // The rows from `first` on, as many as `into` holds and there are.
    std::size_t rows(std::size_t first, std::span<std::string_view> into) const {
        return rows_.rows(first, into);
    }
    void removeAt(std::size_t index);
    // The text the rows are views into (empty when none is held).
    const QByteArray& text() const { return text_; }

    // A row for a station of the filter that got none, and why, in plain
    // words ("EDDH sent no report (NIL)"): during a rebuild, or alone. It is
    // shown below the station rows, greyed, and cannot be chosen; it is no
    // row of count() and row(), and the next rebuild drops it.
    void appendMissing(std::string_view station, std::string_view why);
    std::size_t missingCount() const { return missing_.size(); }

    void setOrder(Order order);
    Order order() const { return order_; }
    // The station row (an index of row()) that shown row `shownRow` is;
    // none for a missing station's row or no row at all.
    std::optional<std::size_t> rowIndexOf(int shownRow) const;

    // What the list shows of X-Plane 12 (pluginstatuswatch.h); none: nothing.
    void setXPlane(std::shared_ptr<const ListStatus> status);
    // Whether the rows show a state in X-Plane 12 at all.
    bool xplaneShown() const;
    // The short word a row shows for a state ("unknown" for "unknown to
    // X-Plane"; the tool tip says it whole).
    static QString xplaneStateWord(nimb::xplane::StationState state);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    void appendAlone(std::string_view row);
    // After a rebuild whose rows are a small part of the held text (a
    // filtered list), copies them into the arena and lets the text go.
    void releaseTextIfSparse();
    // Sorts the shown order anew for order_ (empty for the file's order).
    void sortRows();
    QVariant stationData(std::string_view text, int role) const;

    QByteArray text_;
    nimb::RowList rows_; // views into text_, or copies
    bool rebuilding_ = false;
    struct Missing {
        std::string station;
        std::string why;
    };
    std::vector<Missing> missing_;
    Order order_ = Order::File;
    std::vector<std::uint32_t> shown_; // the rows in the order shown; empty: the file's
    std::shared_ptr<const ListStatus> xplane_;
};
