// Application-wide state shared by the windows and their handlers.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class mainWnd;
class dlWnd;
class goodbyeWnd;
class aboutWnd;
namespace nimb {
class cPrefs;
}

namespace globals {

// Shared ownership: a closed window stays alive while a property refers to it.
inline std::shared_ptr<mainWnd> mainWin;
inline std::optional<std::string> rawPath; // folder of raw_METAR.rwx, none when unset
inline std::int32_t currRawStationCount = 0;
inline std::optional<std::string> rwxPath; // folder of METAR.rwx, none when unset
inline std::int32_t updateFrequency = 0;   // milliseconds
inline std::shared_ptr<dlWnd> dlWin;
inline std::shared_ptr<nimb::cPrefs> currPrefs;
inline std::shared_ptr<goodbyeWnd> goodbyeWin;
inline std::shared_ptr<aboutWnd> aboutWin;

// Releases every reference (at the end of the run, and between tests).
void reset();

} // namespace globals

// Creates a top-level window owned by shared pointers. The last reference
// hands the window to deleteLater(), so dropping it inside one of the
// window's own handlers is safe.
template <class W, class... Args> std::shared_ptr<W> makeWindow(Args&&... args) {
    W* w = new W(std::forward<Args>(args)...);
    QPointer<W> guard(w);
    return std::shared_ptr<W>(w, [guard](W*) {
        if (guard)
            guard->deleteLater();
    });
}
