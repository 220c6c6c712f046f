#pragma once
// Test rows described by the icon their result shows in the list.
#include "UURLstat.h"

// 0 not checked, 1 OK, 2 warning, 3 broken, 6 in flight.
inline TCheckResult ResultOfIcon(int icon) {
    switch (icon) {
    case 1: return TCheckResult::OK;
    case 2: return TCheckResult::Warning;
    case 3: return TCheckResult::Broken;
    case 6: return TCheckResult::Checking;
    default: return TCheckResult::Unchecked;
    }
}
