/*
 * Keeps one process-wide clock function and turns second counts into text. SetSource has to run
 * before Now, which throws otherwise; Format needs no clock and works only from its arguments.
 */
#include "core/calendar.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace zv::calendar {
namespace {

Source& source() {
    // Built on first call, so a clock can be installed even during static initialisation.
    static Source s;
    return s;
}

}  // namespace

void SetSource(Source s) {
    source() = std::move(s);
}

bool HasSource() {
    return bool(source());
}

Instant Now() {
    if (!source())
        throw std::logic_error("calendar: no clock installed (the app installs the device clock)");
    return source()();
}

std::string Format(int64_t seconds, std::string_view pattern) {
    using namespace std::chrono;
    sys_seconds t{std::chrono::seconds{seconds}};
    // floor rounds towards the past, which keeps the time of day non-negative before 1970: -1
    // second is 23:59:59 on 1969-12-31.
    sys_days day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss hms{t - day};
    struct Token {
        std::string_view text;
        int value;
        int width;
    };
    const Token tokens[] = {
        {"yyyy", int(ymd.year()), 4},          {"MM", int(unsigned(ymd.month())), 2},
        {"dd", int(unsigned(ymd.day())), 2},   {"HH", int(hms.hours().count()), 2},
        {"mm", int(hms.minutes().count()), 2}, {"ss", int(hms.seconds().count()), 2},
    };
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        bool matched = false;
        for (const Token& tok : tokens) {
            // Matching is case-sensitive, so MM is the month and mm the minutes. Near the end
            // substr just returns fewer characters, which match no token.
            if (pattern.substr(i, tok.text.size()) != tok.text)
                continue;
            char buf[16];
            std::snprintf(buf, sizeof buf, "%0*d", tok.width, tok.value);
            out += buf;
            i += tok.text.size();
            matched = true;
            break;
        }
        if (!matched)
            out += pattern[i++];
    }
    return out;
}

}  // namespace zv::calendar
