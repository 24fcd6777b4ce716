// The rows of the station list. A rebuild (clear, append..., complete) from a
// text the model holds keeps each row as a view into that text: 8 bytes a
// row, whatever its length, and the text is shared, not copied. A row that
// does not lie in the held text (appended alone, or from a rebuild without
// one) is copied into the model's own arena. A list view shows the rows
// through the model; a rebuild resets the view once.
#pragma once

#include "processing/rowlist.h"

#include <QAbstractListModel>
#include <QByteArray>

#include <string_view>

class StationListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit StationListModel(QObject* parent = nullptr);

    // Starts a rebuild whose rows are pieces of `text` (at most 1 GiB): the
    // model keeps a shared copy of it until the next rebuild. A text that
    // does not own its bytes (QByteArray::fromRawData) is copied.
    void clear(const QByteArray& text);
    void clear() { clear(QByteArray()); } // starts a rebuild without a text
    void append(std::string_view row);    // during a rebuild, or alone
    void complete();                      // ends a rebuild
    std::size_t count() const { return rows_.size(); }
    std::string_view row(std::size_t index) const { return rows_.row(index); }
    void removeAt(std::size_t index);
    // The text the rows are views into (empty when none is held).
    const QByteArray& text() const { return text_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    // After a rebuild whose rows are a small part of the held text (a
    // filtered list), copies them into the arena and lets the text go.
    void releaseTextIfSparse();

    QByteArray text_;
    nimb::RowList rows_; // views into text_, or copies
    bool rebuilding_ = false;
};
