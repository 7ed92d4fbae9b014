#include "server/page.h"

namespace zv::server {
namespace {

void Table(std::string& out, const char* title, const std::vector<LevelInfo>& levels) {
    out += "<h2>";
    out += title;
    out += "</h2>\n";
    if (levels.empty()) {
        out += "<p class=empty>No levels yet.</p>\n";
        return;
    }
    out +=
        "<table><tr><th>Code</th><th>Song</th><th>Artist</th><th>Creator</th><th>Plays</th></tr>\n";
    for (const LevelInfo& l : levels) {
        std::string id = EscapeHtml(l.id);
        out += "<tr><td><a href=\"/?board=" + id + "\">" + id + "</a></td><td>" +
               EscapeHtml(l.name) + "</td><td>" + EscapeHtml(l.artist) + "</td><td>" +
               EscapeHtml(l.creator) + "</td><td>" + std::to_string(l.playCount) + "</td></tr>\n";
    }
    out += "</table>\n";
}

}  // namespace

std::string EscapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string RenderPage(const PageData& data) {
    std::string out =
        "<!doctype html>\n<html><head><meta charset=utf-8><title>Zorvane levels</title>\n"
        "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
        "td,th{padding:.2em .8em;text-align:left;border-bottom:1px solid #ddd}</style></head>\n"
        "<body><h1>Zorvane levels</h1>\n"
        "<form action=\"/\"><label>Leaderboard of level <input name=board size=12></label> "
        "<button>Show</button></form>\n";
    if (data.board) {
        out += "<h2>Leaderboard of " + EscapeHtml(data.boardId) + "</h2>\n";
        if (data.board->leaderboard.empty()) {
            out += "<p class=empty>No scores yet.</p>\n";
        } else {
            out += "<table><tr><th>Rank</th><th>Player</th><th>Score</th></tr>\n";
            int rank = 1;
            for (const LeaderboardEntry& e : data.board->leaderboard)
                out += "<tr><td>" + std::to_string(rank++) + "</td><td>" + EscapeHtml(e.username) +
                       "</td><td>" + std::to_string(e.score) + "</td></tr>\n";
            out +=
                "</table>\n<p>" + std::to_string(data.board->globalCount) + " scores in all.</p>\n";
        }
    }
    Table(out, "New", data.recent);
    Table(out, "Trending", data.trending);
    Table(out, "Picks", data.picks);
    out += "</body></html>\n";
    return out;
}

}  // namespace zv::server
