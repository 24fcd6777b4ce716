// The station list's view: a QListView (top to bottom, no wrapping, no grid,
// no hidden rows) whose rows all have one size, so that where a row lies and
// which row lies at a point are arithmetic. QListView itself lays out every
// row, even with uniform item sizes: a vector entry, a model index and a
// hidden-row lookup per row, about 50 ms and 12 MB for 1.5 million rows at
// every rebuild of the list. This view measures one row instead (the last,
// as QListView does) and computes the rest, so its layout, painting,
// scrolling, selection and keyboard moves cost the same for any row count,
// and it shows and behaves as QListView does for such a list.
//
// Declared without Q_OBJECT on purpose: its meta-object is QListView's, so
// it is a QListView to qobject_cast, style sheets and className().
//
// StationRowDelegate paints the rows of a StationListModel with what they
// show besides their text, and CategoryLegend says what the marks mean.
#pragma once

#include "metar/category.h"

#include <optional>

#include <QFont>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QWidget>

class StationListModel;

class StationListView : public QListView {
  public:
    explicit StationListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    QSize viewportSizeHint() const override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    // The layout: the row count and the size of one row, as of the last
    // doItemsLayout(). Every query first runs a layout that is due.
    int rows_ = 0;
    QSize item_;
    void layoutIfDue() const;
    // From one row's top to the next: QListView puts the spacing above and
    // below every row.
    int pitch() const { return item_.height() + 2 * spacing(); }
    QSize contents() const;
    // Content coordinates: the top of `row`, and the row whose cell (the
    // row and the spacing below it and above the next) holds y, or -1.
    int rowTop(int row) const { return spacing() + row * pitch(); }
    int rowAtY(int y) const;
    QModelIndex indexOfRow(int row) const;
    bool usable(int row) const; // enabled
    QPersistentModelIndex hover_;
    QMetaObject::Connection removals_;
};

// Before a row's text: its flight category as a mark of the category's
// colour with its word on it (the four colours differ in lightness too, so
// they are told apart without their hue), the report's age, and when the list
// shows X-Plane 12, the station's state there and the match mark; then the
// text as QStyledItemDelegate paints it. A missing station's row has only its
// text, greyed, in line with the others' text.
class StationRowDelegate : public QStyledItemDelegate {
  public:
    explicit StationRowDelegate(const StationListModel* model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The mark's colour and the colour of its word.
    static QColor categoryColour(nimb::metar::FlightCategory category);
    static QColor categoryTextColour(nimb::metar::FlightCategory category);
    // A category's mark in `rect`, its word in `font`, and the width of a
    // mark in that font.
    static void paintMark(QPainter* painter, const QRect& rect,
                          nimb::metar::FlightCategory category, const QFont& font);
    static int markWidth(const QFont& font);

  protected:
    // The places before the text are the row's decoration: the style lays
    // the row out, its selection and focus included, as for an icon.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    // The widths of the places before the text in the row's font, and of
    // the gap between two.
    struct Places {
        int mark = 0, age = 0, state = 0, match = 0, gap = 0;
        int before(bool xplane) const; // all of them, with the gaps between
    };
    // Measured once for each font the rows are painted in.
    const Places& places(const QFont& font) const;
    const StationListModel* model_;
    mutable QFont measured_;
    mutable std::optional<Places> places_;
};

// The legend under the list: the four marks with their words, and when the
// list shows X-Plane 12, what the match marks mean. Its tool tip gives the
// limits of each category.
class CategoryLegend : public QWidget {
  public:
    explicit CategoryLegend(QWidget* parent = nullptr);
    void setXPlaneShown(bool shown);
    bool xplaneShown() const { return xplane_; }
    // Words shown instead of the match marks' while X-Plane 12 is shown
    // (none: the marks'), and a sentence added to the tool tip for them.
    void setXPlaneNote(const QString& words, const QString& tip);
    QString xplaneNote() const { return note_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool xplane_ = false;
    QString note_;
    QString tip_; // the legend's own tool tip
};
