// The service's web page: the New, Trending and Picks lists with codes and play counts,
// and one level's leaderboard, for people looking without the game.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/level_info.h"
#include "core/service_records.h"

namespace zv::server {

struct PageData {
    std::vector<LevelInfo> recent, trending, picks;
    std::string boardId;
    std::optional<LeaderboardResponse> board;
};

// HTML with every text from players escaped.
std::string RenderPage(const PageData& data);
std::string EscapeHtml(const std::string& text);

}  // namespace zv::server
