#pragma once
// The local zone's standard-time bias in minutes west of GMT (GMT = local + bias):
// -540 in Asia/Tokyo. Daylight saving is ignored.
int TimeZoneBaseBiasMinutes();
