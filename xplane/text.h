// Small text functions of the X-Plane library.
#pragma once

#include "base/ascii.h"

#include <string_view>

namespace nimb::xplane::text {

// A blank or a line end.
using ascii::isSpace;

// s without the blanks (and line ends) at either end.
inline std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace nimb::xplane::text
