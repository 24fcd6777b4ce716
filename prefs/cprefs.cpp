#include "prefs/cprefs.h"

#include "prefs/prefsfs.h"
#include "processing/ascii.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

namespace nimb {

namespace {

constexpr std::int32_t kDefaultPeriod = 3600000;
constexpr std::int32_t kCurrentVersion = 1;
constexpr int kFieldCount = 8;

using ascii::isDigit;

std::string childOf(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

std::int32_t clampToInt32(double value) {
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// The number that the field starts with: [sign] digits [. digits] [e [sign]
// digits], read as a real number (independent of the locale) and truncated
// toward zero. No number gives 0; values beyond the 32-bit range give its
// nearest end.
std::int32_t toNumber(std::string_view field) {
    const std::size_t n = field.size();
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t intDigits = 0;
    while (i < n && isDigit(field[i])) {
        ++i;
        ++intDigits;
    }
    std::size_t fracDigits = 0;
    if (i < n && field[i] == '.') {
        ++i;
        while (i < n && isDigit(field[i])) {
            ++i;
            ++fracDigits;
        }
    }
    if (intDigits + fracDigits == 0) {
        return 0;
    }
    std::size_t end = i;
    long long exponent = 0;
    if (end < n && (field[end] == 'e' || field[end] == 'E')) {
        std::size_t j = end + 1;
        bool negativeExponent = false;
        if (j < n && (field[j] == '+' || field[j] == '-')) {
            negativeExponent = field[j] == '-';
            ++j;
        }
        if (j < n && isDigit(field[j])) {
            while (j < n && isDigit(field[j])) {
                if (exponent < 1000000000LL) {
                    exponent = exponent * 10 + (field[j] - '0');
                }
                ++j;
            }
            if (negativeExponent) {
                exponent = -exponent;
            }
            end = j;
        }
    }

    double value = 0.0;
    const char* first = field.data() + start;
    const auto [ptr, ec] = std::from_chars(first, field.data() + end, value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double. The digits give the order of
        // magnitude: 0.d... times 10 to the power of `magnitude`.
        long long magnitude = 0;
        bool nonZero = false;
        std::size_t k = start;
        for (std::size_t d = 0; d < intDigits; ++d, ++k) {
            if (field[k] != '0') {
                magnitude = static_cast<long long>(intDigits - d);
                nonZero = true;
                break;
            }
        }
        if (!nonZero) {
            k = start + intDigits + 1;
            for (std::size_t d = 0; d < fracDigits; ++d, ++k) {
                if (field[k] != '0') {
                    magnitude = -static_cast<long long>(d);
                    nonZero = true;
                    break;
                }
            }
        }
        if (!nonZero || magnitude + exponent <= 0) {
            return 0;
        }
        return negative ? std::numeric_limits<std::int32_t>::min()
                        : std::numeric_limits<std::int32_t>::max();
    }
    if (ec != std::errc()) {
        return 0;
    }
    value = std::trunc(value);
    return clampToInt32(negative ? -value : value);
}

} // namespace

cPrefs::cPrefs(std::string prefsFolder, std::string appFolder)
    : cPrefs(std::move(prefsFolder), std::move(appFolder), nullptr) {}

cPrefs::cPrefs(std::string prefsFolder, std::string appFolder, std::shared_ptr<PrefsFileSystem> fs)
    : prefsFolder_(std::move(prefsFolder)), appFolder_(std::move(appFolder)), fs_(std::move(fs)) {
    if (!fs_) {
        fs_ = std::make_shared<StdPrefsFileSystem>();
    }
    // The locations are full paths, so the application's folder is one too.
    if (appFolder_.empty() || appFolder_.front() != '/') {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(std::filesystem::path(appFolder_), ec);
        if (!ec) {
            appFolder_ = absolute.lexically_normal().string();
        }
    }
}

cPrefs::~cPrefs() = default;

std::string cPrefs::toLocation(std::string_view text) const {
    // A NUL byte can be part of no file name: such a text names no location.
    if (text.empty() || text.find('\0') != std::string_view::npos) {
        return appFolder_;
    }
    std::string location = text.front() == '/' ? std::string(text) : childOf(appFolder_, text);
    // A path inside an application's folder that holds the separator byte
    // cannot be written to the file either (see save).
    if (location.find(kSeparator) != std::string::npos) {
        return appFolder_;
    }
    return location;
}

bool cPrefs::save() {
    if (prefsFolder_.empty()) {
        return false;
    }
    try {
        // The record has no quoting: a path that holds the separator byte (a
        // UTF-8 name with a character from U+01C0 to U+01FF, for instance)
        // would shift every later field. Such a location is stored as the
        // application's folder instead, here and in the file, so that the
        // file always reads back as what this object holds.
        auto storedPath = [this](std::string& location) {
            location = toLocation(location);
            // The application's folder itself may hold the separator: the
            // empty field reads back as that folder.
            return location.find(kSeparator) == std::string::npos ? location : std::string();
        };
        const std::string rawField = storedPath(rawFilePath);
        const std::string metarField = storedPath(metarFilePath);

        std::string record;
        record.reserve(rawField.size() + metarField.size() + 40);
        record += std::to_string(prefVersion);
        record += kSeparator;
        record += boo2str(applyICAOFilter);
        record += kSeparator;
        record += boo2str(saveRAWFile);
        record += kSeparator;
        record += rawField;
        record += kSeparator;
        record += boo2str(saveMETARfile);
        record += kSeparator;
        record += metarField;
        record += kSeparator;
        record += boo2str(autoDownload);
        record += kSeparator;
        record += std::to_string(autoDownloadPeriod);

        if (!fs_->createFolders(prefsFolder_)) {
            return false;
        }
        return fs_->replaceFile(prefsFilePath(), record);
    } catch (const std::exception&) {
        return false;
    }
}

void cPrefs::read() {
    readFailed_ = false;
    if (prefsFolder_.empty()) {
        return;
    }
    try {
        const std::string path = prefsFilePath();
        if (!fs_->exists(path)) {
            return;
        }
        const std::optional<std::string> content = fs_->readAll(path);
        if (!content) {
            readFailed_ = true;
            return;
        }

        // Field n runs from the (n-1)-th separator to the n-th one or to the
        // end; missing fields are empty; text after an eighth separator is
        // not looked at.
        std::string_view fields[kFieldCount];
        std::string_view rest = *content;
        for (int f = 0; f < kFieldCount; ++f) {
            const std::size_t sep = rest.find(kSeparator);
            if (sep == std::string_view::npos) {
                fields[f] = rest;
                break;
            }
            fields[f] = rest.substr(0, sep);
            rest.remove_prefix(sep + 1);
        }

        prefVersion = toNumber(fields[0]);
        applyICAOFilter = str2boo(fields[1]);
        saveRAWFile = str2boo(fields[2]);
        rawFilePath = toLocation(fields[3]);
        saveMETARfile = str2boo(fields[4]);
        metarFilePath = toLocation(fields[5]);
        autoDownload = str2boo(fields[6]);
        autoDownloadPeriod = toNumber(fields[7]);
    } catch (const std::exception&) {
        readFailed_ = true;
    }
}

std::string cPrefs::boo2str(bool value) {
    return value ? "1" : "0";
}

bool cPrefs::str2boo(std::string_view text) {
    return text == "1";
}

void cPrefs::init() {
    read();
    if (prefVersion != 0) {
        return;
    }
    applyICAOFilter = false;
    saveRAWFile = false;
    saveMETARfile = false;
    autoDownload = false;
    autoDownloadPeriod = kDefaultPeriod;
    prefVersion = kCurrentVersion;
    metarFilePath = childOf(appFolder_, "METAR.rwx");
    rawFilePath = childOf(appFolder_, "raw_METAR.rwx");
    // A file that is there but cannot be read is left as it is: the defaults
    // live in memory until the next change of a setting is saved.
    if (!readFailed_) {
        save();
    }
}

std::string cPrefs::prefsFilePath() const {
    return childOf(prefsFolder_, kFileName);
}

} // namespace nimb
