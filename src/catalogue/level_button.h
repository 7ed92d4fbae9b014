// A song's button: title, artist, difficulty, stars, badges, and exactly one way forward:
// play when the song is unlocked, otherwise unlock it by diamonds, a rewarded video or the
// community link, as the song's record says. Also the preview button and the mode badge
// it carries, and the plain numbered level button.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/song_services.h"
#include "core/level_info.h"
#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zv {

class Button;
class Image;
class ParticleEmitter;
class Text;
struct UserSettingsData;

// Play and pause icons with a turning disc while the preview of its song plays.
class SongPreviewButtonController : public Component {
  public:
    static constexpr float kDiscDegreesPerSecond = 90;

    GameObject* play = nullptr;
    GameObject* pause = nullptr;
    Transform* disc = nullptr;
    GameObject* playingBg = nullptr;
    ParticleEmitter* ps = nullptr;
    Event<> onTap;

    bool Playing() const { return playing_; }
    void SetPlaying(bool on);
    // The button's click.
    void Toggle() { onTap.Invoke(); }

  protected:
    void Update() override;

  private:
    bool playing_ = false;
};

// The mode badge; a tap opens the mode's tutorial.
class LevelModeButton : public Component {
  public:
    Image* image = nullptr;
    LevelMode levelMode = LevelMode::Default;
    void OnClick();

  protected:
    bool wantsUpdate() const override { return false; }
};

// What the rewarded-video button of a song button knows: its mode and placement are set by
// the scene, its analytics section is the song title.
struct RewardedVideoButton {
    AdRewardMode rewardMode = AdRewardMode::Song;
    std::string placement = "song";
    std::string sectionText;
};

class LevelButtonControllerNew : public Component {
  public:
    Text* songName = nullptr;
    Text* artistName = nullptr;
    Button* playButton = nullptr;
    Button* spendDiamondsButton = nullptr;
    Text* spendDiamondsButtonText = nullptr;
    Button* playWithAdsButton = nullptr;
    RewardedVideoButton rewardedVideo;
    Button* joinDiscordButton = nullptr;
    Image* background = nullptr;
    std::array<Image*, 3> starImages{};
    std::string fillSprite = "star_filled", emptySprite = "star_empty";
    Text* difficultyText = nullptr;
    std::vector<Color> difficultyColors;  // by hardness - 1
    GameObject* isNewObject = nullptr;
    // Shown while the song is locked.
    GameObject* lockedObject = nullptr;
    GameObject* playingOutline = nullptr;
    LevelModeButton* levelModeButton = nullptr;
    SongPreviewButtonController* songPrevButtonController = nullptr;
    // The profile shown; null: UserSettings::Instance().
    const UserSettingsData* profile = nullptr;
    // The click handlers SongLoader added.
    SubscriptionBag loaderBindings;

    static bool IsLevelInfoUnlocked(const LevelInfo& level, const UserSettingsData& profile);
    static bool IsLevelInfoUnlocked(const LevelInfo& level);

    bool IsUnlocked() const { return isUnlocked_; }
    const LevelInfo* levelInfo() const { return level_ ? &*level_ : nullptr; }
    // Refreshes the whole button; null only forgets the song.
    void SetLevelInfo(const LevelInfo* level);
    void Refresh();
    // The reaction to the preview button's tap.
    void HandlePreviewTap();

  protected:
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    const UserSettingsData& Profile() const;
    void ShowPreviewState(bool on);
    void Listen();

    std::optional<LevelInfo> level_;
    bool isUnlocked_ = false;
    Subscription previewTap_;
    SubscriptionBag previewNotices_;
};

// The plain numbered level list of the play scene.
class LevelButtonController : public Component {
  public:
    int index = 0;
    bool isActive = false;
    GameObject* checkmark = nullptr;
    Text* text = nullptr;
    void OnClick();

  protected:
    void Start() override;
    bool wantsUpdate() const override { return false; }
};

}  // namespace zv
