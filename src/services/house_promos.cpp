/*
 * Rebuilds the list of promotions from the catalogue and the profile at each request, and steps
 * through it with a counter shared by the callers. The list changes length as the player unlocks
 * things, so a promotion's position is not fixed.
 */
#include "services/house_promos.h"

#include <algorithm>

#include "catalogue/level_button.h"
#include "characters/characters.h"
#include "core/level_group.h"
#include "core/user_settings.h"

namespace zv {

std::vector<HousePromo> HousePromos() {
    std::vector<HousePromo> out;
    for (const LevelInfo& song : LevelGroupController::levelGroup.levelInfos)
        if (!LevelButtonControllerNew::IsLevelInfoUnlocked(song)) {
            out.push_back({"New song: " + song.name,
                           "Listen: unlock it on the song list with diamonds or a video.",
                           "New on the song list: " + song.name, song});
            // One locked song is enough: the first in catalogue order is promoted until it is
            // unlocked.
            break;
        }
    const UserSettings& profile = UserSettings::Instance();
    const bool cat = profile.CatMode();
    const auto& owned = cat ? profile.unlockedCatCharacters : profile.unlockedCharacters;
    // With 8 characters and 3 owned, 5 are waiting; at zero or below the entry is left out.
    const int waiting = characters::Count(cat) - int(owned.size());
    if (waiting > 0)
        out.push_back({cat ? "A new cat is waiting" : "A new runner is waiting",
                       std::to_string(waiting) + " more to unlock behind the skins button.",
                       "Unlock a new runner behind the skins button"});
    if (profile.activeTheme == ThemeType::Auto || profile.activeTheme == ThemeType::Default)
        out.push_back({"Change the world", "Winter, city, summer, space: pick a theme in settings.",
                       "Try another theme for your runs"});
    out.push_back({"Make your own level",
                   "Import a MIDI file in the level editor and share it with a code.",
                   "Make your own level in the editor"});
    return out;
}

HousePromo NextHousePromo() {
    static size_t turn = 0;
    const std::vector<HousePromo> all = HousePromos();
    // The editor entry keeps the list from being empty, so the remainder is defined. With four
    // entries, turn 5 picks index 1; with three, index 2.
    return all[turn++ % all.size()];
}

}  // namespace zv
