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
#pragma once

#include <QListView>
#include <QPersistentModelIndex>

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
