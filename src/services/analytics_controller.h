// The analytics funnel: every game event, shaped once and handed to the four analytics
// services (and user properties to the push service as tags). Each operation catches its
// own failures, so analytics never interrupts play. With data sharing off nothing is written.
#pragma once
#include <optional>
#include <string>

#include "core/enums.h"
#include "core/level_info.h"
#include "platform/services/analytics.h"

namespace zv {

namespace services {
struct AdInfo;
}

// The progression service's ad types, written in events by name.
enum class AdKind { Undefined = 0, RewardedVideo = 2, Interstitial = 4, Banner = 6 };
const char* AdKindName(AdKind kind);
// The placement name of an ad kind on this platform.
std::string PlacementOf(AdKind kind);

class AnalyticsController {
  public:
    static constexpr const char* kMediationName = "house";

    // "Custom_" + id for a player's level, the name for a built-in one, kept to ASCII
    // letters, digits, blank, underscore and hyphen; "undefined" for any other type.
    static std::string GetLevelName(const LevelInfo& level);
    // The progression service's three identifiers of a level event.
    static constexpr const char* kProgression1 = "Default";
    static std::string Progression2(const std::string& levelName) { return "Level_" + levelName; }
    static constexpr const char* kProgression3 = "Level_Progress";

    static void LevelStart(const LevelInfo& level);
    static void LevelComplete(const LevelInfo& level, double seconds);
    static void LevelFail(const LevelInfo& level, double seconds);

    static void MusicGenreClick(const std::string& genre);
    static void DashboardTabClick(bool userLevels);
    static void DashboardSearchClick();
    static void DashboardSearch(const std::string& term);  // blank: nothing
    static void SongPlay(const std::string& song);
    static void SongSpendDiamonds(const std::string& song);
    static void SongWatchAdsSuccess(const std::string& song);
    static void SuccessfulCharacterChange(int index);
    static void LevelSearch(const std::string& levelId);
    static void LevelSearchFail(const std::string& levelId, const std::string& message);
    static void LevelPublish(const std::string& levelId);
    static void ShowUsername();
    static void SetUsername();
    static void UgsFail(const std::string& message);
    // A design event for the three services that take them ("use_mode_..." has no fields).
    static void CustomEvent(const std::string& name, const services::Properties& fields = {});

    static void InterstitialIntent(const std::string& location, const std::string& section);
    static void RewardedIntent(const std::string& location, const std::string& section);
    static void AdLoad(AdKind kind, const std::string& network, const std::string& location);
    static void AdStart(AdKind kind, const std::string& network, const std::string& location);
    static void AdLoadFail(AdKind kind, const std::string& description, int code);
    static void AdShowFail(AdKind kind, const std::string& network, const std::string& message);
    static void AdReward(AdKind kind, const std::optional<std::string>& network);
    static void AdImpression(const services::AdInfo& info);
    // The provider code of an ad network (15, "other", for names outside the table).
    static int ProviderCode(const std::string& network);

    static void SetUserProperty(const std::string& key, const std::string& value);
    static void SetUserId(const std::string& id);

    // The player's data-sharing answer (the ad-measurement service's upload permission);
    // without it no event, property or id is written anywhere.
    static bool dataSharing();
};

}  // namespace zv
