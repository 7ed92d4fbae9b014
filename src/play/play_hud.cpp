/*
 * Builds the play scene's whole on-screen interface and then keeps its moving parts in step with
 * the song. BuildPlayHud creates the panels hidden or shown as the level needs them at its start,
 * and hands their objects to the level, the score, the game and the scene, which fill and switch
 * them later. Presses travel the other way, through handlers kept in the HUD's bindings. The pause
 * panel's visibility is itself the paused state that TogglePause, CanPause and Back go by. Start
 * and Update bring in what appears after building, such as the ad gates and the main camera.
 */
#include "play/play_hud.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "core/level_info.h"
#include "platform/camera/camera.h"
#include "platform/engine/engine.h"
#include "platform/midi/song_player.h"
#include "platform/tween/tween.h"
#include "platform/ui/back_action.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_kit.h"
#include "platform/ui/ui_tween.h"
#include "play/ad_gate.h"
#include "play/cameras.h"
#include "play/end_panel.h"
#include "play/final_stage.h"
#include "play/game_controller.h"
#include "play/hud_look.h"
#include "play/in_level_screens.h"
#include "play/instrument_selection.h"
#include "play/level_controller.h"
#include "play/level_outcome.h"
#include "play/level_stage.h"
#include "play/music_loop.h"
#include "play/outcome_screens.h"
#include "play/play_scene.h"
#include "play/reward_button.h"
#include "play/score_controller.h"
#include "track/reward_hud.h"

namespace zv {
namespace {

using namespace hud_look;

// A full-screen layer that dims the run and holds a white card; hidden.
RectTransform& Modal(RectTransform& parent, const std::string& name, Vec2 cardSize,
                     RectTransform*& card) {
    // Returns the full-screen layer and gives the card back through the reference parameter:
    // callers switch the former and put their content on the latter.
    RectTransform& root = CreateUiObject(name, &parent);
    root.Stretch();
    root.gameObject().SetActive(false);
    Fill(root, kDim, 0, true);  // takes the touches meant for the run behind it
    card = &Centered("Card", root, Vec2(0), cardSize);
    Fill(*card, kCard, 32);
    return root;
}

// A line of the title across its box's width.
RectTransform& Row(const std::string& name, RectTransform& parent, float y, float height) {
    // The anchors span the parent's full width, so a width of 0 here means exactly as wide as the
    // parent.
    return Part(parent, name, Vec2(0, 0.5f), Vec2(1, 0.5f), Vec2(0, height), Vec2(0, y));
}

// At most `width` wide, and `margin` short of its parent's sides.
void Narrowed(RectTransform& rt, float width, float margin) {
    SizeLimit& limit = rt.gameObject().AddComponent<SizeLimit>();
    limit.maxSize = Vec2(width, 0);
    limit.margin = Vec2(margin, 0);
}

// Home from a preview is the editor it came from.
void LeaveLevel(LevelController& level) {
    if (level.mode() == LevelControllerMode::Preview)
        level.GoBackToEditorScreen(false);
    else
        level.GoToDashboardScreen();
}

void Show(GameObject* o, bool on) {
    if (o)
        o->SetActive(on);
}

// What ends a panel's first screen: that screen goes and the result the level ends on comes.
template <class Panel>
std::function<void()> LeadOn(GameObject* from, Panel* panel) {
    // The panel is asked for its result when the event fires, not when the handler is made. This
    // matters because the end screen is assigned to both panels after these handlers are
    // subscribed.
    return [from, panel] {
        Show(from, false);
        Show(panel->MainScreen(), true);
    };
}

// A popup template: a label with its own opacity, made under a pool's parking object.
Prefab PopupText(const std::string& text, float size, Color color, Vec2 box) {
    // Everything is captured by value, since the template is called long after the arguments of
    // this function are gone.
    return [=](Engine&, Transform* parent) -> GameObject& {
        RectTransform& r = CreateUiObject("Popup", nullptr);
        // Created without a parent and then attached with the world position not kept, so the
        // label takes its place from the parent's layout.
        r.transform().SetParent(parent, false);
        r.sizeDelta = box;
        r.gameObject().AddComponent<CanvasGroup>();
        Outlined(Label(r, text, size, color, true));
        return r.gameObject();
    };
}

// Builds the result card shared by both outcomes. Slot 0 is the lost level and slot 1 the won one;
// the slot selects where the buttons go in the HUD's arrays, and slot 0 also gets the skip button.
ScoreScreenController& ResultScreen(RectTransform& parent, const std::string& name,
                                    const std::string& heading, PlayHud& hud, int slot) {
    RectTransform& root = CreateUiObject(name, &parent);
    root.Stretch();
    // Hidden until its panel's controller chooses it, or LeadOn shows it after the offer screen.
    root.gameObject().SetActive(false);
    RectTransform& card = Centered("Card", root, Vec2(0), Vec2(580, 560));
    Fill(card, kCard, 32);
    Label(Centered("Heading", card, Vec2(0, 238), Vec2(500, 36)), heading, 22, kMuted, true);
    // This and the other empty texts are only placed here; the score screen's controller holds the
    // pointers through which they get filled.
    Text& song = Label(Centered("Song", card, Vec2(0, 196), Vec2(520, 48)), "", 34, kInk, true);

    auto& screen = root.gameObject().AddComponent<ScoreScreenController>();
    screen.songNameText = &song;
    // The middle star is larger and sits 16 units higher, which gives the row its arch. The stars
    // are pushed from left to right, so the list's order is the order on screen.
    const float starX[3] = {-112, 0, 112}, starY[3] = {108, 124, 108}, starSize[3] = {84, 104, 84};
    for (int i = 0; i < 3; ++i) {
        Image& star = Icon(card, "Star " + std::to_string(i + 1), "star-o",
                           Vec2(starX[i], starY[i]), starSize[i], kGold);
        screen.starImages.push_back(&star);
    }
    Label(Centered("Score Label", card, Vec2(0, 34), Vec2(300, 28)), "SCORE", 20, kMuted, true);
    screen.scoreText =
        &Label(Centered("Score", card, Vec2(0, -12), Vec2(400, 70)), "0", 64, kInk, true);
    RectTransform& gems = Centered("Diamonds", card, Vec2(0, -74), Vec2(220, 44));
    Icon(gems, "Icon", "diamond", Vec2(-50, 0), 34, kAccent);
    screen.diamondsText = &Label(Box("Count", gems, Vec2(0, 0.5f), Vec2(92, 0), Vec2(140, 44)),
                                 "+0", 32, kAccent, true, TextAnchor::MiddleLeft);

    screen.nextLevelText =
        &Label(Centered("Up Next", card, Vec2(0, -128), Vec2(520, 30)), "", 20, kMuted, false);
    hud.restart[slot] =
        &PillButton(card, "Restart", "\uf01e  RETRY", Vec2(-128, -204), Vec2(224, 72), kSoft, kInk);
    hud.next[slot] = &PillButton(card, "Next Level", "NEXT  \uf051", Vec2(128, -204), Vec2(224, 72),
                                 kPrimary, kCard);
    screen.nextLevelGO = &hud.next[slot]->gameObject();
    hud.resultHome[slot] =
        &IconButton(card, "Home", "home", Vec2(0, 1), Vec2(24, -24), 52, kSoft, kInk);
    if (slot == 0) {
        // A lost level can be skipped for a rewarded video: the next song opens, unlocked.
        RectTransform& skip =
            Box("Skip", card, Vec2(1, 1), Vec2(-24, -24), Vec2(150, 52), Vec2(1, 1));
        Fill(skip, kGold, 26, true);
        RectTransform& label = CreateUiObject("Label", &skip);
        label.Stretch();
        Label(label, "\uf03d  SKIP", 22, kInk, true);
        RewardedAdsButtonController& reward =
            RewardedAdsButtonController::Of(skip.gameObject().AddComponent<Button>());
        // The button grants a skip rather than a revive or a multiplier; the mode tells the reward
        // apart.
        reward.mode = AdRewardMode::Skip;
        reward.location = PlayHud::kSkipPlacement;
        PlayHud* owner = &hud;
        // The way to the ad gate is walked anew at each call, because the shell may join the scene
        // after the HUD is built. Until then the gate is null.
        reward.gate = [owner]() -> AdGate* {
            return owner->scene && owner->scene->game ? owner->scene->game->ads : nullptr;
        };
        // Kept for later: Start makes it follow the gate, and the end panel's skip button copies
        // its gate.
        hud.skip = &reward;
    }
    return screen;
}

}  // namespace

// --- behaviour

void BonusBanner::Show() {
    // The previous run and its scale tween are ended first, so a banner shown again starts from
    // the beginning instead of being hidden by the old routine's last step.
    StopAllRoutines();
    tween::KillTarget(&transform());
    gameObject().SetActive(true);
    StartRoutine(Run());
}

Routine BonusBanner::Run() {
    if (group)
        group->alpha = 1;
    // Starts at a fifth of the size and grows to full size, overshooting a little as the easing
    // does.
    transform().localScale = Vec3(0.2f);
    tween::Scale(transform(), 1.f, kPopSeconds).SetEase(Ease::OutBack).SetLink(gameObject());
    // The tween runs alongside the routine, so the wait has to cover both the pop and the time the
    // banner stands still.
    co_await WaitSeconds{kPopSeconds + kHoldSeconds};
    if (group)
        tween::Fade(*group, 0.f, kFadeSeconds).SetLink(gameObject());
    // Waits out the fade before hiding; switching the object off at once would cut it short.
    co_await WaitSeconds{kFadeSeconds};
    gameObject().SetActive(false);
}

void PlayHud::StartPlay() {
    // The pointer and the keyboard can both ask for a start. The flag lets one through and is
    // cleared in Update once the intro has gone.
    if (playRequested_ || !scene || !scene->level || GameController::gameEnded)
        return;
    // After a start the intro is hidden, and a late press must not start the level again.
    if (intro && !intro->activeInHierarchy())
        return;
    playRequested_ = true;
    scene->level->Play();
}

void PlayHud::Back() {
    if (intro && intro->activeInHierarchy()) {
        // Also where the home button is hidden (a first play): back always leaves.
        if (scene && scene->level)
            LeaveLevel(*scene->level);
        return;
    }
    // Outside the intro, back acts like the pause button: it pauses a running song, and with the
    // pause panel open it resumes.
    TogglePause();
}

bool PlayHud::CanPause() const {
    if (!scene || !GameController::gameStarted || GameController::gameEnded)
        return false;
    const midi::SongPlayer& p = scene->songPlayer;
    // With the pause panel up the answer is no, even for the moment in which the song already runs
    // again but the panel has not closed.
    return p.IsPlaying() && !p.IsPaused() && !(countdownPanel && countdownPanel->activeSelf());
}

void PlayHud::TogglePause() {
    // An open panel means paused, so the same call resumes. The resume button and the back action
    // both rely on this.
    if (countdownPanel && countdownPanel->activeSelf()) {
        BeginResume();
        return;
    }
    if (CanPause())
        scene->level->Pause();
}

void PlayHud::BeginResume() {
    // A second press during the delay would push the resume time back, so it is ignored.
    if (resuming_ || !scene || !scene->level)
        return;
    resuming_ = true;
    // Real time, so the countdown goes on whatever the time scale is while paused.
    resumeAt_ = engine().time().unscaledTime + kResumeSeconds;
    scene->level->ResumeDelayed();
    // Both buttons go while the player waits, so the delay can be neither restarted nor left
    // halfway. Update brings them back for the next pause.
    Show(resume ? &resume->gameObject() : nullptr, false);
    Show(pauseHome ? &pauseHome->gameObject() : nullptr, false);
}

void PlayHud::Start() {
    // The shell joins the scene after it was built: its ad gate reaches the screens here.
    if (!scene || !scene->game)
        return;
    // Only a missing gate is filled in; one set beforehand is kept.
    if (countdown && !countdown->ads)
        countdown->ads = scene->game->ads;
    if (multiplier && !multiplier->ads)
        multiplier->ads = scene->game->ads;
    // The skip buttons read the gate through the shell, so following it makes sense only now that
    // the shell is there. The multiplier's and the revive's buttons are not in this list.
    for (RewardedAdsButtonController* reward : {skip, endSkip})
        if (reward)
            reward->Follow();
}

void PlayHud::ArrangeTopRow(float width) {
    // Noted before the early return, so with boxes missing Update does not come back every frame
    // for the same width.
    arrangedWidth_ = width;
    if (!diamondBox || !pauseBox || !progressBox || !scoreBox)
        return;
    // The bar stays centred: its room is the narrower side between the corners' boxes.
    const float centre = width / 2;
    // Where the free space begins and ends: beyond the corner box on either side, plus the screen
    // edge and a gap.
    const float left = kEdge + diamondBox->sizeDelta.x + kGap;
    const float right = width - kEdge - pauseBox->sizeDelta.x - kGap;
    // The bar is centred, so the tighter side sets the room and is doubled. The diamond box is
    // built 168 wide and the pause button 60, so here the left side is the tighter one. The star
    // reach leaves space for markers sticking out past the bar's ends.
    const float inRow = 2 * (std::min(centre - left, right - centre) - kStarReach);
    float top = -kEdge - 6;
    float barWidth = std::min(kBarWidth, inRow);
    // The score carries no star markers, so it may use the full room between the corners.
    float scoreWidth = std::min(kScoreWidth, 2 * std::min(centre - left, right - centre));
    // Too narrow to share the row: the bar drops below the taller of the two corner boxes, where
    // the screen's full width less the edges is free for it and for the score.
    if (barWidth < kMinBarWidth) {
        top = -kEdge - std::max(diamondBox->sizeDelta.y, pauseBox->sizeDelta.y) - kGap;
        barWidth = std::min(kBarWidth, width - 2 * (kEdge + kStarReach));
        scoreWidth = std::min(kScoreWidth, width - 2 * kEdge);
    }
    progressBox->anchoredPosition = Vec2(0, top);
    // On a very small canvas the subtraction can go below zero, and a negative size must not reach
    // the layout.
    progressBox->sizeDelta.x = std::max(barWidth, 0.f);
    // The score hangs below the bar's lower edge with 8 units between, so it moves down with the
    // bar when that changes rows.
    scoreBox->anchoredPosition = Vec2(0, top - progressBox->sizeDelta.y - 8);
    scoreBox->sizeDelta.x = std::max(scoreWidth, 0.f);
}

void PlayHud::Update() {
    // Compared every frame because a window can be resized at any moment; the layout work is done
    // only when the width differs from the one last arranged.
    if (canvas && canvas->canvasSize().x != arrangedWidth_)
        ArrangeTopRow(canvas->canvasSize().x);
    if (!scene || !scene->level)
        return;
    LevelController& level = *scene->level;
    const Input& in = engine().input();
    const bool introShown = intro && intro->activeInHierarchy();
    if (!introShown)
        playRequested_ = false;  // a revive shows the intro again for the next start
    const bool tutorialShown = tutorial && tutorial->gameObject().activeInHierarchy();
    // While the tutorial covers the intro, the keys must not start the level behind it.
    if (introShown && !tutorialShown && (in.GetKeyDown(Key::Space) || in.GetKeyDown(Key::Enter)))
        StartPlay();

    if (resuming_) {
        const double left = resumeAt_ - engine().time().unscaledTime;
        // The delay also counts as over when the game has ended or is no longer started; otherwise
        // the panel would wait for a song that will not go on.
        const bool running = !scene->songPlayer.IsPaused() || !GameController::gameStarted ||
                             GameController::gameEnded;
        // Rounded up, so 2.3 seconds left reads 3, and held at 0 once the time has passed.
        if (resumeText)
            resumeText->text =
                "Get ready\u2026 " + std::to_string(int(std::ceil(std::max(left, 0.0))));
        // Closes as soon as the song really runs. If it does not, the panel still closes a quarter
        // of a second after the planned moment, so the player is not stuck without buttons.
        if (running || left < -0.25) {
            resuming_ = false;
            Show(countdownPanel, false);
            if (resumeText)
                resumeText->text = "";
            Show(resume ? &resume->gameObject() : nullptr, true);
            Show(pauseHome ? &pauseHome->gameObject() : nullptr, true);
        }
    }

    // The level shows or hides the artist line by itself; the band behind it follows, so that no
    // empty band stays on screen.
    if (artistBand && level.hud.artistName)
        artistBand->SetActive(level.hud.artistName->gameObject().activeSelf());
    if (progress && level.song.loaded()) {
        const int64_t last = level.song.song().TickLast;
        // A song without length would divide by zero, and a stopped one leaves the bar where it
        // was. The value is set without notifying, since no user moved the slider.
        if (last > 0 && scene->songPlayer.IsPlaying())
            progress->SetValueWithoutNotify(
                std::clamp(float(scene->songPlayer.CurrentTickExact() / double(last)), 0.f, 1.f));
    }
    if (needle && multiplier && multiplier->maxAngle > 0) {
        // Euler angles may come as 0 to 360, so those above 180 are brought to the negative side:
        // 350 becomes -10. With a maximum of 24 and a span of 220 the needle then stands about 92
        // units left of the middle.
        float a = needle->transform().localEulerAngles().z;
        if (a > 180)
            a -= 360;
        needle->anchoredPosition.x = std::clamp(a / multiplier->maxAngle, -1.f, 1.f) * needleSpan;
    }
    // The main camera may not exist yet when the HUD is built, so it is picked up here once and
    // then kept.
    if (LevelStage* stage = level.stage.get(); stage && !stage->rewardHud.camera)
        stage->rewardHud.camera = Camera::main();
}

// --- the builder

PlayHud& BuildPlayHud(Engine& engine, PlayScene& scene) {
    // Buttons and touch areas get their input through the event system, so it has to exist before
    // the first control is of use.
    EnsureEventSystem();
    // The level, the game and the score must exist before this call, as they are used without a
    // check. The outcome, the cameras and the stage are optional and tested where needed.
    LevelController& level = *scene.level;
    GameController& game = *scene.game;
    ScoreController& score = *scene.score;

    Canvas& canvas = CreateCanvas("Play Canvas", 5);
    if (auto* scaler = canvas.gameObject().GetComponent<CanvasScaler>()) {
        scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
        // The shorter side is 720 units: a window held upright gets a tall canvas rather
        // than a narrow one.
        scaler->screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
        // With a square reference, expanding scales by the shorter side: a 1080 by 1920 window is
        // scaled by 1.5 and gets a canvas of 720 by 1280 units.
        scaler->referenceResolution = {720, 720};
    }
    RectTransform& root = RectTransform::Of(canvas.gameObject());
    PlayHud& hud = canvas.gameObject().AddComponent<PlayHud>();
    // Set at once, because the handlers and Update go through these two pointers to reach
    // everything else.
    hud.scene = &scene;
    hud.canvas = &canvas;
    // Below every panel of this canvas, which take the key first while shown.
    BackAction::Runs(canvas.gameObject(), [&hud] { hud.Back(); });

    // --- the intro: the whole screen is the start control, the buttons sit above it
    RectTransform& intro = CreateUiObject("Intro", &root);
    // Objects created later under the same parent are drawn on top, so the order in which the
    // panels are built below is also their stacking order.
    intro.Stretch();
    hud.intro = &intro.gameObject();
    level.hud.introCanvas = hud.intro;
    RectTransform& startArea = CreateUiObject("Start", &intro);
    startArea.Stretch();
    // Fully transparent but still a target for touches, which makes the whole screen the start
    // control.
    Fill(startArea, Color(0, 0, 0, 0), 0, true);
    hud.start = &startArea.gameObject().AddComponent<StartButtonController>();
    // Reacts to the press and not to the release, so the run starts with the touch itself.
    hud.bindings_ += hud.start->onPointerDown.Subscribe([&hud] { hud.StartPlay(); });

    // The title's lines take the width between the button columns (at most 1000); a long
    // one shrinks, then ends in an ellipsis.
    RectTransform& title = Box("Title", intro, Vec2(0.5f, 0.8f), Vec2(0), Vec2(1000, 180));
    level.hud.songCanvas = &title.gameObject();  // slides to its place as the level starts
    // The margin is what a button column takes: the screen edge, the 60 units of a button and a
    // gap.
    Narrowed(title, 1000, PlayHud::kEdge + 60 + PlayHud::kGap);
    Text& songName = Label(Row("Song Name", title, 34, 76), "", 60, kCard, true);
    level.hud.songName = &Outlined(songName);
    // A soft band keeps the light texts readable on a bright sky; the artist line keeps
    // inside it.
    RectTransform& band = Centered("Band", title, Vec2(0, -36), Vec2(640, 64));
    Narrowed(band, 640, 0);
    Fill(band, kGlass, 32);
    hud.artistBand = &band.gameObject();
    // The box spans the band less 48 units in width and 8 in height, so the text keeps off its
    // rounded ends.
    level.hud.artistName =
        &Label(Part(band, "Artist", Vec2(0), Vec2(1), Vec2(-48, -8)), "", 24, kCard, false);
    RectTransform& code = Centered("Code", title, Vec2(0, -88), Vec2(600, 30));
    Narrowed(code, 600, 0);
    level.hud.songCode = &Label(code, "", 20, kCard, false);
    for (Text* line : {level.hud.songName, level.hud.artistName, level.hud.songCode})
        line->overflow = Text::Overflow::Fit;

    // Clear of the banner at the foot of the screen, the hint under it too.
    RectTransform& prompt = Box("Tap To Play", intro, Vec2(0.5f, 0.2f), Vec2(0), Vec2(340, 84));
    Fill(prompt, kPrimary, 42);
    Label(Centered("Label", prompt, Vec2(0), Vec2(340, 84)), "\uf04b  TAP TO PLAY", 32, kCard,
          true);
    // Swells and shrinks without end; the link ties the tween to the prompt, so it does not
    // outlive the object it scales.
    tween::Scale(prompt.transform(), 1.06f, 0.7)
        .SetEase(Ease::InOutQuad)
        .SetLoops(-1, LoopType::Yoyo)
        .SetLink(prompt.gameObject());
    Label(Box("Hint", intro, Vec2(0.5f, 0.2f), Vec2(0, -64), Vec2(600, 30)), "or press Space", 20,
          Color(kInk.r, kInk.g, kInk.b, 0.6f), false);

    hud.home = &IconButton(intro, "Home Button", "home", Vec2(0, 1), Vec2(28, -28), 60,
                           Color(1, 1, 1, 0.92f), kPrimary);
    // The level gets the object besides the HUD's own pointer, because it is the level that
    // decides whether the button shows. The buttons below are shared in the same way.
    level.hud.homeButton = &hud.home->gameObject();
    hud.skins = &IconButton(intro, "Skins Button", "user", Vec2(1, 1), Vec2(-28, -28), 60,
                            Color(1, 1, 1, 0.92f), kPrimary);
    level.hud.skinsButton = &hud.skins->gameObject();
    hud.themes = &IconButton(intro, "Themes Button", "paw", Vec2(1, 1), Vec2(-28, -104), 60,
                             Color(1, 1, 1, 0.92f), kPrimary);
    level.hud.themesButton = &hud.themes->gameObject();
    hud.editor = &IconButton(intro, "Editor Button", "pencil", Vec2(1, 1), Vec2(-28, -180), 60,
                             Color(1, 1, 1, 0.92f), kPrimary);
    level.hud.editorButton = &hud.editor->gameObject();
    hud.modeToggle = &IconButton(intro, "Mode Toggle", "bolt", Vec2(0, 1), Vec2(28, -104), 60,
                                 Color(1, 1, 1, 0.92f), kPrimary);
    level.hud.modeToggle = &hud.modeToggle->gameObject();
    // The toggle wears the level's mode badge (the level sets its sprite).
    if (Transform* icon = hud.modeToggle->transform().Find("Icon"))
        level.hud.modeToggleIcon = icon->gameObject().GetComponent<Image>();
    RectTransform& tip =
        Box("Mode Tooltip", intro, Vec2(0, 1), Vec2(100, -112), Vec2(300, 44), Vec2(0, 1));
    Fill(tip, kCard, 14);
    Label(Centered("Text", tip, Vec2(0), Vec2(290, 44)), "Tap to play the classic way", 18, kInk,
          false);
    // Hidden here; the level has the pointer and shows the tip when it is wanted.
    tip.gameObject().SetActive(false);
    level.hud.modeToggleTooltip = &tip.gameObject();
    hud.settings = &IconButton(intro, "Settings Button", "cog", Vec2(0, 1), Vec2(28, -180), 60,
                               Color(1, 1, 1, 0.92f), kPrimary);
    // The editor's preview publishes from here; its success panel shows the level's code.
    hud.publish = &PillButton(intro, "Publish Button", "\uf0ee  PUBLISH", Vec2(0), Vec2(220, 64),
                              kPrimary, kCard, 24);
    RectTransform& publishRt = RectTransform::Of(hud.publish->gameObject());
    // The pill is built around the middle of its parent. Moving both anchors to 30 percent of the
    // height lifts it clear of the prompt, which sits at 20 percent, on a canvas of whatever
    // height.
    publishRt.anchorMin = publishRt.anchorMax = Vec2(0.5f, 0.3f);
    hud.publish->gameObject().SetActive(false);
    // Hidden by default and listed among the editor's controls, so an ordinary play shows no trace
    // of it.
    level.hud.editorHuds.push_back(&hud.publish->gameObject());
    PlayScene* publisher = &scene;
    // The scene is held by pointer in the handler, so it has to live as long as the HUD's bindings
    // do.
    hud.bindings_ += hud.publish->onClick.Subscribe([publisher] { publisher->PublishWrap(); });
    RectTransform* publishedCard = nullptr;
    RectTransform& published = Modal(root, "Publish Success", Vec2(520, 300), publishedCard);
    Label(Centered("Title", *publishedCard, Vec2(0, 90), Vec2(480, 50)), "LEVEL PUBLISHED", 32,
          kInk, true);
    Label(Centered("Hint", *publishedCard, Vec2(0, 44), Vec2(480, 30)),
          "Other players open it with this code", 18, kMuted, false);
    // The code is empty until publishing writes it; the scene holds both this text and the panel
    // to show.
    scene.publishedLevelIdText = &Label(
        Centered("Code", *publishedCard, Vec2(0, -10), Vec2(480, 60)), "", 44, kPrimary, true);
    hud.publishShare = &PillButton(*publishedCard, "Share", "\uf1e0  SHARE CODE", Vec2(-100, -96),
                                   Vec2(220, 60), kSoft, kInk);
    hud.publishClose =
        &PillButton(*publishedCard, "Close", "OK", Vec2(120, -96), Vec2(160, 60), kPrimary, kCard);
    LevelController* sharer = &level;
    hud.bindings_ += hud.publishShare->onClick.Subscribe([sharer] { sharer->Share(); });
    scene.publishSuccess = &published.gameObject();
    // The panel's address is taken so that the handler can hide it after the local references here
    // have gone.
    GameObject* publishedPanel = &published.gameObject();
    hud.bindings_ +=
        hud.publishClose->onClick.Subscribe([publishedPanel] { Show(publishedPanel, false); });
    // The player's totals between the two button columns.
    RectTransform& totals = Box("Totals", intro, Vec2(0.5f, 1), Vec2(0, -28), Vec2(220, 56));
    Fill(totals, kGlass, 28);
    Icon(totals, "Star", "star", Vec2(-84, 0), 28, kGold);
    Icon(totals, "Diamond", "diamond", Vec2(2, 0), 28, kGem);
    totals.gameObject().SetActive(false);  // the counters read their texts when shown
    auto& counters = totals.gameObject().AddComponent<CollectibleUiController>();
    counters.starsText =
        &Label(Box("Stars", totals, Vec2(0, 0.5f), Vec2(44, 0), Vec2(60, 56), Vec2(0, 0.5f)), "0",
               26, kCard, true, TextAnchor::MiddleLeft);
    counters.diamondsText =
        &Label(Box("Diamonds", totals, Vec2(0, 0.5f), Vec2(130, 0), Vec2(84, 56), Vec2(0, 0.5f)),
               "0", 26, kCard, true, TextAnchor::MiddleLeft);
    // Shown only now that both texts are set, because the counters fill them as they become
    // active.
    totals.gameObject().SetActive(true);
    hud.totals = &counters;
    level.hud.collectablesPanel = &totals.gameObject();

    hud.backToEditor = &IconButton(intro, "Back To Editor", "arrow-left", Vec2(0, 1),
                                   Vec2(28, -256), 60, Color(1, 1, 1, 0.92f), kPrimary);
    hud.backToEditor->gameObject().SetActive(false);
    // Joins the publish button in the editor's list, so both appear together when the level comes
    // from the editor.
    level.hud.editorHuds.push_back(&hud.backToEditor->gameObject());
    // One raw pointer serves the handlers below; like the scene, the level must outlive the
    // bindings that hold it.
    LevelController* lc = &level;
    hud.bindings_ += hud.home->onClick.Subscribe([lc] { LeaveLevel(*lc); });
    hud.bindings_ += hud.editor->onClick.Subscribe([lc] { lc->OpenEditor(); });
    hud.bindings_ += hud.backToEditor->onClick.Subscribe([lc] { lc->GoBackToEditorScreen(false); });
    PlayScene* ps = &scene;
    // Opening the settings is left to a static hook. When nobody has set it, the button does
    // nothing.
    hud.bindings_ += hud.settings->onClick.Subscribe([ps] {
        if (PlayHud::openSettings)
            PlayHud::openSettings(*ps);
    });
    hud.bindings_ += hud.modeToggle->onClick.Subscribe([lc] { lc->OnToggleMode(); });

    // --- the run's HUD
    RectTransform& run = CreateUiObject("HUD", &root);
    run.Stretch();
    hud.hud = &run.gameObject();
    // The outcome gets the whole HUD as one object, so that it can switch the run's display with a
    // single call.
    if (scene.outcome)
        scene.outcome->hud = hud.hud;

    // Placed for the window's width by ArrangeTopRow.
    RectTransform& bar =
        Box("Progress", run, Vec2(0.5f, 1), Vec2(0, -34), Vec2(PlayHud::kBarWidth, 14));
    hud.progressBox = &bar;
    Fill(bar, Color(1, 1, 1, 0.4f), 7);
    RectTransform& barFill = CreateUiObject("Fill", &bar);
    barFill.Stretch();
    Fill(barFill, kCard, 7);
    hud.progress = &bar.gameObject().AddComponent<Slider>();
    // The fill shows the value, while the slider takes no input and has no pressed look: it serves
    // purely as a display, moved by Update.
    hud.progress->fillRect = &barFill;
    hud.progress->transition = Selectable::Transition::None;
    hud.progress->SetInteractable(false);
    hud.progress->SetValueWithoutNotify(0);
    level.hud.progressSlider = &bar.gameObject();

    RectTransform& scoreBox =
        Box("Score", run, Vec2(0.5f, 1), Vec2(0, -56), Vec2(PlayHud::kScoreWidth, 80));
    hud.scoreBox = &scoreBox;
    hud.score = &Outlined(Label(scoreBox, "0", 64, kCard, true));
    // Long scores shrink to the box, whose width ArrangeTopRow may reduce.
    hud.score->overflow = Text::Overflow::Fit;
    level.hud.scoreText = &scoreBox.gameObject();

    RectTransform& gems =
        Box("Diamond Count", run, Vec2(0, 1), Vec2(28, -28), Vec2(168, 56), Vec2(0, 1));
    Fill(gems, kGlass, 28);
    Image& gemIcon = Icon(gems, "Icon", "diamond", Vec2(-50, 0), 30, kGem);
    hud.diamonds =
        &Label(Box("Count", gems, Vec2(0, 0.5f), Vec2(64, 0), Vec2(96, 56), Vec2(0, 0.5f)), "0", 30,
               kCard, true, TextAnchor::MiddleLeft);
    level.hud.diamondCountPanel = &gems.gameObject();
    // ArrangeTopRow measures this box and the pause button to learn how much room lies between
    // them.
    hud.diamondBox = &gems;

    hud.pause = &IconButton(run, "Pause Button", "pause", Vec2(1, 1), Vec2(-28, -28), 60,
                            Color(1, 1, 1, 0.92f), kPrimary);
    level.hud.pauseButton = &hud.pause->gameObject();
    hud.pauseBox = &RectTransform::Of(hud.pause->gameObject());
    hud.bindings_ += hud.pause->onClick.Subscribe([&hud] { hud.TogglePause(); });

    // The final stage's banner, on the near road below the runner: the gates ahead stay in
    // sight.
    {
        RectTransform& banner =
            Box("Bonus Banner", run, Vec2(0.5f, 0), Vec2(0, 40), Vec2(520, 110), Vec2(0.5f, 0));
        Fill(banner, Color(0.12f, 0.08f, 0.3f, 0.72f), 30);
        Label(Centered("Title", banner, Vec2(0, 16), Vec2(500, 56)), "BONUS STAGE", 46, kGold,
              true);
        Label(Centered("Detail", banner, Vec2(0, -30), Vec2(500, 30)),
              "Clear the gaps to multiply your diamonds", 20, kCard, false);
        auto& b = banner.gameObject().AddComponent<BonusBanner>();
        // The group carries the banner's opacity, which Run resets to 1 before each showing and
        // fades at the end.
        b.group = &banner.gameObject().AddComponent<CanvasGroup>();
        banner.gameObject().SetActive(false);
        hud.bonusBanner = &b;
        // The scene calls this without knowing the banner's type. The component is held by
        // reference, so the hook is valid as long as the canvas lives.
        scene.showBonusBanner = [&b] { b.Show(); };
    }

    // An empty box: the score's popups are made from templates and placed inside it, as in the
    // combo box below it.
    RectTransform& feedback = Box("Feedback", run, Vec2(0.5f), Vec2(0, 190), Vec2(320, 64));
    level.hud.feedbackContainer = &feedback.gameObject();
    RectTransform& combo = Box("Perfect Combo", run, Vec2(0.5f), Vec2(0, 136), Vec2(220, 50));
    level.hud.perfectComboContainer = &combo.gameObject();

    // Shown by Play; hidden until then.
    for (GameObject* o :
         {level.hud.progressSlider, level.hud.scoreText, level.hud.diamondCountPanel,
          level.hud.pauseButton, level.hud.feedbackContainer, level.hud.perfectComboContainer})
        o->SetActive(false);

    // From here the score writes straight into the HUD's texts. The containers and templates
    // belong together: each popup's box has the size of the container it appears in.
    score.scoreText = hud.score;
    score.diamondText = hud.diamonds;
    score.diamondImage = &gemIcon;
    score.feedbackContainer = &feedback.transform();
    score.perfectComboContainer = &combo.transform();
    score.perfectFeedbackTemplate = PopupText("PERFECT!", 44, kGold, Vec2(320, 64));
    score.goodFeedbackTemplate = PopupText("GOOD", 38, kGem, Vec2(320, 64));
    // The text is left empty because a combo's label changes with its count, unlike the fixed
    // words above.
    score.perfectComboTemplate = PopupText("", 34, kPrimary, Vec2(220, 50));
    score.filledStarSprite = "star";

    if (LevelStage* stage = level.stage.get()) {
        RewardHud& rewards = stage->rewardHud;
        // The reward display puts its star markers on this bar, which is why ArrangeTopRow keeps
        // space beyond the bar's ends.
        rewards.progressSlider = &bar;
        rewards.diamondImage = &gemIcon;
        rewards.starMarker = [](Engine&, Transform* parent) -> GameObject& {
            RectTransform& r = CreateUiObject("Star Marker", nullptr);
            r.transform().SetParent(parent, false);
            r.sizeDelta = Vec2(36);
            Image& i = r.gameObject().AddComponent<Image>();
            i.sprite = "star-o";
            i.color = kGold;
            // A marker must not take touches; it is decoration lying over the bar.
            i.raycastTarget = false;
            return r.gameObject();
        };
    }

    // The floating "+n" rides above the character in the scene.
    {
        GameObject& o =
            engine.CreateObject("Diamond Change Canvas", &scene.gameObject().transform());
        RectTransform& r = RectTransform::Of(o);
        r.sizeDelta = Vec2(200, 60);
        o.AddComponent<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
        // A world-space canvas measures in scene units, so the scale turns its 200 by 60 into a
        // label about 4 by 1.2 units in size.
        o.transform().localScale = Vec3(0.02f);
        auto& change = o.AddComponent<DiamondCountChangeCanvas>();
        change.changeTextTemplate = PopupText("", 40, kCard, Vec2(200, 60));
        score.diamondCountChangeCanvas = &change;
        // The cameras get the canvas's transform as well; without cameras the label still works
        // for the score.
        if (scene.cameras)
            scene.cameras->diamondChangeCanvas = &o.transform();
    }

    // --- pause
    RectTransform* card = nullptr;
    RectTransform& paused = Modal(root, "Pause Panel", Vec2(440, 320), card);
    hud.countdownPanel = &paused.gameObject();
    // The level and the HUD share this one object. Whoever shows it puts the HUD in its paused
    // state, since TogglePause looks at nothing else before resuming.
    level.hud.countdownPanel = hud.countdownPanel;
    Label(Centered("Title", *card, Vec2(0, 96), Vec2(400, 56)), "PAUSED", 40, kInk, true);
    hud.resumeText =
        &Label(Centered("Get Ready", *card, Vec2(0, 30), Vec2(400, 36)), "", 24, kMuted, false);
    hud.resume = &PillButton(*card, "Resume", "\uf04b  RESUME", Vec2(0, -34), Vec2(260, 72),
                             kPrimary, kCard);
    hud.pauseHome =
        &PillButton(*card, "Home", "\uf015  HOME", Vec2(0, -114), Vec2(200, 56), kSoft, kInk, 22);
    // The button can be pressed only while the panel is open, so toggling from here leads to
    // BeginResume.
    hud.bindings_ += hud.resume->onClick.Subscribe([&hud] { hud.TogglePause(); });
    hud.bindings_ += hud.pauseHome->onClick.Subscribe([lc] { LeaveLevel(*lc); });
    // While the panel is up, the back key presses resume instead of reaching the canvas's own
    // action.
    BackAction::Presses(paused.gameObject(), *hud.resume);

    // --- the lose panel: the revive countdown, then the result
    RectTransform& losePanel = CreateUiObject("Lose Panel", &root);
    losePanel.Stretch();
    losePanel.gameObject().SetActive(false);
    Fill(losePanel, kDim, 0, true);
    // Slot 0 also creates the skip button, whose gate the end panel copies further down, so this
    // has to come first.
    ScoreScreenController& loseResult = ResultScreen(losePanel, "Result", "TRY AGAIN", hud, 0);
    RectTransform& countdownRoot = CreateUiObject("Revive Countdown", &losePanel);
    countdownRoot.Stretch();
    // Hidden before its controller is added: enabling starts the countdown, which needs the
    // images, texts and buttons assigned below.
    countdownRoot.gameObject().SetActive(false);
    RectTransform& reviveCard = Centered("Card", countdownRoot, Vec2(0), Vec2(480, 470));
    Fill(reviveCard, kCard, 32);
    Label(Centered("Title", reviveCard, Vec2(0, 186), Vec2(440, 50)), "CONTINUE?", 38, kInk, true);
    RectTransform& dial = Centered("Dial", reviveCard, Vec2(0, 64), Vec2(150));
    Image& dialFace = Fill(dial, kSoft);
    dialFace.sprite = "circle";
    // A placeholder; the countdown writes the real number in its first step.
    Text& number = Label(Centered("Number", dial, Vec2(0), Vec2(140)), "5", 72, kInk, true);
    // The time left drains from a bar under the number.
    RectTransform& timeBar = Centered("Time Left", reviveCard, Vec2(0, -36), Vec2(300, 14));
    Fill(timeBar, kSoft, 7);
    RectTransform& timeFill = CreateUiObject("Fill", &timeBar);
    timeFill.Stretch();
    Image& ring = Fill(timeFill, kPrimary, 7);
    // A filled image shows the share given by its fill amount, which the countdown lowers from 1
    // towards 0.
    ring.type = Image::Type::Filled;
    ring.fillMethod = Image::FillMethod::Horizontal;
    hud.revive = &PillButton(reviveCard, "Revive", "\uf03d  REVIVE", Vec2(0, -110), Vec2(280, 76),
                             kPrimary, kCard, 28);
    hud.noThanks = &PillButton(reviveCard, "No Thanks", "No thanks", Vec2(0, -186), Vec2(220, 48),
                               Color(1, 1, 1, 0), kMuted, 22);
    auto& countdown = countdownRoot.gameObject().AddComponent<CountdownScreenController>();
    countdown.countdownImage = &ring;
    countdown.numberText = &number;
    countdown.reviveButton = hud.revive;
    countdown.noThanksButton = hud.noThanks;
    // Back means no thanks here: it declines the offer and does not leave the level.
    BackAction::Presses(countdownRoot.gameObject(), *hud.noThanks);
    countdown.outcome = scene.outcome.get();
    hud.countdown = &countdown;
    auto& lose = losePanel.gameObject().AddComponent<LoseScreenController>();
    lose.level = &level;
    lose.mainScreen = &loseResult.gameObject();
    // The controller picks between these two screens when the panel is enabled, and the end screen
    // assigned later can take the main one's place.
    lose.countdownScreen = &countdownRoot.gameObject();
    hud.lose = &lose;
    hud.loseResult = &loseResult;
    // When the countdown is over, its screen is hidden and the panel's result shown.
    hud.bindings_ += countdown.onEndOrSkip.Subscribe(LeadOn(lose.countdownScreen, &lose));
    // Showing this object is enough for the game to present a loss, since enabling it makes the
    // controller choose the screen.
    game.losePanel = &losePanel.gameObject();

    // --- the win panel: the diamond multiplier, then the result
    RectTransform& winPanel = CreateUiObject("Win Panel", &root);
    winPanel.Stretch();
    winPanel.gameObject().SetActive(false);
    Fill(winPanel, kDim, 0, true);
    ScoreScreenController& winResult = ResultScreen(winPanel, "Result", "LEVEL COMPLETE", hud, 1);
    RectTransform& multiRoot = CreateUiObject("Diamond Multiplier", &winPanel);
    multiRoot.Stretch();
    multiRoot.gameObject().SetActive(false);
    RectTransform& multiCard = Centered("Card", multiRoot, Vec2(0), Vec2(560, 470));
    Fill(multiCard, kCard, 32);
    Label(Centered("Title", multiCard, Vec2(0, 186), Vec2(520, 50)), "LEVEL COMPLETE!", 36, kInk,
          true);
    RectTransform& have = Centered("Diamonds", multiCard, Vec2(0, 128), Vec2(240, 44));
    Icon(have, "Icon", "diamond", Vec2(-40, 0), 32, kAccent);
    Text& current = Label(Box("Count", have, Vec2(0, 0.5f), Vec2(100, 0), Vec2(140, 44)), "0", 32,
                          kAccent, true, TextAnchor::MiddleLeft);
    // Zones as the needle pays them: 5x within 5 degrees of the middle, 3x within 17.
    RectTransform& zones = Centered("Zones", multiCard, Vec2(0, 46), Vec2(440, 56));
    struct Zone {
        float from, to;
        const char* label;
        Color color;
    };
    // Half the zones' width stands for 24 degrees, so the bands from -24 to 24 fill the box of 440
    // exactly.
    const float span = 220, maxDeg = 24;
    const Zone bands[] = {{-24, -17, "2x", Color::FromHex("#8FD3FF")},
                          {-17, -5, "3x", Color::FromHex("#B79CFF")},
                          {-5, 5, "5x", Color::FromHex("#FF7FB0")},
                          {5, 17, "3x", Color::FromHex("#B79CFF")},
                          {17, 24, "2x", Color::FromHex("#8FD3FF")}};
    for (const Zone& z : bands) {
        // Degrees become units: the band from -17 to -5 runs from about -156 to -46, centred near
        // -101. It is 110 wide, drawn as 106 to leave a gap to its neighbours.
        const float x0 = z.from / maxDeg * span, x1 = z.to / maxDeg * span;
        RectTransform& b = Centered(std::string("Zone ") + z.label, zones, Vec2((x0 + x1) / 2, 0),
                                    Vec2(x1 - x0 - 4, 56));
        Fill(b, z.color, 12);
        Label(Centered("Label", b, Vec2(0), Vec2(x1 - x0, 56)), z.label, 24, kCard, true);
    }
    RectTransform& needle = Centered("Needle", zones, Vec2(0, 0), Vec2(8, 84));
    Fill(needle, kInk, 4);
    hud.needle = &needle;
    // The same span as the bands, so that Update places the needle in the zone its angle belongs
    // to. Changing one without the other would show a multiplier that is not the one paid.
    hud.needleSpan = span;
    RectTransform& paid = Centered("Multiplied", multiCard, Vec2(0, -40), Vec2(260, 44));
    Icon(paid, "Icon", "diamond", Vec2(-40, 0), 32, kAccent);
    Text& multiplied = Label(Box("Count", paid, Vec2(0, 0.5f), Vec2(110, 0), Vec2(150, 44)), "0",
                             34, kInk, true, TextAnchor::MiddleLeft);
    hud.multiply = &PillButton(multiCard, "Multiply", "\uf03d  CLAIM", Vec2(0, -118), Vec2(280, 76),
                               kPrimary, kCard, 28);
    hud.multiplyNoThanks = &PillButton(multiCard, "No Thanks", "No thanks", Vec2(0, -192),
                                       Vec2(220, 48), Color(1, 1, 1, 0), kMuted, 22);
    auto& multiplier = multiRoot.gameObject().AddComponent<DiamondMultiplierController>();
    multiplier.level = &level;
    multiplier.currentDiamonds = &current;
    multiplier.multipliedDiamonds = &multiplied;
    // The controller and Update meet in this transform: its rotation is the needle's true value,
    // and Update derives the sideways position from it.
    multiplier.multiplierIndicator = &needle.transform();
    // The button gets its own group so that the controller can fade it in as a whole, label
    // included.
    multiplier.noThanksButton = &hud.multiplyNoThanks->gameObject().AddComponent<CanvasGroup>();
    // The multiplier reaches the score and the level through these two functions and needs to know
    // neither's type for it.
    multiplier.setDiamonds = [s = &score](int v) { s->SetDiamonds(v); };
    multiplier.updateScore = [lc] { lc->UpdateScore(); };
    hud.multiplier = &multiplier;
    DiamondMultiplierController* m = &multiplier;
    RewardedAdsButtonController& multiply = RewardedAdsButtonController::Of(*hud.multiply);
    multiply.mode = AdRewardMode::WinMultiplier;
    multiply.location = multiplier.rewardedPlacement;
    // Read through the controller at each call, because Start gives it the ad gate after the HUD
    // is built.
    multiply.gate = [m] { return m->ads; };
    multiply.onPress = [m] { m->OnTapRewarded(); };
    hud.bindings_ += hud.multiplyNoThanks->onClick.Subscribe([m] { m->OnTapNoThanks(); });
    // As with the revive, back declines the offer and goes on to the result.
    BackAction::Presses(multiRoot.gameObject(), *hud.multiplyNoThanks);
    auto& win = winPanel.gameObject().AddComponent<WinScreenController>();
    win.level = &level;
    win.mainScreen = &winResult.gameObject();
    win.multiplierScreen = &multiRoot.gameObject();
    hud.win = &win;
    hud.winResult = &winResult;
    // Same path as after a loss: the multiplier's screen goes and the panel's result comes.
    hud.bindings_ += multiplier.OnEndOrSkip.Subscribe(LeadOn(win.multiplierScreen, &win));
    game.winPanel = &winPanel.gameObject();

    // --- the end-of-level panel, in place of both results where the level ends on it
    EndPanel endPanel = BuildEndPanel();
    // The panel's parts are copied into the HUD, so later code finds them beside the win and lose
    // controls.
    hud.endPanel = endPanel.end;
    hud.endResult = endPanel.result;
    hud.endHome = endPanel.home;
    hud.endNext = endPanel.next;
    hud.endSkip = endPanel.skip;
    hud.endSkip->location = PlayHud::kSkipPlacement;
    // A copy of the lose result's gate, which leads to the shell through the HUD and so works here
    // unchanged.
    hud.endSkip->gate = hud.skip->gate;
    // One end screen serves both outcomes. The panels' MainScreen returns it when the level ends
    // that way, and the ordinary results stay hidden.
    lose.endScreen = win.endScreen = endPanel.root;
    BackAction::Presses(*endPanel.root, *hud.endHome);

    // --- the result screens' buttons and lists
    GameController* g = &game;
    for (int i = 0; i < 2; ++i) {
        // The two rounds wire the lose result and then the win result, whose buttons do the same
        // things.
        hud.bindings_ += hud.restart[i]->onClick.Subscribe([g] { g->RestartGame(); });
        hud.bindings_ += hud.next[i]->onClick.Subscribe([g] { g->LoadNextLevel(); });
        hud.bindings_ += hud.resultHome[i]->onClick.Subscribe([lc] { LeaveLevel(*lc); });
        // On a result the back key goes home, like the button it presses.
        BackAction::Presses((i == 0 ? loseResult : winResult).gameObject(), *hud.resultHome[i]);
    }
    hud.bindings_ += endPanel.end->restartButton->onClick.Subscribe([g] { g->RestartGame(); });
    hud.bindings_ += hud.endNext->onClick.Subscribe([g] { g->LoadNextLevel(); });
    hud.bindings_ += hud.endHome->onClick.Subscribe([lc] { LeaveLevel(*lc); });
    // Three results receive the same data, as the score does not know which will be shown. The
    // array is copied into the functions below, so they do not depend on this local variable.
    ScoreScreenController* results[3] = {&loseResult, &winResult, hud.endResult};
    for (ScoreScreenController* s : results) {
        s->level = &level;
        score.scoreScreenControllers.push_back(s);
    }
    GameObject* skip = hud.skip ? &hud.skip->gameObject() : nullptr;
    EndPanelStarter* endStarter = endPanel.starter;
    // Takes away the way on to another level in all three places: the next-level controls, the
    // lost level's skip button and the end panel's offer to skip.
    level.hideDefaultLevelLists = [results, skip, endStarter] {
        for (ScoreScreenController* s : results)
            s->SetNextLevelVisible(false);
        if (skip)
            skip->SetActive(false);
        endStarter->skipOffered = false;
    };
    // The number that comes with the next level is not used. A result without an up-next line is
    // passed over.
    score.setNextSong = [results](const LevelInfo& next, int) {
        for (ScoreScreenController* s : results)
            if (s->nextLevelText)
                s->nextLevelText->text = "Up next: " + next.name;
    };

    // --- the tutorial overlay, above everything
    RectTransform& tutorialRoot = CreateUiObject("Tutorial Panel", &root);
    tutorialRoot.Stretch();
    // Hidden before its controller is added, so nothing runs before the fields below are set.
    tutorialRoot.gameObject().SetActive(false);
    Fill(tutorialRoot, kDim, 0, true);
    CanvasGroup& tutorialGroup = tutorialRoot.gameObject().AddComponent<CanvasGroup>();
    RectTransform& tutorialCard = Centered("Card", tutorialRoot, Vec2(0), Vec2(620, 520));
    Fill(tutorialCard, kCard, 32);
    RectTransform& demoArea = Centered("Demo", tutorialCard, Vec2(0, 128), Vec2(420, 180));
    Fill(demoArea, Color::FromHex("#EEF0FA"), 20);
    // Clips the moving demonstration to its box, so shapes leaving it do not run across the card.
    demoArea.gameObject().AddComponent<RectMask>();
    RectTransform& demoLine = Centered("Line", demoArea, Vec2(0, -54), Vec2(400, 4));
    Fill(demoLine, Color(kPrimary.r, kPrimary.g, kPrimary.b, 0.5f), 2);
    auto& demo = demoArea.gameObject().AddComponent<TutorialDemo>();
    demo.area = &demoArea;
    Text& tutorialTitle =
        Label(Centered("Title", tutorialCard, Vec2(0, -2), Vec2(560, 50)), "", 36, kInk, true);
    Text& tutorialDetail =
        Label(Centered("Detail", tutorialCard, Vec2(0, -80), Vec2(560, 90)), "", 22, kInk, false);
    Button& gotIt =
        PillButton(tutorialCard, "Close", "GOT IT", Vec2(0, -190), Vec2(240, 68), kPrimary, kCard);
    // Back closes the tutorial first; the intro's own back, which would leave the level, waits
    // beneath.
    BackAction::Presses(tutorialRoot.gameObject(), gotIt);
    auto& tutorial = tutorialRoot.gameObject().AddComponent<TutorialPanel>();
    tutorial.button = &gotIt;
    tutorial.title = &tutorialTitle;
    tutorial.detail = &tutorialDetail;
    tutorial.group = &tutorialGroup;
    tutorial.container = &tutorialCard.transform();
    tutorial.demo = &demo;
    hud.tutorial = &tutorial;
    // The panel built last becomes the shared one, so code reaching for it by this pointer gets
    // the current scene's.
    TutorialPanel::instance = &tutorial;
    TutorialPanel* panel = &tutorial;
    // The callback is moved on to the panel, which receives it along with the tutorial's type.
    level.showTutorial = [panel](TutorialType type, std::function<void()> hidden) {
        panel->Show(type, std::move(hidden));
    };
    // A level that brings its own list keeps it; otherwise it gets the panel's items in their
    // order.
    if (level.tutorials.empty())
        for (const TutorialPanel::Item& item : tutorial.items)
            level.tutorials.push_back(item.type);

    // --- the channels' instruments: a column of icons at the left edge; a tap opens the
    // picker on that channel's program.
    RectTransform& icons =
        Box("Instrument Icons", run, Vec2(0, 0.5f), Vec2(24, 120), Vec2(64, 420), Vec2(0, 1));
    level.hud.instrumentIconContainer = &icons.gameObject();
    const bool cat = scene.CatMode();
    // Emptied first so that an earlier list does not stay in front. The position in this list is
    // the family number, which MusicLoop finds as the program divided by eight, so the order
    // matters.
    level.instrumentFamilyIcons.clear();
    for (const Instrument& family : InstrumentsFor(cat))
        level.instrumentFamilyIcons.push_back(family.icon);
    level.instrumentIconTemplate = [](Engine&, Transform* parent) -> GameObject& {
        // Counted before the new icon joins, so the third one finds two children and is placed at
        // -140. Icons that are not attached to the same parent would overlap.
        const float slot = parent ? float(parent->children().size()) : 0.f;
        RectTransform& face = CreateUiObject("Instrument Icon", nullptr);
        face.transform().SetParent(parent, false);
        // Anchored to the top edge, so the column grows downwards from there however tall the
        // container is.
        face.anchorMin = face.anchorMax = face.pivot = {0.5f, 1};
        face.anchoredPosition = {0, -slot * 70};
        face.sizeDelta = Vec2(56);
        Fill(face, kPrimary, 0, true);  // the level sets the family's glyph as its sprite
        face.gameObject().AddComponent<Button>();
        return face.gameObject();
    };
    InstrumentSelectionController& picker = BuildInstrumentSelection(root);
    hud.instruments = &picker;
    // The scene and the HUD share the picker, and the handlers below hold it by pointer.
    scene.instrumentPicker = &picker;
    InstrumentSelectionController* pick = &picker;
    level.showInstrumentSelection = [pick, ps](int program) {
        // Asked again at each opening, so the picker offers the instruments of the mode in force
        // at that moment.
        pick->catMode = ps->CatMode();
        pick->Show(program);
    };
    // A choice goes to the music loop, which changes the song's program, tells both players and
    // sounds a test note. Without a loop it is dropped.
    hud.bindings_ += picker.OnUpdateChannelPreset.Subscribe([ps](int program) {
        if (ps->music)
            ps->music->UpdateChannelPreset(program);
    });
    // The tap that opened the picker paused a playing song; closing it plays on.
    hud.bindings_ += picker.onClosed.Subscribe([ps, &hud] {
        midi::SongPlayer& song = ps->songPlayer;
        const bool pausedByPlayer = hud.countdownPanel && hud.countdownPanel->activeSelf();
        // Resumes only a song that is under way and merely paused. If the pause panel is open, the
        // player paused on purpose, and closing the picker must not override that.
        if (song.IsPlaying() && song.IsPaused() && GameController::gameStarted &&
            !GameController::gameEnded && !pausedByPlayer)
            song.Resume();
    });
    return hud;
}

}  // namespace zv
