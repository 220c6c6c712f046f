#include "StrToInt.h"

#include "AsciiText.h"

#include <cstdint>

bool TryStrToInt(std::string_view text, int& value) {
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    bool hex = false;
    if (pos < text.size() && text[pos] == '$') {
        hex = true;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        hex = true;
        pos += 2;
    }
    // An empty text, a lone sign or a bare prefix such as "-$" has no digits and is refused.
    if (pos >= text.size()) return false;

    // Accumulated in 64 bits; every digit checks the bound so that a long text cannot overflow.
    uint64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        int d = hex ? HexDigit(text[pos]) : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);
        if (d < 0) return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // The magnitude is at most 0xFFFFFFFF before each step, so times 16 plus 15 stays far
        // inside 64 bits.
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (hex) {
        // Hexadecimal spells the 32 bits themselves: $FFFFFFFF is -1.
        uint32_t bits = static_cast<uint32_t>(magnitude);
        // Unsigned negation wraps: "-$1" becomes 0xFFFFFFFF, which is -1.
        if (negative) bits = 0u - bits;
        value = static_cast<int32_t>(bits);
        return true;
    }
    if (negative) {
        // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
        if (magnitude > 2147483648ull) return false;
        value = static_cast<int>(-static_cast<int64_t>(magnitude));
    } else {
        if (magnitude > 2147483647ull) return false;
        value = static_cast<int>(magnitude);
    }
    return true;
}

int StrToIntDef(std::string_view text, int def) {
    int value = 0;
    return TryStrToInt(text, value) ? value : def;
}
