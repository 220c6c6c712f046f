#pragma once
// Runs a test in another time zone: sets TZ, takes the zone's bias as the program does at start
// (InitializeUURLstat) and puts both back when it goes.
#include "UURLstat.h"

#include <cstdlib>
#include <ctime>
#include <string>

class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        const char* old = std::getenv("TZ");
        FHadOld = old != nullptr;
        if (old) FOld = old;
        FOldBias = TimeZoneBias;
        ::setenv("TZ", zone, 1);
        ::tzset();
        InitializeUURLstat();
    }
    ~ScopedZone() {
        if (FHadOld)
            ::setenv("TZ", FOld.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        TimeZoneBias = FOldBias;
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    bool FHadOld = false;
    std::string FOld;
    double FOldBias = 0;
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
