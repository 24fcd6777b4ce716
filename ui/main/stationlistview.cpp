#include "ui/main/stationlistview.h"

#include "ui/main/stationlistmodel.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QEvent>
#include <QHoverEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QStylePainter>
#if QT_CONFIG(accessibility)
#include <QAccessible>
#endif

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

namespace {

int clampToInt(qint64 v) {
    return int(
        std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

StationListView::StationListView(QWidget* parent) : QListView(parent) {}

void StationListView::setModel(QAbstractItemModel* model) {
    QObject::disconnect(removals_);
    QListView::setModel(model);
    // Rows taken out ask for a layout after they are gone too: one that ran
    // while they were going (a query from a handler of their removal) would
    // still count them.
    if (model)
        removals_ = connect(model, &QAbstractItemModel::rowsRemoved, this,
                            [this] { scheduleDelayedItemsLayout(); });
}

void StationListView::layoutIfDue() const {
    // A layout is due after every change of the rows, the font or the style;
    // QListView runs it at its first query the same way.
    const_cast<StationListView*>(this)->executeDelayedItemsLayout();
}

void StationListView::doItemsLayout() {
    // Showing or hiding a scroll bar resizes the viewport; in this state that
    // does not ask for another layout.
    const State old = state();
    setState(ExpandingState);
    rows_ = 0;
    item_ = QSize();
    if (QAbstractItemModel* m = model(); m && m->columnCount(rootIndex()) > 0) {
        rows_ = m->rowCount(rootIndex());
        if (rows_ > 0) {
            // The last row stands for all, as in QListView with uniform sizes.
            const QModelIndex sample = m->index(rows_ - 1, modelColumn(), rootIndex());
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            if (const QAbstractItemDelegate* delegate = itemDelegateForIndex(sample))
                item_ = delegate->sizeHint(option, sample);
        }
    }
    if (item_.height() <= 0 && rows_ > 0)
        item_.setHeight(1);             // rows without text still take a line each
    QAbstractItemView::doItemsLayout(); // the scroll bars, then a repaint
    // Shows or hides the scroll bars for their new ranges now rather than on
    // the next pass of the event loop (the same margins lay out the viewport
    // and the bars again).
    setViewportMargins(viewportMargins());
    setState(old);
}

QSize StationListView::contents() const {
    if (rows_ <= 0)
        return QSize(0, 0);
    const int s = spacing();
    return QSize(item_.width() + 2 * s, clampToInt(qint64(rows_) * pitch()));
}

int StationListView::rowAtY(int y) const {
    if (rows_ <= 0 || y < 0)
        return -1;
    const qint64 row = (qint64(y) - spacing()) / pitch();
    if (qint64(y) < spacing() || row >= rows_)
        return -1;
    return int(row);
}

QModelIndex StationListView::indexOfRow(int row) const {
    if (!model() || row < 0 || row >= rows_)
        return QModelIndex();
    return model()->index(row, modelColumn(), rootIndex());
}

bool StationListView::usable(int row) const {
    const QModelIndex index = indexOfRow(row);
    return index.isValid() && (model()->flags(index) & Qt::ItemIsEnabled);
}

QRect StationListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn() ||
        isIndexHidden(index))
        return QRect();
    layoutIfDue();
    if (index.row() >= rows_)
        return QRect();
    // As wide as the viewport (or the widest row, when wider), as QListView
    // makes the rows of a list.
    const int s = spacing();
    const int width =
        std::max({item_.width(), viewport()->width() - 2 * s, contents().width() - 2 * s});
    const qint64 top = qint64(s) + qint64(index.row()) * pitch();
    // QListView puts a list's rows at the left edge in either direction.
    const QRect rect(s, clampToInt(top), width, item_.height());
    return rect.translated(-horizontalOffset(), clampToInt(-qint64(verticalOffset())));
}

QModelIndex StationListView::indexAt(const QPoint& point) const {
    layoutIfDue();
    const QModelIndex index = indexOfRow(rowAtY(point.y() + verticalOffset()));
    if (index.isValid() && visualRect(index).contains(point))
        return index;
    return QModelIndex();
}

int StationListView::horizontalOffset() const {
    const QScrollBar* bar = horizontalScrollBar();
    return isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

int StationListView::verticalOffset() const {
    const int value = verticalScrollBar()->value();
    if (verticalScrollMode() == ScrollPerPixel)
        return value;
    // One step of the scroll bar is one row.
    return clampToInt(qint64(std::clamp(value, 0, std::max(rows_, 0))) * pitch());
}

void StationListView::scrollContentsBy(int dx, int dy) {
    // QListView's own scrolling reads its per-row layout, which this view
    // does not make; with nothing to scroll it still cancels a pending
    // automatic scroll to the clicked row, as every user scroll does.
    QListView::scrollContentsBy(0, 0);
    if (verticalScrollMode() == ScrollPerItem && dy != 0) {
        const int current = std::clamp(verticalScrollBar()->value(), 0, std::max(rows_, 0));
        const int previous = std::clamp(current + dy, 0, std::max(rows_, 0));
        dy = clampToInt(qint64(previous - current) * pitch());
    }
    QAbstractItemView::scrollContentsBy(isRightToLeft() ? -dx : dx, dy);
}

void StationListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.parent() != rootIndex() || index.column() != modelColumn())
        return;
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    const bool above = hint == EnsureVisible && rect.top() < area.top();
    const bool below = hint == EnsureVisible && rect.bottom() > area.bottom();
    QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerPixel) {
        const int s = spacing();
        const QRect cell = rect.adjusted(-s, -s, s, s);
        int value = bar->value();
        if (hint == PositionAtTop || above)
            value += cell.top();
        else if (hint == PositionAtBottom || below)
            value += std::min(cell.top(), cell.bottom() - area.height() + 1);
        else if (hint == PositionAtCenter)
            value += cell.top() - (area.height() - cell.height()) / 2;
        bar->setValue(value);
        return;
    }
    if (above)
        hint = PositionAtTop;
    else if (below)
        hint = PositionAtBottom;
    if (hint == EnsureVisible)
        return;
    // The rows that fit above the row and with it in the viewport.
    const int row = index.row();
    const int fitting =
        std::clamp((area.height() - item_.height() - spacing()) / std::max(pitch(), 1), 0, row);
    int value = row;
    if (hint == PositionAtBottom)
        value = row - fitting;
    else if (hint == PositionAtCenter)
        value = row - (fitting + 1) / 2;
    bar->setValue(value);
}

QModelIndex StationListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    layoutIfDue();
    const QModelIndex current = currentIndex();
    auto forward = [this](int row) {
        while (row < rows_ && !usable(row))
            ++row;
        return row < rows_ ? row : -1;
    };
    auto backward = [this](int row) {
        while (row >= 0 && !usable(row))
            --row;
        return row;
    };
    if (!current.isValid())
        return indexOfRow(forward(0));
    const int row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious: {
        const int to = backward(row - 1);
        return to < 0 ? current : indexOfRow(to);
    }
    case MoveDown:
    case MoveNext: {
        const int to = forward(row + 1);
        return to < 0 ? current : indexOfRow(to);
    }
    case MovePageUp:
    case MovePageDown: {
        // To the farthest row that still lies, whole, within one viewport
        // of the current row, as QListView moves; one row when a row is as
        // high as the viewport.
        const int height = viewport()->height();
        if (item_.height() >= height)
            return moveCursor(action == MovePageUp ? MoveUp : MoveDown, {});
        const int step = std::max((height - item_.height()) / std::max(pitch(), 1), 0);
        const int to =
            action == MovePageUp ? std::max(row - step, 0) : std::min(row + step, rows_ - 1);
        return indexOfRow(to);
    }
    case MoveHome: {
        const int to = forward(0);
        return to < 0 ? current : indexOfRow(to);
    }
    case MoveEnd: {
        // Rows that cannot be chosen may end the list (stations that got
        // no report): the last row that can.
        const int to = backward(rows_ - 1);
        return to < 0 ? current : indexOfRow(to);
    }
    case MoveLeft:
    case MoveRight:
        break; // one column: nothing beside the row
    }
    return current;
}

void StationListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    QItemSelectionModel* selections = selectionModel();
    if (!selections)
        return;
    layoutIfDue();
    const int offset = verticalOffset();
    QItemSelection selection;
    const bool rowsAtLeft = rect.right() >= spacing() - horizontalOffset();
    if (rect.width() == 1 && rect.height() == 1) {
        // A click: the row under it, when it may be chosen.
        const int row = rowsAtLeft ? rowAtY(rect.top() + offset) : -1;
        if (usable(row))
            selection.select(indexOfRow(row), indexOfRow(row));
    } else if (rowsAtLeft && rows_ > 0) {
        int first = rowAtY(rect.top() + offset);
        int last = rowAtY(rect.bottom() + offset);
        if (state() == DragSelectingState) {
            // Every row the band touches.
            const qint64 top = qint64(rect.top()) + offset, bottom = qint64(rect.bottom()) + offset;
            if (bottom >= spacing() && top < qint64(rows_) * pitch() + spacing()) {
                first = first < 0 ? (top < spacing() ? 0 : rows_ - 1) : first;
                last = last < 0 ? rows_ - 1 : last;
                selection.select(indexOfRow(std::min(first, last)),
                                 indexOfRow(std::max(first, last)));
            }
        } else if (usable(first) && usable(last)) {
            // From the row at one corner to the row at the other.
            selection.select(indexOfRow(std::min(first, last)), indexOfRow(std::max(first, last)));
        }
    }
    selections->select(selection, command);
}

QRegion StationListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.topLeft().parent() != rootIndex())
            continue;
        const QModelIndex top = model()->index(range.top(), modelColumn(), rootIndex());
        const QModelIndex bottom = model()->index(range.bottom(), modelColumn(), rootIndex());
        const QRect rect(visualRect(top).topLeft(), visualRect(bottom).bottomRight());
        if (area.intersects(rect))
            region += rect;
    }
    return region;
}

void StationListView::updateGeometries() {
    QScrollBar* hbar = horizontalScrollBar();
    QScrollBar* vbar = verticalScrollBar();
    if (geometry().isEmpty() || rows_ <= 0) {
        hbar->setRange(0, 0);
        vbar->setRange(0, 0);
    } else {
        const QSize size = contents();
        const QSize area = contentsRect().marginsRemoved(viewportMargins()).size();
        const int s = spacing();
        // Horizontally in pixels; when both bars come and go as needed, a
        // horizontal bar shows only when the rows are wider than the room
        // the vertical one leaves.
        hbar->setSingleStep(item_.width() + s);
        hbar->setPageStep(viewport()->width());
        const bool verticalWanted = size.height() > area.height();
        const bool horizontalWanted =
            size.width() > area.width() - (verticalWanted ? vbar->width() : 0);
        if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
            horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !horizontalWanted)
            hbar->setRange(0, 0);
        else
            hbar->setRange(0, size.width() - viewport()->width());
        if (verticalScrollMode() == ScrollPerItem) {
            // One step a row; a page is the rows the viewport holds.
            const int page = size.height() <= viewport()->height()
                                 ? rows_ + 1
                                 : viewport()->height() / std::max(rowTop(1), 1);
            vbar->setSingleStep(1);
            vbar->setPageStep(page);
            vbar->setRange(0, std::max(rows_ - page, 0));
        } else {
            vbar->setSingleStep(item_.height() + s);
            vbar->setPageStep(viewport()->height());
            const bool horizontalShown = size.width() > area.width();
            const bool verticalShown =
                size.height() > area.height() - (horizontalShown ? hbar->height() : 0);
            if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !verticalShown)
                vbar->setRange(0, 0);
            else
                vbar->setRange(0, size.height() - viewport()->height());
        }
    }
    QAbstractItemView::updateGeometries();
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        hbar->setRange(0, 0); // the rows are cut at the viewport's edge
}

QSize StationListView::viewportSizeHint() const {
    layoutIfDue();
    if (rows_ <= 0)
        return QAbstractItemView::viewportSizeHint();
    return QSize(item_.width(), clampToInt(qint64(rows_) * item_.height()));
}

void StationListView::paintEvent(QPaintEvent* event) {
    if (!itemDelegate())
        return;
    layoutIfDue();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QStylePainter painter(viewport());

    // The rows whose cells (a row and the spacing below it) meet the area.
    const QRect area = event->rect().translated(horizontalOffset(), verticalOffset());
    const int s = spacing();
    int first = 0, last = -1;
    if (rows_ > 0 && area.right() >= s && area.bottom() >= s) {
        first = int(std::clamp<qint64>((qint64(area.top()) - s) / pitch(), 0, rows_));
        last = int(std::min<qint64>((qint64(area.bottom()) - s) / pitch(), rows_ - 1));
    }

    const QModelIndex current = currentIndex();
    const QAbstractItemModel* itemModel = model();
    const QItemSelectionModel* selections = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    const int maxWidth = std::max(viewport()->width(), contents().width()) - 2 * s;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = indexOfRow(row);
        option.rect = visualRect(index);
        option.rect.setWidth(std::min(maxWidth, option.rect.width()));
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!(itemModel->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            option.palette.setCurrentColorGroup(group);
        }
        if (focus && current == index) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover_);
        if (alternatingRowColors()) {
            option.features.setFlag(QStyleOptionViewItem::Alternate, (row & 1) != 0);
            const QStyle::State kept = option.state;
            option.state &= ~QStyle::State_Selected;
            painter.drawPrimitive(QStyle::PE_PanelItemViewRow, option);
            option.state = kept;
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

bool StationListView::viewportEvent(QEvent* event) {
    // The row under the pointer, which the style may draw as hovered; the
    // base class keeps its own copy, out of a subclass's reach.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        hover_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hover_ = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

// QListView tells assistive technology which row changed by its place in
// its layout; here the place is the row.
void StationListView::selectionChanged(const QItemSelection& selected,
                                       const QItemSelection& deselected) {
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        for (auto [indexes, kind] :
             {std::pair{selected.indexes(), QAccessible::SelectionAdd},
              std::pair{deselected.indexes(), QAccessible::SelectionRemove}}) {
            const QModelIndex first = indexes.value(0);
            if (!first.isValid())
                continue;
            QAccessibleEvent note(this, kind);
            note.setChild(first.row());
            QAccessible::updateAccessibility(&note);
        }
    }
#endif
    QAbstractItemView::selectionChanged(selected, deselected);
}

void StationListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent note(this, QAccessible::Focus);
        note.setChild(current.row());
        QAccessible::updateAccessibility(&note);
    }
#endif
    QAbstractItemView::currentChanged(current, previous);
}

// ---- The rows' marks and their legend --------------------------------------

namespace {

using nimb::metar::FlightCategory;

constexpr FlightCategory kCategories[] = {FlightCategory::Vfr, FlightCategory::Mvfr,
                                          FlightCategory::Ifr, FlightCategory::Lifr};

std::optional<FlightCategory> categoryOfWord(const QString& word) {
    for (FlightCategory c : kCategories) {
        const std::string_view w = nimb::metar::categoryWord(c);
        if (word == QLatin1String(w.data(), qsizetype(w.size())))
            return c;
    }
    return std::nullopt;
}

const QString kMatches = QStringLiteral("\u2714");
const QString kDiffers = QStringLiteral("\u2718");

} // namespace

StationRowDelegate::StationRowDelegate(const StationListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

// Light to dark from VFR to LIFR (CIE lightness about 78, 63, 44 and 30), in
// the hues pilots know them by: green, blue, red, magenta.
QColor StationRowDelegate::categoryColour(FlightCategory category) {
    switch (category) {
    case FlightCategory::Vfr:
        return QColor(0x8f, 0xd1, 0x8f);
    case FlightCategory::Mvfr:
        return QColor(0x5b, 0x9b, 0xf0);
    case FlightCategory::Ifr:
        return QColor(0xc6, 0x28, 0x28);
    case FlightCategory::Lifr:
        return QColor(0x6a, 0x1b, 0x9a);
    }
    return QColor(Qt::gray);
}

// Black on the two light marks, white on the two dark ones: each at least
// 5.6:1 against its mark.
QColor StationRowDelegate::categoryTextColour(FlightCategory category) {
    return category == FlightCategory::Vfr || category == FlightCategory::Mvfr ? QColor(Qt::black)
                                                                               : QColor(Qt::white);
}

int StationRowDelegate::markWidth(const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(QStringLiteral("MVFR")) + 4;
}

void StationRowDelegate::paintMark(QPainter* painter, const QRect& rect, FlightCategory category,
                                   const QFont& font) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(categoryColour(category));
    painter->drawRoundedRect(QRectF(rect), 2, 2);
    // The row's own font: a bold one would be another face to load before
    // the window's first frame (half a millisecond).
    painter->setFont(font);
    painter->setPen(categoryTextColour(category));
    const std::string_view word = nimb::metar::categoryWord(category);
    painter->drawText(rect, Qt::AlignCenter,
                      QString::fromLatin1(word.data(), qsizetype(word.size())));
    painter->restore();
}

const StationRowDelegate::Places& StationRowDelegate::places(const QFont& font) const {
    if (places_ && font == measured_)
        return *places_;
    const QFontMetrics metrics(font);
    Places& p = places_.emplace();
    measured_ = font;
    p.mark = markWidth(font);
    p.age = metrics.horizontalAdvance(QStringLiteral("00 min"));
    for (int s = 0; s <= int(nimb::xplane::StationState::Erased); ++s)
        p.state = std::max(p.state, metrics.horizontalAdvance(StationListModel::xplaneStateWord(
                                        nimb::xplane::StationState(s))));
    p.match = std::max(metrics.horizontalAdvance(kMatches), metrics.horizontalAdvance(kDiffers));
    p.gap = std::max(metrics.horizontalAdvance(QLatin1Char(' ')), 3);
    return p;
}

int StationRowDelegate::Places::before(bool xplane) const {
    return mark + gap + age + (xplane ? 2 * gap + state + gap / 2 + match : 0);
}

void StationRowDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->icon = QIcon();
    // A pixel high: the row stays as high as its text makes it, and the
    // marks take the row's height.
    option->decorationSize = QSize(places(option->font).before(model_ && model_->xplaneShown()), 1);
    option->decorationAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option->decorationPosition = QStyleOptionViewItem::Left;
}

// As wide as the style makes a row with the places as its decoration, as
// high as a row without: a decoration costs a row two more pixels, which
// would make 1.5 million rows 3 million pixels longer to no purpose. The view
// gives every row the size of its last: that row's text is widened to the
// longest of up to 64 rows spread over the list (every row of a short list),
// so that a longer row than the last is not cut off before the scroll bar.
QSize StationRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem plain = option;
    QStyledItemDelegate::initStyleOption(&plain, index);
    const QStyle* style = plain.widget ? plain.widget->style() : QApplication::style();
    size.setHeight(
        style->sizeFromContents(QStyle::CT_ItemViewItem, &plain, QSize(), plain.widget).height());
    const QAbstractItemModel* model = index.model();
    if (!model)
        return size;
    // The longest text of them, measured alone: measuring costs far more
    // than counting.
    QString longest = plain.text;
    const int rows = model->rowCount(index.parent());
    const int step = std::max(rows / 64, 1);
    for (int row = 0; row < rows; row += step) {
        QString text = model->index(row, index.column(), index.parent()).data().toString();
        if (text.size() > longest.size())
            longest = std::move(text);
    }
    const QFontMetrics metrics(plain.font);
    size.rwidth() +=
        std::max(metrics.horizontalAdvance(longest) - metrics.horizontalAdvance(plain.text), 0);
    return size;
}

void StationRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index); // the background, the text, the focus
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!(index.flags() & Qt::ItemIsEnabled))
        return; // a missing station's row: its text alone
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    QRect place = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget);
    place.setTop(opt.rect.top());
    place.setBottom(opt.rect.bottom());
    const Places& p = places(opt.font);
    const bool xplane = model_ && model_->xplaneShown();
    // Where the style draws the selection under the decoration too, the
    // words there take the selected text's colour.
    const bool highlighted =
        (opt.state & QStyle::State_Selected) &&
        style->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &opt, widget);
    const QPalette::ColorGroup group =
        opt.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
    const QColor text =
        opt.palette.color(group, highlighted ? QPalette::HighlightedText : QPalette::Text);
    const QColor faint = opt.palette.color(QPalette::Disabled, QPalette::Text);

    int x = place.left();
    auto next = [&](int width) {
        const QRect r(x, place.top(), width, place.height());
        x += width + p.gap;
        return QStyle::visualRect(opt.direction, place, r);
    };
    painter->save();
    painter->setFont(opt.font);
    const QRect mark = next(p.mark);
    if (const std::optional<FlightCategory> category =
            categoryOfWord(index.data(StationListModel::CategoryRole).toString()))
        paintMark(painter, mark.adjusted(0, 1, 0, -1), *category, opt.font);
    const QRect age = next(p.age);
    painter->setPen(text);
    const QString ageText = index.data(StationListModel::AgeRole).toString();
    painter->drawText(age, Qt::AlignRight | Qt::AlignVCenter,
                      opt.fontMetrics.elidedText(ageText, Qt::ElideRight, age.width()));
    if (xplane) {
        x += p.gap;
        const QRect state = next(p.state);
        x -= p.gap - p.gap / 2;
        const QRect match = next(p.match);
        const QString word = index.data(StationListModel::XPlaneStateRole).toString();
        using nimb::xplane::StationState;
        const bool quiet = word == StationListModel::xplaneStateWord(StationState::Pending) ||
                           word == StationListModel::xplaneStateWord(StationState::Erased);
        const bool applied = word == StationListModel::xplaneStateWord(StationState::Applied);
        painter->setPen(highlighted || applied ? text : quiet ? faint : QColor(0xa0, 0x40, 0x00));
        painter->drawText(state, Qt::AlignLeft | Qt::AlignVCenter, word);
        const QString mark = index.data(StationListModel::MatchRole).toString();
        if (!mark.isEmpty()) {
            painter->setPen(highlighted        ? text
                            : mark == kMatches ? QColor(0x2e, 0x7d, 0x32)
                                               : QColor(0xc6, 0x28, 0x28));
            painter->drawText(match, Qt::AlignCenter, mark);
        }
    }
    painter->restore();
}

CategoryLegend::CategoryLegend(QWidget* parent) : QWidget(parent) {
    tip_ = QStringLiteral(
        "The flight category of each report, by its ceiling (the lowest broken or overcast "
        "layer, or the vertical visibility) and its visibility:\n"
        "VFR: ceiling above 3000 ft and visibility above 5 SM\n"
        "MVFR: ceiling 1000 to 3000 ft, or visibility 3 to 5 SM\n"
        "IFR: ceiling 500 to below 1000 ft, or visibility 1 to below 3 SM\n"
        "LIFR: ceiling below 500 ft, or visibility below 1 SM\n"
        "No mark: the report does not tell. Beside the mark: how old the report is.\n"
        "For X-Plane 12 with the plugin: the station's state there, and whether what X-Plane "
        "shows at the airport matches the report (\u2714) or not (\u2718).");
    setToolTip(tip_);
}

void CategoryLegend::setXPlaneNote(const QString& words, const QString& tip) {
    const QString full = tip.isEmpty() ? tip_ : tip_ + QLatin1Char('\n') + tip;
    if (words == note_ && toolTip() == full)
        return;
    note_ = words;
    setToolTip(full);
    update();
}

void CategoryLegend::setXPlaneShown(bool shown) {
    if (shown == xplane_)
        return;
    xplane_ = shown;
    update();
}

void CategoryLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int width = StationRowDelegate::markWidth(font());
    const int height = std::min(metrics.height(), this->height());
    const int top = (this->height() - height) / 2;
    int x = 0;
    for (FlightCategory c : kCategories) {
        StationRowDelegate::paintMark(&painter, QRect(x, top, width, height), c, font());
        x += width + 3;
    }
    const QString words = !xplane_ ? QStringLiteral(" flight category, then the report's age")
                          : !note_.isEmpty()
                              ? QLatin1Char(' ') + note_
                              : QStringLiteral(" \u2714/\u2718 X-Plane 12 matches the METAR");
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(x, 0, this->width() - x, this->height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(words, Qt::ElideRight, this->width() - x));
}
