// Calendar time for stamping records and naming files. Game code never reads a clock:
// the app installs the device's clock at start-up and tests install a fixed one, so
// nothing is ever stamped with a made-up time. Also the date formats the game's names use.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zv::calendar {

struct Instant {
    int64_t utcSeconds = 0;        // seconds since 1970-01-01 00:00 UTC
    int32_t utcOffsetSeconds = 0;  // the device's time zone at that instant, east positive

    // Seconds since 1970 as the device's local clock reads them.
    int64_t LocalSeconds() const { return utcSeconds + utcOffsetSeconds; }
};

using Source = std::function<Instant()>;

// Installs the clock (an empty one removes it).
void SetSource(Source source);
bool HasSource();
// The current instant; std::logic_error when no clock was installed.
Instant Now();

// Formats `seconds` (read as UTC) with the tokens yyyy, MM, dd, HH, mm and ss; every
// other character is copied. "MM_dd_yyyy" gives "03_07_2024".
std::string Format(int64_t seconds, std::string_view pattern);

}  // namespace zv::calendar
