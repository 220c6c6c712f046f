#pragma once
// Runs a test in another time zone: sets TZ, which every conversion of the program reads, and
// puts it back when it goes.
#include "TimeZone.h"

#include <cstdlib>
#include <ctime>
#include <string>

class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        const char* old = std::getenv("TZ");
        FHadOld = old != nullptr;
        if (old) FOld = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone() {
        if (FHadOld)
            ::setenv("TZ", FOld.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    bool FHadOld = false;
    std::string FOld;
};

// Zones whose standard offset is not a multiple of 45 minutes (there a bias added as a day
// fraction is off in the last bit), with their standard bias in minutes west of GMT, and Tokyo.
struct TZoneCase {
    const char* zone;
    int biasMinutes;
};
inline constexpr TZoneCase ZonesToCheck[] = {
    {"Europe/Berlin", -60}, {"America/New_York", 300}, {"Asia/Kolkata", -330}, {"Australia/Adelaide", -570},
    {"Asia/Tokyo", -540},
};
