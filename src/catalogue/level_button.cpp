/*
 * Shows one song of the catalogue as a button with a preview control and a mode badge, and also
 * runs the simple numbered button. SetLevelInfo stores a song, and Refresh redraws the row from
 * that song and the player's profile. A tap on the preview control travels through onTap to
 * HandlePreviewTap, which drives the scene's SongPreview; the row's look then follows the notices
 * that come back, so it also goes dark when another song takes over. Tutorials and level loading
 * go through hooks in SongLoader::services, and a tap does nothing while its hook is unset.
 */
#include "catalogue/level_button.h"

#include <algorithm>
#include <cctype>

#include "catalogue/song_loader.h"
#include "core/enums.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/particles.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

namespace zv {

namespace {

// Widgets may be left unset, so null is skipped here. A component is hidden by switching off its
// whole game object.
void Show(Component* c, bool on) {
    if (c)
        c->gameObject().SetActive(on);
}
void Show(GameObject* o, bool on) {
    if (o)
        o->SetActive(on);
}

}  // namespace

// ---------------------------------------------------------------- preview button

void SongPreviewButtonController::SetPlaying(bool on) {
    playing_ = on;
    Show(pause, on);
    Show(playingBg, on);
    Show(play, !on);
    if (ps) {
        if (on)
            ps->Play();
        else
            ps->Stop();
    }
}

void SongPreviewButtonController::Update() {
    if (!playing_ || !disc)
        return;
    Vec3 e = disc->localEulerAngles();
    // Scaled by the frame time so the speed does not depend on the frame rate: a 0.02 s frame
    // turns the disc by 90 * 0.02 = 1.8 degrees.
    e.z -= kDiscDegreesPerSecond * float(engine().time().deltaTime);
    disc->SetLocalEulerAngles(e);
}

// ---------------------------------------------------------------- mode badge

void LevelModeButton::OnClick() {
    const std::optional<TutorialType> tutorial = TutorialFor(levelMode);
    if (tutorial && SongLoader::services.showTutorial)
        SongLoader::services.showTutorial(*tutorial);
}

// ---------------------------------------------------------------- song button

bool LevelButtonControllerNew::IsLevelInfoUnlocked(const LevelInfo& level,
                                                   const UserSettingsData& profile) {
    // Only rewarded songs can be locked; those need their localId in the profile's list.
    if (!level.rewarded)
        return true;
    const auto& ids = profile.unlockedSongs;
    return std::find(ids.begin(), ids.end(), level.localId) != ids.end();
}

bool LevelButtonControllerNew::IsLevelInfoUnlocked(const LevelInfo& level) {
    return IsLevelInfoUnlocked(level, UserSettings::Instance());
}

const UserSettingsData& LevelButtonControllerNew::Profile() const {
    return profile ? *profile : UserSettings::Instance();
}

void LevelButtonControllerNew::SetLevelInfo(const LevelInfo* level) {
    if (!level) {
        level_.reset();
        return;
    }
    // Kept as a copy, so the button does not depend on the caller's record staying alive.
    level_ = *level;
    Refresh();
}

void LevelButtonControllerNew::Refresh() {
    if (!level_)
        return;
    const LevelInfo& l = *level_;
    isUnlocked_ = IsLevelInfoUnlocked(l, Profile());
    Show(playButton, isUnlocked_);
    // A locked song with discordUnlock shows the Discord button alone; a locked one without it
    // shows diamonds and ads together.
    Show(spendDiamondsButton, !isUnlocked_ && !l.discordUnlock);
    Show(playWithAdsButton, !isUnlocked_ && !l.discordUnlock);
    Show(joinDiscordButton, !isUnlocked_ && l.discordUnlock);
    Show(lockedObject, !isUnlocked_);

    if (levelModeButton) {
        const bool badge = l.mode != LevelMode::Default;
        Show(levelModeButton, badge);
        // Written even while the badge is hidden, so a reused row does not keep the previous
        // song's mode.
        levelModeButton->levelMode = l.mode;
        if (badge && SongLoader::services.modeData)
            if (const LevelModeData* d = SongLoader::services.modeData(l.mode))
                if (levelModeButton->image)
                    levelModeButton->image->sprite = d->onSprite;
    }

    if (songName)
        songName->text = l.name;
    if (artistName)
        artistName->text = l.artist;
    rewardedVideo.sectionText = l.name;
    if (spendDiamondsButtonText)
        spendDiamondsButtonText->text = std::to_string(l.scaledDiamondsToUnlock);

    if (difficultyText) {
        difficultyText->text = DifficultyName(l.hardness);  // already upper case
        // Hardness 1 takes colour 0. A hardness of 0 gives -1, which becomes a huge size_t and
        // fails the bounds check, so the colour stays as it was.
        const size_t i = size_t(int(l.hardness) - 1);
        if (i < difficultyColors.size())
            difficultyText->color = difficultyColors[i];
    }
    Show(isNewObject, l.isNew);

    const auto& stars = Profile().levelStarPairs;
    const auto it = stars.find(l.localId);
    // With 2 stars, images 0 and 1 get fillSprite and image 2 gets emptySprite.
    const int s = it == stars.end() ? 0 : it->second;
    for (int i = 0; i < 3; ++i)
        if (starImages[size_t(i)])
            starImages[size_t(i)]->sprite = i < s ? fillSprite : emptySprite;

    // A row filled after a preview began has missed its notices, so it asks for the state here.
    if (SongPreview* p = SongPreview::instance)
        ShowPreviewState(p->IsCurrent(l));
}

void LevelButtonControllerNew::ShowPreviewState(bool on) {
    if (songPrevButtonController)
        songPrevButtonController->SetPlaying(on);
    Show(playingOutline, on);
}

void LevelButtonControllerNew::HandlePreviewTap() {
    SongPreview* p = SongPreview::instance;
    if (!p || !level_)
        return;
    if (!p->IsCurrent(*level_))
        p->SetSong(*level_);
    else if (p->Playing())
        p->Pause();
    else
        p->Resume();
}

// The scene sets the preview button after the component is made, so Start listens again.
void LevelButtonControllerNew::OnEnable() {
    Listen();
}

void LevelButtonControllerNew::Start() {
    Listen();
}

void LevelButtonControllerNew::Listen() {
    // Listen runs from both OnEnable and Start. The active() check keeps one tap from being
    // handled twice, and clearing the bag below does the same for the notices.
    if (songPrevButtonController && !previewTap_.active())
        previewTap_ = songPrevButtonController->onTap.Subscribe([this] { HandlePreviewTap(); });
    previewNotices_.Clear();
    SongPreview* p = SongPreview::instance;
    if (!p)
        return;
    previewNotices_ += p->onSongSet.Subscribe([this](const LevelInfo* song) {
        ShowPreviewState(level_ && song && song->localId == level_->localId);
    });
    previewNotices_ += p->onPlayingChanged.Subscribe([this](bool playing) {
        // Looked up again at the time of the notice instead of keeping the pointer from Listen.
        SongPreview* q = SongPreview::instance;
        ShowPreviewState(playing && level_ && q && q->IsCurrent(*level_));
    });
}

void LevelButtonControllerNew::OnDisable() {
    // Only the notices are dropped; the tap subscription stays and is found active at the next
    // Listen.
    previewNotices_.Clear();
}

// ---------------------------------------------------------------- numbered level button

void LevelButtonController::Start() {
    // Without the hook the current level is -1, which matches no ordinary index, so no checkmark
    // shows.
    const int current =
        SongLoader::services.currentLevelIndex ? SongLoader::services.currentLevelIndex() : -1;
    Show(checkmark, index == current);
}

void LevelButtonController::OnClick() {
    if (SongLoader::services.loadLevelIndex)
        SongLoader::services.loadLevelIndex(index);
}

}  // namespace zv
