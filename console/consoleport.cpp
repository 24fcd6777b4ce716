#include "console/consoleport.h"

#include <cstdio>

namespace cli {

ConsoleDisplay::ConsoleDisplay(const ConsoleSettings& settings, std::string_view text)
    : settings_(settings), text_(text) {}

bool ConsoleDisplay::saveRawChecked() const {
    return settings_.rawFolder.has_value();
}
bool ConsoleDisplay::applyFilterChecked() const {
    return settings_.filter.has_value();
}
bool ConsoleDisplay::saveMetarChecked() const {
    return true;
}

std::size_t ConsoleDisplay::filterRowCount() const {
    return settings_.filter ? settings_.filter->size() : 0;
}

std::string ConsoleDisplay::filterRow(std::size_t index) const {
    if (!settings_.filter || index >= settings_.filter->size())
        return {};
    return (*settings_.filter)[index];
}

void ConsoleDisplay::clearStations() {
    rows_.reset(text_);
}
void ConsoleDisplay::appendStation(std::string_view row) {
    rows_.append(row);
}
std::size_t ConsoleDisplay::stationCount() const {
    return rows_.size();
}

std::string_view ConsoleDisplay::stationRow(std::size_t index) const {
    return index < rows_.size() ? rows_.row(index) : std::string_view();
}

void ConsoleDisplay::setCountText(const std::string& text) {
    countText_ = text;
}

void ConsoleDisplay::showStatus(const std::string& text, bool) {
    if (!text.starts_with("Error") && !settings_.quiet) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
}

void ConsoleDisplay::setRunCaption(const std::string&) {}
std::optional<std::string> ConsoleDisplay::rawFolder() const {
    return settings_.rawFolder;
}
std::optional<std::string> ConsoleDisplay::metarFolder() const {
    return settings_.metarFolder;
}
void ConsoleDisplay::setCandidateCount(int) {}

} // namespace cli
