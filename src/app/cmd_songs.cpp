// `zorvane songs [--json]`: the built-in songs as the game lists them, with the player's
// results from the profile in the data folder.
#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "app/args.h"
#include "app/cli.h"
#include "core/level_group.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"

namespace zv::app {

namespace {

// A key that is absent counts as 0, so a song without a saved result is listed with 0 stars and a
// best score of 0. The search goes through find because operator[] would insert the key and cannot
// be called on a const map.
int Lookup(const std::map<std::string, int>& m, const std::string& key) {
    const auto it = m.find(key);
    return it == m.end() ? 0 : it->second;
}

// `text` cut or padded to `width` characters (UTF-8 code points, so accents keep columns).
std::string Column(const std::string& text, size_t width) {
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < text.size() && chars < width; ++chars) {
        size_t n = 1;
        // Bytes of the form 10xxxxxx continue the code point before them, so they are taken along
        // and counted with it. An é is C3 A9: A9 & 0xC0 is 0x80, n becomes 2, and the two bytes
        // use up one column.
        while (i + n < text.size() && (uint8_t(text[i + n]) & 0xC0) == 0x80)
            ++n;
        out.append(text, i, n);
        i += n;
    }
    // The loop stops at chars == width, so the subtraction cannot wrap below zero; a text that was
    // cut gets no padding.
    out.append(width - chars, ' ');
    return out;
}

// Adding 0.5 before the cut to int rounds to the nearest second, and it happens before the split
// so that a carry reaches the minutes: 59.6 becomes 60 and prints as 1:00. Minutes do not roll
// over into hours.
std::string Length(double seconds) {
    const int s = int(seconds + 0.5);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    return buf;
}

}  // namespace

int RunSongs(Args& args) {
    const bool json = args.Flag("--json");
    const bool markdown = args.Flag("--markdown");
    args.Flag("--headless");
    if (!args.Positional().empty())
        throw std::invalid_argument("songs takes no file");
    Engine engine(std::make_unique<FixedClock>(1.0 / 60.0), 1);
    // This has to succeed before levelGroup is read below, as the rows come from there.
    if (!LoadCatalogue(engine)) {
        std::fprintf(stderr, "zorvane: the level catalogue could not be loaded\n");
        return 1;
    }
    const UserSettingsData& profile = UserSettings::Instance();
    const auto& levels = LevelGroupController::levelGroup.levelInfos;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    if (markdown)
        std::printf(
            "| # | song | artist | difficulty | mode | length | price |\n"
            "|---|---|---|---|---|---|---|\n");
    else if (!json)
        std::printf("%3s  %-30s %-28s %-10s %-11s %6s %5s %5s %7s\n", "#", "song", "artist",
                    "difficulty", "mode", "length", "price", "stars", "best");
    // The index is printed as the song's number, counted from 0, so reordering levelInfos
    // renumbers the songs.
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelInfo& l = levels[i];
        const std::string difficulty = IsValid(l.hardness) ? DifficultyName(l.hardness) : "?";
        // Results are looked up by localId and not by the number, so they stay with their song
        // when the order changes.
        const int stars = Lookup(profile.levelStarPairs, l.localId);
        const int best = Lookup(profile.levelScorePairs, l.localId);
        if (json) {
            // ordered_json keeps the keys in the order written here. The duration goes out
            // unrounded, unlike the m:ss text of the tables.
            list.push_back({{"number", i},
                            {"name", l.name},
                            {"artist", l.artist},
                            {"difficulty", difficulty},
                            {"mode", ModeName(int(l.mode))},
                            {"seconds", l.duration},
                            {"price", l.scaledDiamondsToUnlock},
                            {"stars", stars},
                            {"bestScore", best}});
            continue;
        }
        if (markdown) {
            std::printf("| %zu | %s | %s | %s | %s | %s | %d |\n", i, l.name.c_str(),
                        l.artist.c_str(), difficulty.c_str(), ModeName(int(l.mode)).c_str(),
                        Length(l.duration).c_str(), l.scaledDiamondsToUnlock);
            continue;
        }
        // Name and artist come padded from Column, because a printf width counts bytes and accents
        // would shift the columns after them.
        std::printf("%3zu  %s %s %-10s %-11s %6s %5d %5d %7d\n", i, Column(l.name, 30).c_str(),
                    Column(l.artist, 28).c_str(), difficulty.c_str(), ModeName(int(l.mode)).c_str(),
                    Length(l.duration).c_str(), l.scaledDiamondsToUnlock, stars, best);
    }
    // The array is printed once, after the loop, so the output is a single JSON document, and an
    // empty list still prints as [].
    if (json)
        std::printf("%s\n", list.dump(2).c_str());
    return 0;
}

}  // namespace zv::app
