// Character classes of ASCII text, whatever the locale: the cycle files, the
// reports and the preference files are ASCII, and <cctype> would ask the
// locale (and take an int that a negative char makes undefined).
#pragma once

namespace nimb::ascii {

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
// A blank inside a line: space, tab, CR, VT or FF (a line feed ends the line).
// One compare and one bit test, whichever the compiler makes of it.
constexpr bool isBlank(char c) {
    constexpr unsigned long long kBlanks =
        1ull << ' ' | 1ull << '\t' | 1ull << '\r' | 1ull << '\v' | 1ull << '\f';
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((kBlanks >> u) & 1) != 0;
}
// A blank or a line feed: what isspace() takes in the C locale.
constexpr bool isSpace(char c) {
    return isBlank(c) || c == '\n';
}
constexpr char toUpper(char c) {
    return isLower(c) ? static_cast<char>(c - ('a' - 'A')) : c;
}

} // namespace nimb::ascii
