#include "services/services_install.h"

#include "catalogue/settings_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "services/ad_controllers.h"
#include "services/analytics_controller.h"
#include "services/house_promos.h"
#include "shell/analytics_hook.h"
#include "shell/bootstrap_controller.h"
#include "shell/scene_controller.h"

namespace zv {
namespace {

class FunnelAnalytics : public GameAnalytics {
  public:
    void LevelStart(const LevelInfo& level) override { AnalyticsController::LevelStart(level); }
    void LevelEnd(const LevelInfo& level, double seconds, bool success) override {
        if (success)
            AnalyticsController::LevelComplete(level, seconds);
        else
            AnalyticsController::LevelFail(level, seconds);
    }
    void SongEvent(const std::string& event, const std::string& title) override {
        if (event == "song_play")
            AnalyticsController::SongPlay(title);
        else if (event == "spend_diamonds")
            AnalyticsController::SongSpendDiamonds(title);
        else if (event == "watch_ad_success")
            AnalyticsController::SongWatchAdsSuccess(title);
        else
            log::Warning("no analytics event for the song event " + event);
    }
    void CharacterEvent(const std::string& event, int index) override {
        if (event == "successful_character_change")
            AnalyticsController::SuccessfulCharacterChange(index);
        else
            log::Warning("no analytics event for the character event " + event);
    }
    void CustomEvent(const std::string& name) override { AnalyticsController::CustomEvent(name); }
    void SetUserProperty(const std::string& key, const std::string& value) override {
        AnalyticsController::SetUserProperty(key, value);
    }
    void SetUserId(const std::string& id) override { AnalyticsController::SetUserId(id); }
};

void SetSharing(bool on) {
    StartupServices::Current().dataSharingAllowed = on;
    AdInterceptor::SetDataSharingStatus(on);
}

}  // namespace

void InstallServices(Engine& engine) {
    static FunnelAnalytics funnel;
    GameAnalytics::current = &funnel;
    SceneController::onAdImpression = [](const services::AdInfo& info) {
        AnalyticsController::AdImpression(info);
    };
    HouseAdPanel::promo = NextHousePromo;
    StartupServices& startup = StartupServices::Current();
    startup.setUserProperty = [](const std::string& key, const std::string& value) {
        AnalyticsController::SetUserProperty(key, value);
    };
    startup.startPlatformServices = [] { ServicesInitializer::Run(); };
    startup.setDataSharingStatus = AdInterceptor::SetDataSharingStatus;
    SettingsController::dataSharingStatus = AdInterceptor::DataSharingStatus;
    SettingsController::setDataSharingStatus = SetSharing;
    if (!VideoAdController::instance()) {
        GameObject& kept = engine.CreateObject("AdControllers");
        engine.DontDestroyOnLoad(kept);
        kept.AddComponent<VideoAdController>();
        kept.AddComponent<RewardedAdController>();
        kept.AddComponent<BannerAdController>();
    }
}

}  // namespace zv
