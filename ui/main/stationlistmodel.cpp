#include "ui/main/stationlistmodel.h"

#include <functional>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::size_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

// True when `row` lies wholly inside `text`. Compared as addresses, which
// std::less orders totally even for pointers into different buffers.
bool inside(std::string_view row, const QByteArray& text) {
    const char* begin = text.constData();
    const char* end = begin + text.size();
    const std::less<const char*> before;
    return !text.isEmpty() && !before(row.data(), begin) && !before(end, row.data()) &&
           std::size_t(end - row.data()) >= row.size();
}

} // namespace

StationListModel::StationListModel(QObject* parent) : QAbstractListModel(parent) {}

void StationListModel::clear(const QByteArray& text) {
    if (!rebuilding_) {
        beginResetModel();
        rebuilding_ = true;
    }
    rows_.clear();
    arena_.clear();
    viewed_ = 0;
    // A raw-data array borrows bytes that may go away with their owner; it
    // has no allocation of its own, so its capacity is below its size.
    text_ = text.capacity() < text.size() ? QByteArray(text.constData(), text.size()) : text;
}

void StationListModel::append(std::string_view row) {
    Row r{};
    if (inside(row, text_) && std::size_t(row.data() - text_.constData()) + row.size() <= kMaxOffset) {
        r.offset = static_cast<std::uint32_t>(row.data() - text_.constData());
        r.length = static_cast<std::uint32_t>(row.size());
        viewed_ += row.size();
    } else {
        // A row longer than a Row can describe is cut; station lines are short.
        const std::size_t length = std::min<std::size_t>(row.size(), kOwn - 1);
        if (arena_.size() + length > kMaxOffset)
            throw std::length_error("the station list is larger than 4 GB");
        r.offset = static_cast<std::uint32_t>(arena_.size());
        r.length = static_cast<std::uint32_t>(length) | kOwn;
        arena_.append(row.data(), length);
    }
    const bool signal = !rebuilding_;
    if (signal)
        beginInsertRows(QModelIndex(), static_cast<int>(rows_.size()), static_cast<int>(rows_.size()));
    rows_.push_back(r);
    if (signal)
        endInsertRows();
}

void StationListModel::complete() {
    if (!rebuilding_)
        return;
    releaseTextIfSparse();
    rebuilding_ = false;
    endResetModel();
}

void StationListModel::releaseTextIfSparse() {
    if (text_.isEmpty())
        return;
    // A quarter: the copy costs less than a quarter of the text, and the
    // memory kept falls to what the list shows.
    if (viewed_ > std::size_t(text_.size()) / 4 || arena_.size() + viewed_ > kMaxOffset)
        return;
    std::string arena;
    arena.reserve(arena_.size() + viewed_);
    for (Row& r : rows_) {
        const std::uint32_t length = r.length & ~kOwn;
        const char* base = (r.length & kOwn) ? arena_.data() : text_.constData();
        arena.append(base + r.offset, length);
        r.offset = static_cast<std::uint32_t>(arena.size() - length);
        r.length = length | kOwn;
    }
    arena_.swap(arena);
    text_ = QByteArray();
    viewed_ = 0;
}

void StationListModel::removeAt(std::size_t index) {
    if (index >= rows_.size())
        return;
    const bool signal = !rebuilding_;
    if (signal)
        beginRemoveRows(QModelIndex(), static_cast<int>(index), static_cast<int>(index));
    // The row's bytes stay where they are until the next rebuild.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    if (signal)
        endRemoveRows();
}

int StationListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(std::min<std::size_t>(rows_.size(), std::numeric_limits<int>::max()));
}

QVariant StationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != 0 || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= rows_.size())
        return QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    const std::string_view text = row(static_cast<std::size_t>(index.row()));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
