#include "xplane/pluginsettings.h"

#include "xplane/smallfile.h"

namespace nimb::xplane {

namespace {

constexpr std::string_view kFormLine = "Nimbulator plugin settings 1";
constexpr std::string_view kHistorical = "historical";

// The next line of text (without its line end), taken off text.
std::string_view takeLine(std::string_view& text) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

} // namespace

std::string pluginSettingsPath(const std::string& xplaneRoot) {
    std::string path = xplaneRoot;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + "Output/preferences/Nimbulator.prf";
}

std::string formatPluginSettings(const PluginSettings& settings) {
    std::string text(kFormLine);
    text += '\n';
    text += kHistorical;
    text += settings.historical ? " 1\n" : " 0\n";
    return text;
}

std::optional<PluginSettings> parsePluginSettings(std::string_view text) {
    if (takeLine(text) != kFormLine) {
        return std::nullopt;
    }
    PluginSettings settings;
    while (!text.empty()) {
        const std::string_view line = takeLine(text);
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) {
            continue;
        }
        const std::string_view name = line.substr(0, blank);
        const std::string_view value = line.substr(blank + 1);
        if (name == kHistorical) {
            // Anything but "1" is the safe side: the current weather only.
            settings.historical = value == "1";
        }
    }
    return settings;
}

std::optional<PluginSettings> readPluginSettings(const std::string& path) {
    const SmallFile file = readSmallFile(path, kMaxPluginSettingsBytes);
    if (file.kind != SmallFile::Kind::Read) {
        return std::nullopt;
    }
    return parsePluginSettings(file.text);
}

} // namespace nimb::xplane
