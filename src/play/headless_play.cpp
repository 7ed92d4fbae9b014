#include "play/headless_play.h"

#include <algorithm>
#include <cstdio>

#include "core/messages.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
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
                  "\"songMs\":%.0f}\n",
                  won ? "true" : "false", lost ? "true" : "false", score, diamonds, stars,
                  notesJudged, perfects, goods, misses, songMs);
    return buf;
}

HeadlessPlayResult PlayHeadless(Engine& engine, const HeadlessPlayOptions& options) {
    HeadlessPlayResult result;
    LastMessage messages;
    UserSettingsData profile = UserSettings::Instance();
    profile.autopilot = options.autopilot;

    LevelController::mode = LevelControllerMode::Search;  // no catalogue lists to offer
    LevelController::externalLevelInfo = options.level;
    PlayScene& scene = BuildPlayScene(engine);
    LevelController& level = *scene.level;
    level.profile = &profile;
    engine.Step();  // start-up: the song loads and the start section is built
    if (!level.song.loaded()) {
        result.message =
            messages.last.empty() ? LevelController::kUnreadableMessage : messages.last;
        return result;
    }
    level.Play();  // the start control
    result.started = true;

    const int maxFrames = int(options.maxSeconds / options.frameSeconds);
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (GameController::gameEnded)
            break;
        if (!options.autopilot && PlayerController::instance)
            engine.input().InjectSteerAxis(
                SteerAxis(options.steer, level, *PlayerController::instance));
        engine.Step();
    }
    // The outcome's own delays (the win panel) run on; what counts is decided.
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
    return result;
}

}  // namespace zv
