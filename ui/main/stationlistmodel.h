// The rows of the station list, kept in one byte arena so that half a million
// rows cost little more than their text. A list view shows them through the
// model; a rebuild (clear, append..., complete) resets the view once.
#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class StationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit StationListModel(QObject* parent = nullptr);

    void clear();                     // starts a rebuild
    void append(std::string_view row); // during a rebuild, or alone
    void complete();                  // ends a rebuild
    std::size_t count() const { return rows_.size(); }
    std::string_view row(std::size_t index) const {
        const Row& r = rows_[index];
        return std::string_view(arena_.data() + r.offset, r.length);
    }
    void removeAt(std::size_t index);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        std::size_t offset;
        std::uint32_t length;
    };
    std::string arena_;
    std::vector<Row> rows_;
    bool rebuilding_ = false;
};
