// Wires song buttons to their actions, performs the unlocks on the player profile and
// starts the chosen song through scene navigation. Unlocks are permanent: a song once in
// the profile's unlocked list is never taken out.
#pragma once
#include <optional>

#include "catalogue/song_services.h"
#include "core/level_info.h"

namespace zv {

class LevelButtonControllerNew;
class UserSettings;

class SongLoader {
  public:
    static constexpr const char* kNotEnoughQuestion = "Not enough diamonds! Watch an ad to unlock?";
    static constexpr const char* kDiscordQuestion = "JOIN OUR DISCORD TO UNLOCK THIS SONG?";
    static constexpr double kSpendDelaySeconds = 0.75;
    static constexpr double kDiscordDelaySeconds = 1.0;

    // The song whose rewarded video was started last.
    static inline std::optional<LevelInfo> levelToUnlock;
    static inline CatalogueServices services;
    // The profile unlocks go to; null: UserSettings::Instance().
    static inline UserSettings* profile = nullptr;

    // The click handlers of the four action buttons (kept by the button).
    static void SetLevelButtonControllerEvents(LevelButtonControllerNew& button);

    static void LoadLevel(const LevelInfo& level);
    static void SpendDiamondsAndLoadLevel(LevelButtonControllerNew& button, const LevelInfo& level);
    static void VisitDiscordAndLoadLevel(const LevelInfo& level);
    static void LoadLevelDelayed(const LevelInfo& level);
    static void WatchVideoAndLoadLevel(LevelButtonControllerNew& button, const LevelInfo& level);
    static void PlayLevel(const LevelInfo& level);

    static void HandleRewardedAdControllerSuccess(AdRewardMode mode);
    static void HandleRewardedAdControllerFinish(AdRewardMode mode);

    // Adds the song to the profile's unlocked songs (once) and saves.
    static void Unlock(const LevelInfo& level);

    // Back to a fresh process (tests).
    static void Reset();

  private:
    static UserSettings& Profile();
};

}  // namespace zv
