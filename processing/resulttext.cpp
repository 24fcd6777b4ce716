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
    return name + " could not be written to " + folderOf(result.path) + " (" +
           std::strerror(result.error) + "); the old " + name + " was left as it was.";
}

std::string noReportsText(std::string_view source) {
    return std::string(source) + " holds no station reports; METAR.rwx was left as it was.";
}

std::string inPlaceText(const OutputResult& result, std::string_view fileName) {
    return std::string(fileName) + " was rewritten in place: its folder " + folderOf(result.path) +
           " does not let Nimbulator create files.";
}

} // namespace nimb
