#include "console/consoleport.h"

#include <cstdio>

namespace cli {

ConsoleDisplay::ConsoleDisplay(const ConsoleSettings& settings, std::string_view text)
    : settings_(settings), text_(text) {}

bool ConsoleDisplay::saveRawChecked() const { return settings_.rawFolder.has_value(); }
bool ConsoleDisplay::applyFilterChecked() const { return settings_.filter.has_value(); }
bool ConsoleDisplay::saveMetarChecked() const { return true; }

std::size_t ConsoleDisplay::filterRowCount() const {
    return settings_.filter ? settings_.filter->size() : 0;
}

std::string ConsoleDisplay::filterRow(std::size_t index) const {
    if (!settings_.filter || index >= settings_.filter->size())
        return {};
    return (*settings_.filter)[index];
}

void ConsoleDisplay::clearStations() {
    blocks_.clear();
    rows_ = 0;
    copies_.clear();
}

void ConsoleDisplay::appendStation(std::string_view row) {
    if (rows_ == blocks_.size() * kBlockRows)
        blocks_.push_back(std::make_unique_for_overwrite<Row[]>(kBlockRows));
    Row& r = blocks_.back()[rows_ % kBlockRows];
    // Compared as addresses: a view from elsewhere is no place in the text.
    const auto at = reinterpret_cast<std::uintptr_t>(row.data());
    const auto begin = reinterpret_cast<std::uintptr_t>(text_.data());
    if (at >= begin && at - begin <= text_.size() && row.size() <= text_.size() - (at - begin) &&
        text_.size() < kCopied) {
        r = {std::uint32_t(at - begin), std::uint32_t(row.size())};
    } else {
        r = {std::uint32_t(copies_.size()), kCopied};
        copies_.emplace_back(row);
    }
    ++rows_;
}

std::size_t ConsoleDisplay::stationCount() const { return rows_; }

std::string_view ConsoleDisplay::stationRow(std::size_t index) const {
    if (index >= rows_)
        return {};
    const Row r = blocks_[index / kBlockRows][index % kBlockRows];
    if (r.size == kCopied)
        return copies_[r.offset];
    return text_.substr(r.offset, r.size);
}

void ConsoleDisplay::setCountText(const std::string& text) { countText_ = text; }

void ConsoleDisplay::showStatus(const std::string& text, bool) {
    if (text.starts_with("Error")) {
        errors_.push_back(text);
        return;
    }
    if (!settings_.quiet) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
}

void ConsoleDisplay::setRunCaption(const std::string&) {}
std::optional<std::string> ConsoleDisplay::rawFolder() const { return settings_.rawFolder; }
std::optional<std::string> ConsoleDisplay::metarFolder() const { return settings_.metarFolder; }
void ConsoleDisplay::setCandidateCount(int) {}

} // namespace cli
