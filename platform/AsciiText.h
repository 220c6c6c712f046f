#pragma once
// Small text helpers on byte strings: letter case folding of ASCII letters only (a byte of a
// multi-byte character is never folded), and decimal numbers read whole.
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// The value of a hexadecimal digit (either case), -1 for any other byte.
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string AsciiLowerCased(std::string_view text);
std::string AsciiUpperCased(std::string_view text);
// "%XX" sequences (two hexadecimal digits, any case) to their bytes; a "%" not followed by
// two of them stays as it is.
std::string PercentDecoded(std::string_view text);

// Equal with ASCII letters folded.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

namespace detail {
// The whole text read by from_chars into T: true and the value, or false and value untouched.
template <class T>
bool WholeFromChars(std::string_view text, T& value) {
    T n{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (ec != std::errc() || ptr != end) return false;
    value = n;
    return true;
}
}  // namespace detail

// Decimal digits only (no sign, no blank), the whole text, the value within T's range: true
// and the value; otherwise false and value untouched.
template <class T>
bool ParseDecimal(std::string_view text, T& value) {
    static_assert(std::is_integral_v<T>);
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    return detail::WholeFromChars(text, value);
}

// As ParseDecimal, with an optional sign ('+' or '-') before the digits.
template <class T>
bool ParseSignedDecimal(std::string_view text, T& value) {
    static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        return ParseDecimal(text, value);
    }
    if (text.size() >= 2 && text[0] == '-' && text[1] >= '0' && text[1] <= '9')
        return detail::WholeFromChars(text, value);
    return ParseDecimal(text, value);
}

// True when every byte of the non-empty text is a decimal digit.
constexpr bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}
