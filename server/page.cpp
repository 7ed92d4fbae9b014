/*
 * Builds the service's web page as one HTML string with its style and script inside, so showing it
 * takes no further requests for either. RenderPage writes the frame and picks one of three bodies:
 * the result of a code search, a leaderboard, or a tab's list of levels. The helpers append to the
 * same string, so the order of the calls is the order on the page. Names, codes and other outside
 * text go through EscapeHtml at the point where they join the markup; they must be escaped there
 * exactly once.
 */
#include "server/page.h"

#include "core/enums.h"

namespace zv::server {
namespace {

// The game's sky, accent and note colours.
constexpr const char* kStyle = R"css(
:root{--sky:#5ab8ff;--horizon:#ffd9f2;--accent:#5b6cff;--pink:#ff4f9a;--ink:#1d2346;
--card:#ffffffe6;--muted:#5a6283}
*{box-sizing:border-box}
body{margin:0;font-family:"DejaVu Sans",Verdana,sans-serif;color:var(--ink);min-height:100vh;
background:linear-gradient(180deg,var(--sky) 0%,#bfe3ff 45%,var(--horizon) 100%) fixed}
header{padding:28px 24px 8px;text-align:center}
h1{margin:0;font-size:2.4em;color:#fff;letter-spacing:.04em;text-shadow:0 3px 0 var(--accent)}
.tagline{color:#fff;margin:.3em 0 0;font-size:1.05em}
nav{display:flex;flex-wrap:wrap;gap:10px;justify-content:center;align-items:center;
padding:14px}
nav a.tab{padding:9px 20px;border-radius:999px;background:#ffffffb3;color:var(--accent);
font-weight:bold;text-decoration:none}
nav a.tab.on{background:var(--accent);color:#fff}
form.search{display:flex;gap:6px}
form.search input{border:2px solid var(--accent);border-radius:999px;padding:8px 14px;
font:inherit;width:11em;text-transform:uppercase}
button,.button{border:0;border-radius:999px;padding:8px 16px;background:var(--pink);color:#fff;
font:inherit;font-weight:bold;cursor:pointer;text-decoration:none;display:inline-block}
main{max-width:1100px;margin:0 auto;padding:0 16px 40px}
h2{color:#fff;text-shadow:0 2px 0 var(--accent);margin:18px 4px}
.grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(250px,1fr));gap:16px}
.card{background:var(--card);border-radius:18px;padding:16px 18px;
box-shadow:0 6px 0 #5b6cff33}
.card h3{margin:0 0 2px;font-size:1.2em;overflow-wrap:anywhere}
.artist{color:var(--muted);margin:0 0 8px;overflow-wrap:anywhere}
.facts{display:flex;flex-wrap:wrap;gap:6px;margin:8px 0;padding:0;list-style:none}
.facts li{background:#eef0ff;border-radius:8px;padding:3px 8px;font-size:.9em}
.diff-1{background:#d9f7e9!important}.diff-2{background:#fff1d6!important}
.diff-3{background:#ffe0ea!important}.diff-4{background:#eadcff!important}
.code{display:flex;flex-wrap:wrap;align-items:center;gap:8px;margin-top:10px}
.code code{font-size:1.15em;font-weight:bold;letter-spacing:.08em;color:var(--accent);
user-select:all}
.code button{padding:4px 12px;font-size:.85em;background:var(--accent);white-space:nowrap}
.card a.board{color:var(--pink);font-weight:bold}
.empty{background:var(--card);border-radius:18px;padding:18px;text-align:center}
.pager{display:flex;justify-content:space-between;margin:18px 4px}
table{width:100%;border-collapse:collapse;background:var(--card);border-radius:18px;
overflow:hidden}
td,th{padding:10px 14px;text-align:left}
tr:nth-child(even) td{background:#f3f4ff}
th{background:var(--accent);color:#fff}
td.score{font-weight:bold;color:var(--pink)}
footer{text-align:center;color:var(--muted);padding:20px}
)css";

// Copies a level's code; the code itself stays selectable where scripts are off.
constexpr const char* kScript = R"js(
document.addEventListener('click',function(e){var b=e.target.closest('button.copy');
if(!b)return;var c=b.getAttribute('data-code');
if(navigator.clipboard){navigator.clipboard.writeText(c).then(function(){b.textContent='Copied'});}
});
)js";

// The result is ready for an href attribute, with its ampersand already escaped, so it must not be
// escaped again: Trending with page 2 gives tab=trending and page=2. Page 0 is left out, which
// gives the first page the same address as the tab itself.
std::string Link(PageTab tab, int page) {
    std::string href = std::string("/?tab=") + TabKey(tab);
    if (page > 0)
        href += "&amp;page=" + std::to_string(page);
    return href;
}

void Card(std::string& out, const LevelInfo& l) {
    std::string id = EscapeHtml(l.id);
    out += "<article class=card><h3>" + EscapeHtml(l.name.empty() ? "Untitled" : l.name) +
           "</h3>\n<p class=artist>" + EscapeHtml(l.artist.empty() ? "Unknown artist" : l.artist) +
           "</p>\n<ul class=facts><li>by " +
           EscapeHtml(l.creator.empty() ? "anonymous" : l.creator) + "</li><li class=\"diff-" +
           std::to_string(int(l.hardness)) + "\">" +
           (IsValid(l.hardness) ? DifficultyName(l.hardness) : "-") + "</li><li>" +
           SongLength(l.duration) + "</li><li>" + std::to_string(l.playCount) +
           (l.playCount == 1 ? " play" : " plays") + "</li></ul>\n";
    // Without an ID there is nothing to copy or link to, so the whole row is dropped. The button
    // carries the ID in data-code, which is where the script reads it.
    if (!l.id.empty())
        out += "<div class=code><code>" + id +
               "</code><button class=copy type=button data-code=\"" + id +
               "\">Copy code</button> <a class=board href=\"/?board=" + id +
               "\">Leaderboard</a></div>\n";
    out += "</article>\n";
}

// `empty` is written into the page as it is, so callers must pass fixed text and not anything a
// player typed.
void Grid(std::string& out, const std::vector<LevelInfo>& levels, const char* empty) {
    if (levels.empty()) {
        out += std::string("<p class=empty>") + empty + "</p>\n";
        return;
    }
    out += "<section class=grid>\n";
    for (const LevelInfo& l : levels)
        Card(out, l);
    out += "</section>\n";
}

// Needs data.board to be set, which RenderPage checks before calling. data.boardLevel may be
// missing; the heading then shows the board's ID, as it also does for a level without a name.
void Board(std::string& out, const PageData& data) {
    std::string title = data.boardLevel && !data.boardLevel->name.empty()
                            ? EscapeHtml(data.boardLevel->name)
                            : EscapeHtml(data.boardId);
    out += "<h2>Leaderboard of " + title + "</h2>\n";
    // The list holds exactly one level, so the empty text is not used.
    if (data.boardLevel)
        Grid(out, {*data.boardLevel}, "");
    if (data.board->leaderboard.empty()) {
        out += "<p class=empty>No scores yet: be the first.</p>\n";
        return;
    }
    out += "<table><tr><th>Rank</th><th>Player</th><th>Score</th></tr>\n";
    // Rank is the position in the list as it was handed over, counted from 1. Nothing is sorted
    // here, and equal scores get different ranks.
    int rank = 1;
    for (const LeaderboardEntry& e : data.board->leaderboard)
        out += "<tr><td>" + std::to_string(rank++) + "</td><td>" + EscapeHtml(e.username) +
               "</td><td class=score>" + std::to_string(e.score) + "</td></tr>\n";
    // The total comes from globalCount and not from the number of rows, so the table may show just
    // a part of the scores.
    out += "</table>\n<p class=empty>" + std::to_string(data.board->globalCount) +
           (data.board->globalCount == 1 ? " score" : " scores") + " in all.</p>\n";
}

}  // namespace

// These keys appear in the addresses that Link builds, so changing one changes the page's links.
// New leaves the switch and shares the final return with any value outside the enumeration.
const char* TabKey(PageTab tab) {
    switch (tab) {
        case PageTab::Trending:
            return "trending";
        case PageTab::Picks:
            return "picks";
        case PageTab::New:
            break;
    }
    return "new";
}

std::string SongLength(float seconds) {
    // Written as a negated comparison so that NaN is caught too, since every comparison with it is
    // false. The upper bound of one day keeps the conversion to int in range.
    if (!(seconds > 0) || seconds > 86400)
        return "-";
    // Rounding comes before the split into minutes and seconds, so the seconds cannot show as 60:
    // 59.6 becomes 60 and prints as 1:00. Likewise 185.2 prints as 3:05. Hours are not split off,
    // so 3725 prints as 62:05.
    int s = int(seconds + 0.5f);
    std::string sec = std::to_string(s % 60);
    return std::to_string(s / 60) + ":" + (sec.size() < 2 ? "0" : "") + sec;
}

// Works in one pass over the input, so the ampersands it writes are not escaped again. Both quote
// characters are covered because the result is also used inside attributes. Bytes of multi-byte
// UTF-8 characters match none of the cases and pass through unchanged.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    // A lower bound only, as each escaped character grows: the 3 characters of a<b become 6.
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
        "<!doctype html>\n<html lang=en><head><meta charset=utf-8>"
        "<meta name=viewport content=\"width=device-width,initial-scale=1\">"
        "<title>Zorvane levels</title>\n<style>";
    out += kStyle;
    out +=
        "</style></head>\n<body><header><h1>Zorvane levels</h1>"
        "<p class=tagline>Songs made by players. Copy a code and play it in the game.</p>"
        "</header>\n<nav>";
    // The order here is the order of the tabs on the page. A new tab needs an entry in this list,
    // a key in TabKey and a title in both places that choose one.
    for (PageTab tab : {PageTab::New, PageTab::Trending, PageTab::Picks}) {
        // No tab is lit during a code search or on a leaderboard, since neither belongs to a list.
        bool on = !data.code && data.boardId.empty() && tab == data.tab;
        const char* title = tab == PageTab::New        ? "New"
                            : tab == PageTab::Trending ? "Trending"
                                                       : "Picks";
        out += "<a class=\"tab" + std::string(on ? " on" : "") + "\" href=\"" + Link(tab, 0) +
               "\">" + title + "</a>";
    }
    out +=
        "<form class=search action=\"/\"><input name=code placeholder=\"Level code\" "
        "maxlength=16 aria-label=\"Level code\" value=\"" +
        EscapeHtml(data.code.value_or("")) + "\"><button>Find</button></form></nav>\n<main>\n";
    // A code search wins over a board, and a board over the list. The code stays in the search box
    // above in either outcome, so a mistyped one can be corrected.
    if (data.code) {
        out += "<h2>Code " + EscapeHtml(*data.code) + "</h2>\n";
        if (data.found)
            Grid(out, {*data.found}, "");
        else
            out += "<p class=empty>No level has the code " + EscapeHtml(*data.code) + ".</p>\n";
    } else if (data.board) {
        Board(out, data);
    } else {
        const char* title = data.tab == PageTab::New        ? "New levels"
                            : data.tab == PageTab::Trending ? "Trending this week"
                                                            : "Our picks";
        // Pages count from 0 in the data and the links but from 1 for the reader, so page 1 is
        // headed "page 2" and page 0 shows no number.
        out += std::string("<h2>") + title +
               (data.page > 0 ? " &middot; page " + std::to_string(data.page + 1) : "") + "</h2>\n";
        Grid(out, data.levels, data.page > 0 ? "No more levels." : "No levels here yet.");
        // The pager appears only if there is somewhere to go. The empty span takes the place of a
        // missing link, because the row spreads its two children to the edges and a lone Next
        // would otherwise sit on the left.
        if (data.page > 0 || data.more) {
            out += "<div class=pager>";
            out += data.page > 0 ? "<a class=button href=\"" + Link(data.tab, data.page - 1) +
                                       "\">&larr; Previous</a>"
                                 : "<span></span>";
            out += data.more ? "<a class=button href=\"" + Link(data.tab, data.page + 1) +
                                   "\">Next &rarr;</a>"
                             : "<span></span>";
            out += "</div>\n";
        }
    }
    out += "</main>\n<footer>Zorvane level service</footer>\n<script>";
    // Goes in unescaped, so the script text must not contain a closing script tag. Level data
    // stays out of it and reaches the script only through the buttons' attributes.
    out += kScript;
    out += "</script></body></html>\n";
    return out;
}

}  // namespace zv::server
