#include "ui/main/stationlistmodel.h"

#include "metar/decode.h"
#include "metar/describe.h"

#include <limits>

StationListModel::StationListModel(QObject* parent) : QAbstractListModel(parent) {}

void StationListModel::clear(const QByteArray& text) {
    if (!rebuilding_) {
        beginResetModel();
        rebuilding_ = true;
    }
    // A raw-data array borrows bytes that may go away with their owner; it
    // has no allocation of its own, so its capacity is below its size.
    text_ = text.capacity() < text.size() ? QByteArray(text.constData(), text.size()) : text;
    rows_.reset(std::string_view(text_.constData(), std::size_t(text_.size())));
}

void StationListModel::append(std::string_view row) {
    const bool signal = !rebuilding_;
    if (signal)
        beginInsertRows(QModelIndex(), static_cast<int>(rows_.size()),
                        static_cast<int>(rows_.size()));
    rows_.append(row);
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
    // A quarter: the copy costs less than a quarter of the text, and the
    // memory kept falls to what the list shows.
    if (text_.isEmpty() || rows_.viewedBytes() > std::size_t(text_.size()) / 4)
        return;
    if (rows_.copyOut())
        text_ = QByteArray();
}

void StationListModel::removeAt(std::size_t index) {
    if (index >= rows_.size())
        return;
    const bool signal = !rebuilding_;
    if (signal)
        beginRemoveRows(QModelIndex(), static_cast<int>(index), static_cast<int>(index));
    rows_.removeAt(index);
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
    const std::string_view text = row(static_cast<std::size_t>(index.row()));
    if (role == Qt::ToolTipRole) {
        // The report in plain words, decoded when the pointer rests on it;
        // a row that is no report has none (the list's own help shows).
        const std::optional<nimb::metar::Observation> report = nimb::metar::decode(text);
        if (!report)
            return QVariant();
        const std::string words = nimb::metar::describe(*report);
        return QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size()));
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
