// The station rows of a run, kept as places in the text they come from: 8
// bytes a row, whatever its length, and no copy of a row. A row that does not
// lie in the text (appended from elsewhere) is copied into the list's own
// arena. Rows are kept in blocks that never move, so a list of a million rows
// grows without reallocating what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimb {

class RowList {
  public:
    // Empties the list; the rows that follow are views into `text`, which
    // must outlive them (until the next reset or copyOut).
    void reset(std::string_view text);
    // Throws std::length_error when a copied row would take the arena past
    // 4 GiB.
    void append(std::string_view row) {
        // The usual row: a view into the text, in a block that has room.
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(text_.data());
        const std::uintptr_t where = reinterpret_cast<std::uintptr_t>(row.data());
        if (size_ < blocks_.size() * kBlockRows && where >= begin && !text_.empty() &&
            where - begin <= text_.size() && text_.size() - (where - begin) >= row.size() &&
            where - begin + row.size() <= kMaxOffset && row.size() < kOwn) {
            at(size_++) = Row{static_cast<std::uint32_t>(where - begin),
                              static_cast<std::uint32_t>(row.size())};
            viewed_ += row.size();
            return;
        }
        appendOther(row);
    }
    // The same for many rows at once: the rows of a rebuild come in
    // batches, and the text and the block are looked at once a batch.
    void append(std::span<const std::string_view> rows);
    std::size_t size() const { return size_; }
    std::string_view row(std::size_t index) const {
        const Row& r = at(index);
        const char* base = (r.length & kOwn) ? arena_.data() : text_.data();
        return std::string_view(base + r.offset, r.length & ~kOwn);
    }
    // Views of the rows from `first` on, as many as `into` holds and there
    // are; returns how many.
    std::size_t rows(std::size_t first, std::span<std::string_view> into) const;
    // The rows after `index` move up by one.
    void removeAt(std::size_t index);
    // Bytes of the rows that are views into the text.
    std::size_t viewedBytes() const { return viewed_; }
    // Copies every row into the arena, so that the text may go; false (and
    // nothing changed) when the arena could not describe them.
    bool copyOut();

  private:
    // A row's bytes: in the text, or with kOwn in the length, in the arena.
    // Offsets and lengths fit 32 bits: texts are at most 1 GiB, and the arena
    // is refused more than 4 GiB.
    static constexpr std::uint32_t kOwn = 0x80000000u;
    static constexpr std::size_t kMaxOffset = 0xFFFFFFFFu;
    static constexpr std::size_t kBlockRows = std::size_t(1) << 16;
    struct Row {
        std::uint32_t offset;
        std::uint32_t length;
    };
    // A row that is no view into the text, or the first of a new block.
    void appendOther(std::string_view row);
    Row& at(std::size_t index) { return blocks_[index / kBlockRows][index % kBlockRows]; }
    const Row& at(std::size_t index) const {
        return blocks_[index / kBlockRows][index % kBlockRows];
    }

    std::string_view text_;
    std::vector<std::unique_ptr<Row[]>> blocks_;
    std::size_t size_ = 0;
    std::size_t viewed_ = 0;
    std::string arena_;
};

} // namespace nimb
