#include "console/consoleport.h"

#include <cstdio>

namespace cli {

nimb::RunSettings runSettings(const ConsoleSettings& settings) {
    nimb::RunSettings run;
    run.saveRaw = settings.rawFolder.has_value();
    run.applyFilter = settings.filter.has_value();
    run.saveMetar = true;
    if (settings.filter)
        run.filter = *settings.filter;
    run.rawFolder = settings.rawFolder;
    run.metarFolder = settings.metarFolder;
    run.keepEveryReport = settings.everyReport;
    run.maxAgeHours = settings.maxAgeHours;
    return run;
}

std::string_view ConsoleStations::row(std::size_t index) const {
    return index < rows_.size() ? rows_.row(index) : std::string_view();
}

void ConsoleStatus::show(const std::string& text, bool) {
    if (!text.starts_with("Error") && !quiet_) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
}

} // namespace cli
