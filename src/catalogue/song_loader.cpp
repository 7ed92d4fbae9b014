/*
 * Carries a click on a song button through to the unlock and the opening of the level. Each click
 * takes a copy of the song the button shows and hands it to one of four routes: plain play,
 * diamonds, a rewarded video or a Discord visit. The last three put the song in the profile's
 * unlocked list before they load it. The video route comes in two halves, joined by levelToUnlock:
 * the request stores the song there and the reward notice picks it up. Sounds, questions,
 * analytics and navigation are reached through SongLoader::services, whose callbacks are checked
 * before they are called.
 */
#include "catalogue/song_loader.h"

#include <algorithm>

#include "catalogue/level_button.h"
#include "core/remote_config.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/routine.h"
#include "platform/os/browser.h"
#include "platform/ui/controls.h"
#include "play/reward_button.h"

namespace zv {

namespace {

// Shared by all song buttons, so a new video request replaces the listeners of the previous one.
Subscription videoSuccess, videoFinish;

void Sound(AudioNames name) {
    if (SongLoader::services.playSound)
        SongLoader::services.playSound(name);
}

void Analytics(const char* event, const std::string& title) {
    if (SongLoader::services.analytics)
        SongLoader::services.analytics(event, title);
}

// A copy of the record: the button may show another song by the time the wait is over.
Routine LoadAfter(double seconds, LevelInfo level) {
    co_await WaitSeconds{seconds};
    SongLoader::LoadLevel(level);
}

// Here the unlock itself waits, unlike the diamond route, which unlocks at once and delays only
// the load.
Routine UnlockByDiscordAfter(double seconds, LevelInfo level) {
    co_await WaitSeconds{seconds};
    Sound(AudioNames::SpendDiamonds);
    SongLoader::Unlock(level);
    SongLoader::LoadLevel(level);
}

// With no current engine the routine is never started, so the work behind the delay doesn't
// happen.
void Start(Routine r) {
    if (Engine* e = Engine::Current())
        e->StartRoutine(std::move(r));
}

}  // namespace

UserSettings& SongLoader::Profile() {
    return profile ? *profile : UserSettings::Instance();
}

void SongLoader::Reset() {
    videoSuccess.Reset();
    videoFinish.Reset();
    levelToUnlock.reset();
    services = {};
    profile = nullptr;
}

void SongLoader::Unlock(const LevelInfo& level) {
    UserSettings& p = Profile();
    if (std::find(p.unlockedSongs.begin(), p.unlockedSongs.end(), level.localId) ==
        p.unlockedSongs.end())
        p.unlockedSongs.push_back(level.localId);
    // Runs even when the song was already listed. SpendDiamondsAndLoadLevel counts on this: it
    // makes no save call of its own after changing the balance.
    p.Save();
}

void SongLoader::SetLevelButtonControllerEvents(LevelButtonControllerNew& button) {
    LevelButtonControllerNew* b = &button;
    // Each handler reads the button's song at the click: a recycled button shows another.
    auto bind = [&](Button* target, auto fn) {
        if (target)
            button.loaderBindings += target->onClick.Subscribe([b, fn] {
                // A button with no song ignores the click. The copy keeps the handler on one song
                // even if the button is given another meanwhile.
                if (const LevelInfo* l = b->levelInfo())
                    fn(*b, LevelInfo(*l));
            });
    };
    bind(button.playButton, [](LevelButtonControllerNew&, const LevelInfo& l) { PlayLevel(l); });
    bind(button.spendDiamondsButton,
         [](LevelButtonControllerNew& b, const LevelInfo& l) { SpendDiamondsAndLoadLevel(b, l); });
    if (button.playWithAdsButton) {
        RewardedAdsButtonController& reward =
            RewardedAdsButtonController::Of(*button.playWithAdsButton);
        reward.mode = button.rewardedVideo.rewardMode;
        reward.location = button.rewardedVideo.placement;
        RewardedAdsButtonController* r = &reward;
        reward.onPress = [b, r] {
            if (const LevelInfo* l = b->levelInfo()) {
                // This must come first: it sets the button's sectionText to the song's name, which
                // the next line passes on.
                WatchVideoAndLoadLevel(*b, LevelInfo(*l));
                r->section = b->rewardedVideo.sectionText;
            }
        };
    }
    bind(button.joinDiscordButton,
         [](LevelButtonControllerNew&, const LevelInfo& l) { VisitDiscordAndLoadLevel(l); });
}

void SongLoader::LoadLevel(const LevelInfo& level) {
    if (services.loadLevel)
        services.loadLevel(level);
    else
        log::Warning("no scene navigation to load " + level.name);
}

void SongLoader::PlayLevel(const LevelInfo& level) {
    Sound(AudioNames::SongSelect);
    Analytics("song_play", level.name);
    LoadLevel(level);
}

void SongLoader::SpendDiamondsAndLoadLevel(LevelButtonControllerNew& button,
                                           const LevelInfo& level) {
    UserSettings& p = Profile();
    const int price = level.scaledDiamondsToUnlock;
    // A balance equal to the price is enough: 100 diamonds for a price of 100 leave 0.
    if (p.Diamonds() < price) {
        Sound(AudioNames::NotEnoughDiamonds);
        if (!services.confirm)
            return;
        LevelButtonControllerNew* b = &button;
        // The answer may come after the button is gone, so the raw pointer is used only once this
        // is found unexpired.
        std::weak_ptr<int> alive = button.lifetime();
        services.confirm(kNotEnoughQuestion, [b, alive, level](bool yes) {
            if (!yes)
                return;
            if (alive.expired())
                return;
            // A button with an ad control gets that control's own click, as if the player had
            // pressed it.
            if (b->playWithAdsButton)
                b->playWithAdsButton->onClick.Invoke();
            else
                WatchVideoAndLoadLevel(*b, level);
        });
        return;
    }
    Analytics("spend_diamonds", level.name);
    Sound(AudioNames::SpendDiamonds);
    p.SetDiamonds(p.Diamonds() - price);  // notifies only when the balance changes
    Unlock(level);
    LoadLevelDelayed(level);
}

void SongLoader::LoadLevelDelayed(const LevelInfo& level) {
    Start(LoadAfter(kSpendDelaySeconds, level));
}

void SongLoader::WatchVideoAndLoadLevel(LevelButtonControllerNew& button, const LevelInfo& level) {
    RewardedVideos* videos = services.videos;
    // Stored before Show, because the success handler has no other way to learn which song was
    // meant.
    levelToUnlock = level;
    if (!videos) {
        log::Warning("no rewarded videos to unlock " + level.name);
        return;
    }
    // One pair of subscriptions at a time: a second click must not unlock twice.
    videoSuccess = videos->onSuccess.Subscribe(HandleRewardedAdControllerSuccess);
    videoFinish = videos->onFinish.Subscribe(HandleRewardedAdControllerFinish);
    button.rewardedVideo.sectionText = level.name;
    videos->Show(button.rewardedVideo.rewardMode, button.rewardedVideo.placement);
}

void SongLoader::HandleRewardedAdControllerSuccess(AdRewardMode mode) {
    if (mode != AdRewardMode::Song || !levelToUnlock)
        return;
    // A copy, so that code called from here can set levelToUnlock anew without changing this song.
    const LevelInfo level = *levelToUnlock;
    Sound(AudioNames::SongSelect);
    Unlock(level);
    Analytics("watch_ad_success", level.name);
    LoadLevel(level);
}

// Ends the listening whatever the mode, so a reward counts only if it is reported before the
// finish.
void SongLoader::HandleRewardedAdControllerFinish(AdRewardMode) {
    videoSuccess.Reset();
    videoFinish.Reset();
}

void SongLoader::VisitDiscordAndLoadLevel(const LevelInfo& level) {
    if (!services.confirm)
        return;
    services.confirm(kDiscordQuestion, [level](bool yes) {
        if (!yes)
            return;
        os::OpenUrl(RemoteConfig::DISCORD_URL());
        Start(UnlockByDiscordAfter(kDiscordDelaySeconds, level));
    });
}

}  // namespace zv
