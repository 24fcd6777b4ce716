#include "ui/main/stationlistmodel.h"

#include <limits>

StationListModel::StationListModel(QObject* parent) : QAbstractListModel(parent) {}

void StationListModel::clear() {
    if (!rebuilding_) {
        beginResetModel();
        rebuilding_ = true;
    }
    arena_.clear();
    rows_.clear();
}

void StationListModel::append(std::string_view row) {
    // A row longer than a Row can describe is cut; station lines are short.
    const std::size_t length = std::min<std::size_t>(row.size(), std::numeric_limits<std::uint32_t>::max());
    if (!rebuilding_)
        beginInsertRows(QModelIndex(), static_cast<int>(rows_.size()), static_cast<int>(rows_.size()));
    rows_.push_back(Row{arena_.size(), static_cast<std::uint32_t>(length)});
    arena_.append(row.data(), length);
    if (!rebuilding_)
        endInsertRows();
}

void StationListModel::complete() {
    if (!rebuilding_)
        return;
    rebuilding_ = false;
    endResetModel();
}

void StationListModel::removeAt(std::size_t index) {
    if (index >= rows_.size())
        return;
    const bool signal = !rebuilding_;
    if (signal)
        beginRemoveRows(QModelIndex(), static_cast<int>(index), static_cast<int>(index));
    // The row's bytes stay in the arena until the next rebuild.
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
