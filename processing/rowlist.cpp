#include "processing/rowlist.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>

namespace nimb {

void RowList::reset(std::string_view text) {
    text_ = text;
    blocks_.clear();
    size_ = 0;
    viewed_ = 0;
    arena_.clear();
}

void RowList::appendOther(std::string_view row) {
    if (size_ == blocks_.size() * kBlockRows)
        blocks_.push_back(std::make_unique_for_overwrite<Row[]>(kBlockRows));
    Row r{};
    // Compared as addresses, which std::less orders totally even for
    // pointers into different buffers: a view from elsewhere is no place in
    // the text.
    const char* begin = text_.data();
    const char* end = begin + text_.size();
    const std::less<const char*> before;
    const bool inside = !text_.empty() && !before(row.data(), begin) && !before(end, row.data()) &&
                        std::size_t(end - row.data()) >= row.size();
    if (inside && std::size_t(row.data() - begin) + row.size() <= kMaxOffset && row.size() < kOwn) {
        r.offset = static_cast<std::uint32_t>(row.data() - begin);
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
    at(size_++) = r;
}

void RowList::append(std::span<const std::string_view> rows) {
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(text_.data());
    const std::size_t length = text_.size();
    std::size_t i = 0;
    while (i < rows.size()) {
        if (text_.empty() || size_ == blocks_.size() * kBlockRows) {
            appendOther(rows[i++]); // a new block, or no text to view
            continue;
        }
        // The views that fit the last block, until one is no view into
        // the text.
        Row* const block = blocks_.back().get();
        std::size_t at = size_ % kBlockRows;
        const std::size_t end = std::min(rows.size(), i + (kBlockRows - at));
        std::size_t viewed = 0;
        // Within a text of less than 2 GiB every view into it fits a Row.
        const bool small = length < kOwn;
        for (; i < end; ++i) {
            const std::string_view row = rows[i];
            // Below the text, the difference wraps round to above it.
            const std::uintptr_t where = reinterpret_cast<std::uintptr_t>(row.data()) - begin;
            if (where > length || length - where < row.size() ||
                (!small && (where + row.size() > kMaxOffset || row.size() >= kOwn))) {
                break;
            }
            block[at++] =
                Row{static_cast<std::uint32_t>(where), static_cast<std::uint32_t>(row.size())};
            viewed += row.size();
        }
        size_ = (blocks_.size() - 1) * kBlockRows + at;
        viewed_ += viewed;
        if (i < end) {
            appendOther(rows[i++]);
        }
    }
}

std::size_t RowList::rows(std::size_t first, std::span<std::string_view> into) const {
    if (first >= size_) {
        return 0;
    }
    const std::size_t n = std::min(into.size(), size_ - first);
    for (std::size_t k = 0; k < n; ++k) {
        into[k] = row(first + k);
    }
    return n;
}

void RowList::removeAt(std::size_t index) {
    if (index >= size_)
        return;
    // The row's bytes stay where they are until the next reset.
    const Row& gone = at(index);
    if (!(gone.length & kOwn))
        viewed_ -= gone.length;
    for (std::size_t i = index + 1; i < size_; ++i)
        at(i - 1) = at(i);
    --size_;
    if (size_ <= (blocks_.size() - 1) * kBlockRows)
        blocks_.pop_back();
}

bool RowList::copyOut() {
    if (arena_.size() + viewed_ > kMaxOffset)
        return false;
    std::string arena;
    arena.reserve(arena_.size() + viewed_);
    for (std::size_t i = 0; i < size_; ++i) {
        Row& r = at(i);
        const std::uint32_t length = r.length & ~kOwn;
        const char* base = (r.length & kOwn) ? arena_.data() : text_.data();
        arena.append(base + r.offset, length);
        r.offset = static_cast<std::uint32_t>(arena.size() - length);
        r.length = length | kOwn;
    }
    arena_.swap(arena);
    text_ = std::string_view();
    viewed_ = 0;
    return true;
}

} // namespace nimb
