// The character selector over the play scene: the camera closes in on the runner, a row of
// character buttons (free ones, then ones a rewarded video unlocks) swaps the runner in place
// so the player can look before choosing, and one control picks it, unlocks it by video or
// says it is in use. Leaving always brings the chosen character back. Beside it, the cat-mode
// switch, which swaps the character set and the music's SoundFont.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace zv {

class Button;
class Engine;
class Image;
class LevelController;
class LevelNavigation;
class ParticleEmitter;
class RectTransform;
class RewardedVideos;
class Text;
class Toggle;
class UserSettings;
class VirtualCamera;

// One character button.
class CharacterSelectButtonController : public Component {
  public:
    Button* button = nullptr;
    Image* image = nullptr;  // the thumbnail
    GameObject* selectedImage = nullptr;
    GameObject* bgImage = nullptr;
    GameObject* lockedImage = nullptr;

    bool Selected() const { return selected_; }
    // Selected shows `selectedImage` and hides `bgImage`; not selected the reverse.
    void SetSelected(bool on);
    bool Locked() const { return locked_; }
    void SetLocked(bool on);

  protected:
    bool wantsUpdate() const override { return false; }

  private:
    bool selected_ = false, locked_ = false;
};

class CharacterSelector : public Component {
  public:
    static constexpr float kConfettiHeight = 2;
    // Where its rewarded videos show; the section is the character ("character_3").
    static constexpr const char* kUnlockLocation = "character_unlock";

    // --- scene-set
    LevelController* level = nullptr;  // null: LevelController::instance
    UserSettings* profile = nullptr;   // null: UserSettings::Instance()
    RewardedVideos* videos = nullptr;  // null: no unlocking by video
    // The "successful_character_change" event with its "index".
    std::function<void(const std::string& event, int index)> analytics;
    VirtualCamera* defaultVcam = nullptr;
    VirtualCamera* focussedVcam = nullptr;
    Button *pickButton = nullptr, *unlockButton = nullptr, *closeButton = nullptr;
    GameObject* inUseButton = nullptr;
    Text* characterName = nullptr;
    GameObject* panel = nullptr;  // shown and hidden as the selector
    GameObject* confetti = nullptr;
    RectTransform *freeCharactersContainer = nullptr, *rewardedCharactersContainer = nullptr;
    // Makes one character button under a container.
    std::function<CharacterSelectButtonController&(RectTransform& container, int number)>
        characterButtonTemplate;
    // Where the button images are: "i.png" and "cat_i.png" (see characters::ThumbnailFile).
    std::string thumbnailDir = "characters";
    std::vector<CharacterSelectButtonController*> buttons;
    SubscriptionBag bindings;  // what opens it

    // --- derived from the profile's cat mode
    bool Cat() const;
    std::vector<std::string> Thumbnails() const;
    int FreeCount() const;
    int RewardedCount() const;
    int AllCount() const { return FreeCount() + RewardedCount(); }
    const std::vector<int>& UnlockedCharacters() const;
    bool Unlocked(int number) const;
    int Character() const;  // the chosen one
    void SetCharacter(int number);
    int CurrentCharacter() const { return zeroBasedCharacter_ + 1; }  // the shown one
    void SetCurrentCharacter(int number);
    // The unlock button's analytics section: "character_" and the shown number.
    const std::string& unlockSection() const { return unlockSection_; }

    // --- operations
    bool shown() const { return shown_; }
    // Opens the selector: hides the intro and the game interface, the camera closes in.
    void Show();
    // The close button and the back key: OnBeforeHide, then the panel goes.
    void Hide();
    void OnBeforeHide();
    void OnClickUse();
    void OnClickUnlock();
    void HandleRewardedAdControllerSuccess(AdRewardMode mode);

  protected:
    void Start() override;
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    LevelController* Level() const;
    UserSettings& Profile() const;
    void MakeButtons();
    void UpdateButtons(int number);
    void ReplaceCharacter(int number);

    int zeroBasedCharacter_ = -1;
    bool started_ = false, shown_ = false;
    std::string unlockSection_;
    SubscriptionBag subscriptions_;
};

// The cat-mode switch: shows the profile's cat mode without raising a change, and on a
// toggle stores it (which swaps the SoundFont), saves, and in the play scene restarts the
// level after 200 ms so it is rebuilt with the other set.
class CatModeButtonController : public Component {
  public:
    static constexpr double kRestartDelay = 0.2;
    static constexpr const char* kPlayScene = "Home";

    Toggle* catModeToggle = nullptr;
    UserSettings* profile = nullptr;        // null: UserSettings::Instance()
    LevelNavigation* navigation = nullptr;  // null: the level's
    void OnToggleCatMode(bool isOn);

  protected:
    void Start() override;
    bool wantsUpdate() const override { return false; }

  private:
    Routine RestartLater();
    SubscriptionBag subscriptions_;
};

// The selector's screen over the play scene, built on its own canvas and handed to a new
// CharacterSelector; `open` (the intro's skins button) opens it. Needs an event system.
CharacterSelector& BuildCharacterSelector(Engine& engine, LevelController& level, Button* open);

// A cat-mode switch under `parent` at `anchor` (a round toggle with a paw).
CatModeButtonController& BuildCatModeButton(RectTransform& parent, Vec2 anchor, Vec2 position);

}  // namespace zv
