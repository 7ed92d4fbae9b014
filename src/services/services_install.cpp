/*
 * Connects the shell's hooks to the analytics and ad services. Events reach FunnelAnalytics
 * through GameAnalytics::current and go on to the static operations of AnalyticsController; the
 * onboarding's answers come through the functions stored in StartupServices. InstallServices first
 * runs InstallAnalytics, then adds the parts a full game needs. Both belong before the scene that
 * uses these hooks, and a later StartupServices::Reset would take their functions out again.
 */
#include "services/services_install.h"

#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/services/analytics.h"
#include "services/ad_controllers.h"
#include "services/analytics_controller.h"
#include "services/house_promos.h"
#include "shell/analytics_hook.h"
#include "shell/bootstrap_controller.h"
#include "shell/scene_controller.h"

namespace zv {
namespace {

using services::Properties;

// A string field is returned as it is and an integer as decimal digits, so 42 gives "42". A
// missing key or a value of another type gives an empty string.
std::string Text(const Properties& fields, const char* key) {
    for (const auto& [k, v] : fields)
        if (k == key) {
            if (const auto* s = std::get_if<std::string>(&v))
                return *s;
            if (const auto* i = std::get_if<int64_t>(&v))
                return std::to_string(*i);
        }
    return {};
}

// Takes integer fields only: a text value such as "3" is skipped, and the result is then 0, the
// same as for a missing key.
int64_t Number(const Properties& fields, const char* key) {
    for (const auto& [k, v] : fields)
        if (k == key)
            if (const auto* i = std::get_if<int64_t>(&v))
                return *i;
    return 0;
}

class FunnelAnalytics : public GameAnalytics {
  public:
    void LevelStart(const LevelInfo& level) override { AnalyticsController::LevelStart(level); }
    void LevelEnd(const LevelInfo& level, double seconds, bool success) override {
        if (success)
            AnalyticsController::LevelComplete(level, seconds);
        else
            AnalyticsController::LevelFail(level, seconds);
    }
    // The events with a shape of their own go to their operation; the rest are design events.
    void Report(const std::string& name, const Properties& fields) override {
        // Names must match exactly. An event added without a branch here still goes out, through
        // CustomEvent, with its fields unchanged.
        if (name == "song_play")
            AnalyticsController::SongPlay(Text(fields, "song_name"));
        else if (name == "song_spend_diamonds")
            AnalyticsController::SongSpendDiamonds(Text(fields, "song_name"));
        else if (name == "song_watch_ads_success")
            AnalyticsController::SongWatchAdsSuccess(Text(fields, "song_name"));
        else if (name == "successful_character_change")
            AnalyticsController::SuccessfulCharacterChange(int(Number(fields, "index")));
        else if (name == "level_search")
            AnalyticsController::LevelSearch(Text(fields, "levelId"));
        else if (name == "level_search_fail")
            AnalyticsController::LevelSearchFail(Text(fields, "levelId"), Text(fields, "message"));
        else if (name == "level_publish")
            AnalyticsController::LevelPublish(Text(fields, "levelId"));
        else if (name == "show_username")
            AnalyticsController::ShowUsername();
        else if (name == "set_username")
            AnalyticsController::SetUsername();
        else
            AnalyticsController::CustomEvent(name, fields);
    }
    void SetUserProperty(const std::string& key, const std::string& value) override {
        AnalyticsController::SetUserProperty(key, value);
    }
    void SetUserId(const std::string& id) override { AnalyticsController::SetUserId(id); }
};

}  // namespace

void InstallAnalytics() {
    static FunnelAnalytics funnel;
    // The static object outlives the scenes, so the raw pointer stays good between them.
    GameAnalytics::current = &funnel;
    StartupServices& startup = StartupServices::Current();
    startup.setUserProperty = [](const std::string& key, const std::string& value) {
        AnalyticsController::SetUserProperty(key, value);
    };
    startup.setIsAdult = AdInterceptor::SetIsAdult;
    // A yes given after the navigator set the user id (the first start's onboarding) sets it.
    startup.setDataSharingStatus = [](bool allowed) {
        // The switch comes before the id, because an id set while sharing is off is not written.
        AdInterceptor::SetDataSharingStatus(allowed);
        if (allowed)
            AnalyticsController::SetUserId(std::to_string(UserSettings::Instance().timeStamp));
    };
}

void InstallServices(Engine& engine) {
    InstallAnalytics();
    SceneController::onAdImpression = [](const services::AdInfo& info) {
        AnalyticsController::AdImpression(info);
    };
    HouseAdPanel::promo = NextHousePromo;
    StartupServices::Current().startPlatformServices = [] { ServicesInitializer::Run(); };
    // An existing controller marks the set-up as done. Without this return a second call would
    // start the progression service again and add a second set of components; the assignments
    // above only store the same values again.
    if (VideoAdController::instance())
        return;
    // The desktop has no tracking prompt to wait for: the progression service starts here.
    services::Analytics::Instance().progression().Start();
    GameObject& kept = engine.CreateObject("AdControllers");
    // Without this the object would go when the next scene replaces the current one.
    engine.DontDestroyOnLoad(kept);
    kept.AddComponent<VideoAdController>();
    kept.AddComponent<RewardedAdController>();
    kept.AddComponent<BannerAdController>();
    kept.AddComponent<PushController>();
}

}  // namespace zv
