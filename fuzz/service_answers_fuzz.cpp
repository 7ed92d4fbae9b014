// Fuzz target for what the game reads from the level service: a level record, a list, a
// publish answer and a leaderboard, from any text. Every rejection is a json::Error naming
// the member at fault, and any board that reads draws ten rows, or eleven with the
// player's own place beyond them, for any score.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/level_info.h"
#include "core/service_records.h"
#include "online/leaderboard.h"
#include "platform/engine/log.h"
#include "platform/net/json_record.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

template <class T>
bool Read(const std::string& text, T& value) {
    try {
        zv::FromJson(text, value);
        return true;
    } catch (const std::runtime_error& e) {
        const std::string why = e.what();
        Check(why.rfind("member '", 0) == 0 || why.rfind("not valid JSON: ", 0) == 0);
        return false;
    } catch (...) {
        Check(false);
        return false;
    }
}

void CheckRows(const zv::LeaderboardResponse& board, int score) {
    const auto rows = zv::LeaderboardRows(board, score, "Me");
    Check(rows.size() == 10 || rows.size() == 11);
    int mine = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        Check(i >= 10 || rows[i].rank == int(i) + 1);
        mine += rows[i].mine;
    }
    Check(mine <= 1);
    Check(rows.size() == 10 || (rows[10].mine && rows[10].rank > 10));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (zv::log::SetStderr(false), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    zv::LevelInfo level;
    (void)Read(text, level);
    zv::UserLevelsResponse list;
    (void)Read(text, list);
    zv::PublishResponse published;
    (void)Read(text, published);
    zv::LeaderboardResponse board;
    if (Read(text, board)) {
        int score = 0;
        if (size >= sizeof score)
            std::memcpy(&score, data, sizeof score);
        for (int s :
             {score, 0, board.min, board.min - (board.min > std::numeric_limits<int>::min()),
              std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
            CheckRows(board, s);
    }
    return 0;
}
