#include "processing/resulttext.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace nimb {

std::string folderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

std::string writeFailureText(const OutputResult& result, std::string_view fileName) {
    const std::string name(fileName);
    // Only a file that was there can have been left as it was.
    return name + " could not be written to " + folderOf(result.path) + " (" +
           std::strerror(result.error) + "); " +
           (result.hadOld ? "the old " + name + " was left as it was."
                          : name + " was not written.");
}

std::string noReportsText(std::string_view source) {
    return std::string(source) + " holds no station reports; METAR.rwx was left as it was.";
}

std::string filterKeptNothingText(std::size_t codes) {
    if (codes == 0) {
        return "The ICAO filter list holds no code; METAR.rwx was left as it was.";
    }
    return "None of the " + std::to_string(codes) + " filter code" + (codes == 1 ? "" : "s") +
           " is in this cycle file; METAR.rwx was left as it was.";
}

std::string errorWithReason(int error) {
    return std::to_string(error) + " (" + std::strerror(error) + ")";
}

std::string inPlaceText(const OutputResult& result, std::string_view fileName) {
    return std::string(fileName) + " was rewritten in place: its folder " + folderOf(result.path) +
           " does not let Nimbulator create files.";
}

namespace {

// "16:54": the UTC time of day of a minute since 1970-01-01 00:00 UTC.
std::string utcClock(std::int64_t minute) {
    const std::int64_t ofDay = ((minute % 1440) + 1440) % 1440;
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", int(ofDay / 60), int(ofDay % 60));
    return text;
}

// " (newest 16:54, oldest 14:58)" from the times of the result, "" when
// they are unknown.
std::string freshnessText(const ProcessResult& result) {
    if (result.newestUtcMinute < 0)
        return std::string();
    std::string text = " (newest " + utcClock(result.newestUtcMinute);
    if (result.oldestUtcMinute >= 0)
        text += ", oldest " + utcClock(result.oldestUtcMinute);
    return text + ")";
}

} // namespace

std::string missingText(const std::vector<std::string>& missing) {
    std::string text;
    for (const std::string& m : missing)
        text += "; " + m;
    return text;
}

std::string updatedText(std::string_view when, std::string_view from, const ProcessResult& result,
                        std::string_view path, const std::vector<std::string>& missing) {
    return "Updated " + std::string(when) + std::string(from) + ": " +
           std::to_string(result.stations) + " stations" + freshnessText(result) + " written to " +
           std::string(path) + missingText(missing);
}

} // namespace nimb
