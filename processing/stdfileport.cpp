#include "processing/stdfileport.h"

namespace nimb {
StdFilePort::StdFilePort(std::string appFolder) : appFolder_(std::move(appFolder)) {}
bool StdFilePort::folderExists(const std::string&) const { return false; }
std::optional<std::string> StdFilePort::fileInFolder(const std::string&, std::string_view) const {
    return std::nullopt;
}
std::optional<std::string> StdFilePort::fileInAppFolder(std::string_view) const { return std::nullopt; }
bool StdFilePort::fileExists(const std::string&) const { return false; }
bool StdFilePort::deleteFile(const std::string&) { return false; }
std::unique_ptr<OutStream> StdFilePort::createTextFile(const std::string&, int*) { return nullptr; }
void StdFilePort::setTypeCode(OutStream&, std::string_view) {}
} // namespace nimb
