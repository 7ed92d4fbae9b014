// What the house ads promote: the game's own things the player has not tried yet, in turn
// (a locked song, a character still to unlock, the themes, the level editor).
#pragma once
#include <vector>

#include "shell/house_ad_panel.h"

namespace zv {

// Every promotion that fits the profile and the catalogue now; the editor's always does.
std::vector<HousePromo> HousePromos();
// The next one in turn.
HousePromo NextHousePromo();

}  // namespace zv
