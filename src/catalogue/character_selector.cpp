// Sections: the button; the selector's lists and the shown character; showing and hiding;
// choosing and unlocking; the cat-mode switch; the screen.
#include "catalogue/character_selector.h"

#include <algorithm>

#include "catalogue/song_services.h"
#include "characters/characters.h"
#include "core/user_settings.h"
#include "platform/camera/virtual_camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/particles.h"
#include "platform/engine/routine.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "play/cameras.h"
#include "play/level_controller.h"
#include "play/play_hud.h"
#include "play/player_controller.h"
#include "play/reward_button.h"

namespace zv {

// --- the button

void CharacterSelectButtonController::SetSelected(bool on) {
    selected_ = on;
    if (selectedImage)
        selectedImage->SetActive(on);
    if (bgImage)
        bgImage->SetActive(!on);
}

void CharacterSelectButtonController::SetLocked(bool on) {
    locked_ = on;
    if (lockedImage)
        lockedImage->SetActive(on);
}

// --- the selector's lists and the shown character

LevelController* CharacterSelector::Level() const {
    return level ? level : LevelController::instance;
}

// Looked up on each call, as is the cat mode, so the lists, counts and choice below follow the
// profile's current set instead of a stored copy.
UserSettings& CharacterSelector::Profile() const {
    return profile ? *profile : UserSettings::Instance();
}

bool CharacterSelector::Cat() const {
    return Profile().CatMode();
}

// Index n - 1 holds the image of character n; MakeButtons relies on that order.
std::vector<std::string> CharacterSelector::Thumbnails() const {
    std::vector<std::string> out;
    for (int n = 1; n <= AllCount(); ++n)
        out.push_back(thumbnailDir + "/" + characters::ThumbnailFile(Cat(), n));
    return out;
}

// Capped by the size of the set, so a set smaller than the free count yields no numbers past its
// end.
int CharacterSelector::FreeCount() const {
    return std::min(characters::kFreeCount, characters::Count(Cat()));
}

int CharacterSelector::RewardedCount() const {
    return characters::RewardedCount(Cat());
}

const std::vector<int>& CharacterSelector::UnlockedCharacters() const {
    const UserSettings& p = Profile();
    return Cat() ? p.unlockedCatCharacters : p.unlockedCharacters;
}

bool CharacterSelector::Unlocked(int number) const {
    const std::vector<int>& owned = UnlockedCharacters();
    return std::find(owned.begin(), owned.end(), number) != owned.end();
}

int CharacterSelector::Character() const {
    const UserSettings& p = Profile();
    return Cat() ? p.catCharacter : p.character;
}

// Changes the profile in memory only; OnClickUse is what saves it.
void CharacterSelector::SetCharacter(int number) {
    UserSettings& p = Profile();
    (Cat() ? p.catCharacter : p.character) = number;
}

// Shows a character without choosing it. Numbers start at 1, and one outside the range is logged
// and changes nothing. `zeroBasedCharacter_` must keep the old value until the old button is
// deselected and the numbers are compared; setting it earlier would leave two buttons selected and
// never swap the runner.
void CharacterSelector::SetCurrentCharacter(int number) {
    if (number < 1 || number > AllCount()) {
        log::Error("no character " + std::to_string(number));
        return;
    }
    if (zeroBasedCharacter_ >= 0 && size_t(zeroBasedCharacter_) < buttons.size())
        buttons[size_t(zeroBasedCharacter_)]->SetSelected(false);
    if (number != CurrentCharacter())
        ReplaceCharacter(number);
    zeroBasedCharacter_ = number - 1;
    UpdateButtons(number);
}

// The runner goes and the new one stands where it stood, facing down the track.
void CharacterSelector::ReplaceCharacter(int number) {
    LevelController* l = Level();
    PlayerController* old = PlayerController::instance;
    if (!l || !old)
        return;
    // Copied before the old runner is destroyed, since the new one is placed there.
    const Vec3 at = old->transform().position();
    engine().Destroy(old->gameObject());
    PlayerController& pc = CreatePlayerCharacter(engine(), l, l->link, at, nullptr, Cat(), number);
    if (l->projection)
        pc.projection = l->projection;
    // The cameras were aimed at the old runner, so they need the new transform and spine.
    if (l->cameras)
        l->cameras->UpdateCameraTargets(pc.transform(), pc.spine, Cat());
}

void CharacterSelector::UpdateButtons(int number) {
    // Kept as a member because the unlock button reads it when pressed, by which time another
    // character may be shown.
    unlockSection_ = "character_" + std::to_string(number);
    const bool unlocked = Unlocked(number);
    if (size_t(number - 1) < buttons.size()) {
        buttons[size_t(number - 1)]->SetSelected(true);
        buttons[size_t(number - 1)]->SetLocked(!unlocked);
    }
    // At most one of the three controls is visible. With character 1 chosen, showing a locked 3
    // gives the unlock button, an unlocked 3 the pick button, and 1 itself the in-use sign.
    const bool inUse = number == Character();
    if (inUseButton)
        inUseButton->SetActive(inUse);
    if (pickButton)
        pickButton->gameObject().SetActive(!inUse && unlocked);
    if (unlockButton)
        unlockButton->gameObject().SetActive(!inUse && !unlocked);
    if (characterName)
        characterName->text = characters::Name(Cat(), number);
}

// Numbers run on from the free row into the video row, and buttons are stored in that order, so
// `buttons[n - 1]` belongs to character n.
void CharacterSelector::MakeButtons() {
    const std::vector<std::string> images = Thumbnails();
    for (int n = 1; n <= AllCount(); ++n) {
        RectTransform* container =
            n <= FreeCount() ? freeCharactersContainer : rewardedCharactersContainer;
        if (!container || !characterButtonTemplate)
            return;
        CharacterSelectButtonController& b = characterButtonTemplate(*container, n);
        if (b.image)
            b.image->sprite = images[size_t(n - 1)];
        b.SetLocked(!Unlocked(n));
        b.SetSelected(false);
        if (b.button)
            subscriptions_ += b.button->onClick.Subscribe([this, n] { SetCurrentCharacter(n); });
        buttons.push_back(&b);
    }
}

void CharacterSelector::Start() {
    // Zero stands for no choice yet. The default of 1 is set here but not saved.
    if (Character() == 0)
        SetCharacter(1);
    // A profile from a build with more characters keeps its number but is shown the first.
    zeroBasedCharacter_ = characters::Clamp(Cat(), Character()) - 1;
    MakeButtons();
    if (videos)
        subscriptions_ += videos->onSuccess.Subscribe(
            [this](AdRewardMode mode) { HandleRewardedAdControllerSuccess(mode); });
    if (pickButton)
        subscriptions_ += pickButton->onClick.Subscribe([this] { OnClickUse(); });
    if (unlockButton) {
        // Sets up the button's reward data, and its press handler takes the place of a plain click
        // subscription.
        RewardedAdsButtonController& reward = RewardedAdsButtonController::Of(*unlockButton);
        reward.mode = AdRewardMode::Skin;
        reward.location = kUnlockLocation;
        RewardedAdsButtonController* r = &reward;
        reward.onPress = [this, r] {
            r->section = unlockSection_;
            OnClickUnlock();
        };
    }
    if (closeButton)
        subscriptions_ += closeButton->onClick.Subscribe([this] { Hide(); });
    started_ = true;
    // The number equals the one just stored, so no runner is replaced here; the call only brings
    // the buttons, the name and the control up to date.
    SetCurrentCharacter(zeroBasedCharacter_ + 1);
}

void CharacterSelector::OnDestroy() {
    subscriptions_.Clear();
}

// --- showing and hiding

void CharacterSelector::Show() {
    if (shown_)
        return;
    shown_ = true;
    if (panel)
        panel->SetActive(true);
    if (LevelController* l = Level()) {
        if (l->hud.introCanvas)
            l->hud.introCanvas->SetActive(false);
    }
    if (PlayHud* hud = engine().FindComponent<PlayHud>())
        if (hud->hud)
            hud->hud->SetActive(false);
    // One above the default camera's priority lets the close-up take over; OnBeforeHide sets it
    // one below to give the view back.
    if (focussedVcam && defaultVcam)
        focussedVcam->SetPriority(defaultVcam->priority() + 1);
}

void CharacterSelector::Hide() {
    if (!shown_)
        return;
    OnBeforeHide();
    shown_ = false;
    if (panel)
        panel->SetActive(false);
}

// Undoes what Show did and puts the chosen runner back. Without a level it returns at once,
// leaving the preview and the camera as they are.
void CharacterSelector::OnBeforeHide() {
    LevelController* l = Level();
    if (!l)
        return;
    if (l->hud.introCanvas)
        l->hud.introCanvas->SetActive(true);
    if (PlayHud* hud = engine().FindComponent<PlayHud>())
        if (hud->hud)
            hud->hud->SetActive(true);
    // Previewing never changes the choice.
    if (started_ && CurrentCharacter() != Character())
        SetCurrentCharacter(characters::Clamp(Cat(), Character()));
    if (focussedVcam && defaultVcam)
        focussedVcam->SetPriority(defaultVcam->priority() - 1);
}

// --- choosing and unlocking

void CharacterSelector::OnClickUse() {
    // Read first, then stored as the choice. The last call passes the number already shown, so it
    // keeps the runner and only switches the control from pick to in use.
    const int shown = CurrentCharacter();
    SetCharacter(shown);
    Profile().Save();
    SetCurrentCharacter(shown);
}

void CharacterSelector::OnClickUnlock() {
    if (!videos) {
        log::Warning("no rewarded videos to unlock " + unlockSection_);
        return;
    }
    videos->Show(AdRewardMode::Skin, kUnlockLocation);
}

// The event is shared by all reward modes, so others are filtered out. The reward goes to the
// character shown when the success arrives, not to one remembered from the press.
void CharacterSelector::HandleRewardedAdControllerSuccess(AdRewardMode mode) {
    if (mode != AdRewardMode::Skin)
        return;
    const int shown = CurrentCharacter();
    UserSettings& p = Profile();
    std::vector<int>& owned = Cat() ? p.unlockedCatCharacters : p.unlockedCharacters;
    // Keeps the list free of duplicates if the same character is rewarded twice.
    if (std::find(owned.begin(), owned.end(), shown) == owned.end())
        owned.push_back(shown);
    // Unlocking also chooses the character. It has to follow the push above, because this call
    // saves the profile and refreshes the lock on the button.
    OnClickUse();
    if (confetti && PlayerController::instance) {
        confetti->transform().SetPosition(PlayerController::instance->transform().position() +
                                          Vec3(0, kConfettiHeight, 0));
        for (ParticleEmitter* e : confetti->GetComponentsInChildren<ParticleEmitter>(true)) {
            // Stopped before playing, so a second unlock starts the burst afresh.
            e->Stop(true);
            e->Play();
        }
    }
    if (analytics)
        analytics("successful_character_change", shown);
}

// --- the cat-mode switch

void CatModeButtonController::Start() {
    if (!catModeToggle)
        return;
    UserSettings& p = profile ? *profile : UserSettings::Instance();
    // Set without notifying and before subscribing, so showing the stored mode cannot trigger a
    // save and a restart.
    catModeToggle->SetIsOnWithoutNotify(p.CatMode());
    subscriptions_ +=
        catModeToggle->onValueChanged.Subscribe([this](bool on) { OnToggleCatMode(on); });
}

void CatModeButtonController::OnToggleCatMode(bool isOn) {
    UserSettings& p = profile ? *profile : UserSettings::Instance();
    p.SetCatMode(isOn);
    p.Save();
    // Outside the play scene the mode is only stored, with no level to rebuild.
    if (engine().activeScene() == kPlayScene)
        StartRoutine(RestartLater());
}

Routine CatModeButtonController::RestartLater() {
    co_await WaitSeconds{kRestartDelay};
    // Resolved after the wait, so it uses the level that exists when the restart is due.
    LevelNavigation* n = navigation;
    if (!n && LevelController::instance)
        n = LevelController::instance->navigation;
    if (n)
        n->RestartScene();
    else
        log::Warning("cat mode changed, but nothing can restart the level");
}

}  // namespace zv
