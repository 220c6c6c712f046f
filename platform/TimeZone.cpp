#include "TimeZone.h"

#include <ctime>

int TimeZoneBaseBiasMinutes() {
    tzset();
    // `timezone` is the standard-time offset in seconds west of UTC.
    return static_cast<int>(timezone / 60);
}
