#pragma once
// Locale comparison of texts, as the system's CompareString does it for the user's default
// locale. Texts are bytes; they are compared as the characters they show on screen (decoded as
// UTF-8 when valid, else as CP932), by the collation of the user's locale.
#include <string>

// Flags
enum : unsigned { NORM_IGNORECASE = 0x1 };
// Results: 2 is subtracted by callers that want a negative, zero or positive number.
enum : int { CSTR_LESS_THAN = 1, CSTR_EQUAL = 2, CSTR_GREATER_THAN = 3 };

// Compares s1 with s2 by the user's default locale; with NORM_IGNORECASE letter case is
// ignored. Returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN.
int CompareString(unsigned Flags, const std::string& s1, const std::string& s2);
