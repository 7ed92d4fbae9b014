/*
 * Turns creation times into level codes and sortable UTC texts, and the level and service records
 * into JSON text and back. The JSON functions are thin overloads over json::Write and
 * json::ReadInto, so callers need not include the JSON layer.
 */
#include "core/level_info.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/service_records.h"
#include "platform/net/json_record.h"

namespace zv {

std::string LevelCode(int64_t unixSeconds) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    uint64_t n = unixSeconds > kLevelCodeEpoch ? uint64_t(unixSeconds - kLevelCodeEpoch) : 0;
    std::string code;
    // Digits come out lowest first and are reversed afterwards: 36 seconds after the epoch gives
    // "01", then "10". The loop body runs once even for 0, which yields "0" instead of an empty
    // code.
    do {
        code += kDigits[n % 36];
        n /= 36;
    } while (n > 0);
    std::reverse(code.begin(), code.end());
    return code;
}

std::string SortableUtc(int64_t unixSeconds) {
    using namespace std::chrono;
    sys_seconds t{seconds{unixSeconds}};
    // floor, unlike a truncating cast, keeps the time of day non-negative before 1970: -1 gives
    // 1969-12-31T23:59:59.
    sys_days day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss hms{t - day};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                  int(hms.minutes().count()), int(hms.seconds().count()));
    return buf;
}

std::string ToJson(const LevelInfo& level) {
    return json::Write(level);
}
void FromJson(const std::string& text, LevelInfo& level) {
    json::ReadInto(text, level);
}

std::string ToJson(const PublishResponse& r) {
    return json::Write(r);
}
std::string ToJson(const UserLevelsResponse& r) {
    return json::Write(r);
}
std::string ToJson(const ScoreInfo& r) {
    return json::Write(r);
}
std::string ToJson(const LeaderboardResponse& r) {
    return json::Write(r);
}
void FromJson(const std::string& text, PublishResponse& r) {
    json::ReadInto(text, r);
}
void FromJson(const std::string& text, UserLevelsResponse& r) {
    json::ReadInto(text, r);
}
void FromJson(const std::string& text, ScoreInfo& r) {
    json::ReadInto(text, r);
}
void FromJson(const std::string& text, LeaderboardResponse& r) {
    json::ReadInto(text, r);
}

}  // namespace zv
