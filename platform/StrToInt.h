#pragma once
// The integer reading of the class library: decimal, or hexadecimal after "$", "0x" or "0X",
// with an optional sign; the whole text must be the number and fit 32 bits.
#include <string_view>

bool TryStrToInt(std::string_view text, int& value);
int StrToIntDef(std::string_view text, int def);
