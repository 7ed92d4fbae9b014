// The service's web page, for people looking without the game: the New, Trending and Picks
// lists a page at a time, a level found by its code, and one level's leaderboard. Plain
// HTML and CSS in the game's colours, with no outside resources.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/level_info.h"
#include "core/service_records.h"

namespace zv::server {

enum class PageTab { New, Trending, Picks };

struct PageData {
    PageTab tab = PageTab::New;
    int page = 0;       // 0-based
    bool more = false;  // a further page exists
    std::vector<LevelInfo> levels;
    // A search by code: `code` as typed, `found` when a level has it.
    std::optional<std::string> code;
    std::optional<LevelInfo> found;
    // A board: its id, the level when known, and the scores.
    std::string boardId;
    std::optional<LevelInfo> boardLevel;
    std::optional<LeaderboardResponse> board;
};

// HTML with every text from players escaped.
std::string RenderPage(const PageData& data);
std::string EscapeHtml(const std::string& text);
// "1:05" for 65 seconds; "-" when unknown.
std::string SongLength(float seconds);
const char* TabKey(PageTab tab);

}  // namespace zv::server
