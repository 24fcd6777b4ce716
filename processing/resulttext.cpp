#include "processing/resulttext.h"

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

} // namespace nimb
