#include "play/headless_play.h"

#include <algorithm>
#include <cstdio>

#include "core/messages.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "play/game_controller.h"
#include "play/in_level_screens.h"
#include "play/level_controller.h"
#include "play/outcome_screens.h"
#include "play/play_scene.h"
#include "play/player_controller.h"
#include "play/score_controller.h"

namespace zv {

namespace {

class LastMessage : public MessageDialog {
  public:
    LastMessage() : previous_(GetMessageDialog()) { SetMessageDialog(this); }
    ~LastMessage() override { SetMessageDialog(previous_); }
    void ShowMessage(const std::string& text) override { last = text; }
    std::string last;

  private:
    MessageDialog* previous_;
};

// The shell of a run with no navigator: it knows where the level sits in the catalogue, so the
// win unlocks the song after that one, and passes the run's reports on.
class HeadlessShell : public OutcomeShell {
  public:
    explicit HeadlessShell(int index) : index_(index) {}
    int LevelIndex() const override { return index_; }
    void SetUserProperty(const std::string& key, const std::string& value) override {
        if (reports)
            reports->SetUserProperty(key, value);
    }
    void LevelFail(const LevelInfo& level, double seconds) override {
        if (reports)
            reports->LevelFail(level, seconds);
    }
    void LevelComplete(const LevelInfo& level, double seconds) override {
        if (reports)
            reports->LevelComplete(level, seconds);
    }
    OutcomeShell* reports = nullptr;

  private:
    int index_;
};

// What the level reads instead of the player's own settings and profile while this run's
// scene lives (it may be stepped on after the run is over): the run's auto-pilot, the shell.
class HeadlessRun : public Component {
  public:
    explicit HeadlessRun(int levelIndex) : shell(levelIndex) {}
    UserSettingsData profile;
    HeadlessShell shell;

  protected:
    bool wantsUpdate() const override { return false; }
};

// The end panels without their looks: the same controllers choose the revive countdown or
// the multiplier, and the result screen saves the attempt when it opens.
struct EndPanels {
    GameObject* countdown = nullptr;
    GameObject* multiplier = nullptr;
    GameObject* loseResult = nullptr;
    GameObject* winResult = nullptr;

    EndPanels(Engine& engine, PlayScene& scene) {
        Transform* root = &scene.transform();
        LevelController* level = scene.level;
        auto result = [&](Transform& panel) {
            GameObject& o = engine.CreateObject("Result", &panel);
            o.SetActive(false);
            ScoreScreenController& s = o.AddComponent<ScoreScreenController>();
            s.level = level;
            scene.score->scoreScreenControllers.push_back(&s);
            return &o;
        };
        auto hidden = [&](const char* name, Transform& panel) {
            GameObject& o = engine.CreateObject(name, &panel);
            o.SetActive(false);
            return &o;
        };

        GameObject& lose = engine.CreateObject("Lose Panel", root);
        lose.SetActive(false);
        loseResult = result(lose.transform());
        countdown = hidden("Revive Countdown", lose.transform());
        LoseScreenController& l = lose.AddComponent<LoseScreenController>();
        l.level = level;
        l.mainScreen = loseResult;
        l.countdownScreen = countdown;
        scene.game->losePanel = &lose;

        GameObject& win = engine.CreateObject("Win Panel", root);
        win.SetActive(false);
        winResult = result(win.transform());
        multiplier = hidden("Diamond Multiplier", win.transform());
        WinScreenController& w = win.AddComponent<WinScreenController>();
        w.level = level;
        w.mainScreen = winResult;
        w.multiplierScreen = multiplier;
        scene.game->winPanel = &win;
    }

    // Declines what the panel offers; true once a result screen is up.
    bool Settle(bool& reviveOffered) {
        if (countdown->activeSelf()) {
            reviveOffered = true;
            countdown->SetActive(false);
            loseResult->SetActive(true);
        }
        if (multiplier->activeSelf()) {
            multiplier->SetActive(false);
            winResult->SetActive(true);
        }
        return loseResult->activeInHierarchy() || winResult->activeInHierarchy();
    }
};

// The steering a player who follows the track, holds one side or stays in the middle gives.
float SteerAxis(HeadlessSteer steer, const LevelController& level, const PlayerController& pc) {
    const Vec3 p = pc.transform().position();
    float target = 0;
    switch (steer) {
        case HeadlessSteer::Left:
            return -1;
        case HeadlessSteer::Right:
            return 1;
        case HeadlessSteer::Centre:
            target = 0;
            break;
        case HeadlessSteer::Follow:
            if (level.autoPilotCurve.keys().empty())
                return 0;
            target = level.autoPilotCurve.Evaluate(p.z);
            break;
    }
    return std::clamp((target - p.x) * 4.f, -1.f, 1.f);
}

// Longer than the outcome's own waits before a panel (a second after a loss or a win).
constexpr double kPanelWaitSeconds = 5;

}  // namespace

std::optional<HeadlessSteer> ParseSteer(const std::string& name) {
    if (name == "follow")
        return HeadlessSteer::Follow;
    if (name == "left")
        return HeadlessSteer::Left;
    if (name == "right")
        return HeadlessSteer::Right;
    if (name == "centre" || name == "center")
        return HeadlessSteer::Centre;
    return std::nullopt;
}

std::string HeadlessPlayResult::Json() const {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "{\"won\":%s,\"lost\":%s,\"score\":%d,\"diamonds\":%d,\"stars\":%d,"
                  "\"notesJudged\":%d,\"perfects\":%d,\"goods\":%d,\"misses\":%d,"
                  "\"songMs\":%.0f,\"reviveOffered\":%s}\n",
                  won ? "true" : "false", lost ? "true" : "false", score, diamonds, stars,
                  notesJudged, perfects, goods, misses, songMs, reviveOffered ? "true" : "false");
    return buf;
}

HeadlessPlayResult PlayHeadless(Engine& engine, const HeadlessPlayOptions& options) {
    HeadlessPlayResult result;
    LastMessage messages;
    // A search play by default: no catalogue lists to offer.
    PlayScene& scene = BuildPlayScene(engine, {options.level, options.levelIndex, options.mode});
    LevelController& level = *scene.level;
    HeadlessRun& run = scene.gameObject().AddComponent<HeadlessRun>(options.levelIndex);
    run.profile = UserSettings::Instance();
    run.profile.autopilot = options.autopilot;
    level.profile = &run.profile;
    run.shell.reports = options.reports;
    if (!scene.game->shell)
        scene.game->shell = &run.shell;
    if (!level.navigation)
        level.navigation = options.navigation;
    if (options.reports)
        scene.score->setUserProperty = [r = options.reports](const std::string& k,
                                                             const std::string& v) {
            r->SetUserProperty(k, v);
        };
    EndPanels panels(engine, scene);
    engine.Step();  // start-up: the song loads and the start section is built
    if (!level.song.loaded()) {
        result.message =
            messages.last.empty() ? LevelController::kUnreadableMessage : messages.last;
        return result;
    }
    level.Play();  // the start control
    result.started = true;
    const int failedSaves = UserSettings::FailedSaves();

    const int maxFrames = int(options.maxSeconds / options.frameSeconds);
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (GameController::gameEnded)
            break;
        if (!options.autopilot && PlayerController::instance)
            engine.input().InjectSteerAxis(
                SteerAxis(options.steer, level, *PlayerController::instance));
        engine.Step();
    }
    // What counts is decided here; the panels' own delays run on below.
    result.timedOut = !GameController::gameEnded;
    result.won = GameController::gameEnded && !GameController::failed;
    result.lost = GameController::failed;
    if (scene.score) {
        result.score = scene.score->Score();
        result.diamonds = scene.score->Diamonds();
        result.stars = scene.score->Stars();
    }
    result.perfects = scene.perfects();
    result.goods = scene.goods();
    result.misses = scene.misses();
    result.notesJudged = result.perfects + result.goods + result.misses;
    result.songMs = scene.songPlayer.PositionMs();
    result.finalStageReached = level.isInFinalStage;
    result.multiplier = level.currentMultiplier;

    // The panel opens a second or so after the end, while the character still falls or runs.
    if (GameController::gameEnded) {
        const int panelFrames = int(kPanelWaitSeconds / options.frameSeconds);
        for (int frame = 0; frame < panelFrames && !panels.Settle(result.reviveOffered); ++frame)
            engine.Step();
    }
    result.saveFailed = UserSettings::FailedSaves() != failedSaves;
    return result;
}

}  // namespace zv
