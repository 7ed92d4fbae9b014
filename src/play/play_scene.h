// The play scene "Home" as one object: the song and stream players on the current sound
// system, the level controller with its track, the outcome and score parts, the music loop
// and the link they all share. The shell builds it; the headless game drives it.
#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "platform/engine/object.h"
#include "platform/midi/song_player.h"
#include "platform/midi/stream_player.h"
#include "play/play_link.h"
#include "play/play_request.h"

namespace zv {

struct LevelInfo;
class Camera;
class Text;
class Engine;
class FinalStage;
class GameController;
class LevelController;
class LevelOutcome;
class LevelStage;
class InstrumentSelectionController;
class MusicLoop;
class PlayCameras;
class ScoreController;

class PlayScene : public Component, public PlayLink {
  public:
    PlayScene();
    ~PlayScene() override;

    // Where the play reports of a level opened by code go; the level service client
    // installs itself. Empty: none are sent.
    static inline std::function<void(const LevelInfo&)> sendPlayReport;
    // Publishes a previewed level; `done` gets the level as published, or nothing when it
    // was not (the client has told the player why). Installed like sendPlayReport.
    using Published = std::function<void(std::optional<LevelInfo>)>;
    static inline std::function<void(const LevelInfo&, Published done)> publishLevel;

    // The preview's publish button: on success the level keeps what the service answered
    // (the local level too, so a later publish goes out as its owner) and its code is shown.
    void PublishWrap();
    GameObject* publishSuccess = nullptr;
    Text* publishedLevelIdText = nullptr;

    midi::SongPlayer songPlayer;
    midi::StreamPlayer streamPlayer;
    LevelController* level = nullptr;
    GameController* game = nullptr;
    PlayCameras* cameras = nullptr;  // the views
    Camera* mainCamera = nullptr;    // what they are seen through
    std::unique_ptr<ScoreController> score;
    std::unique_ptr<LevelOutcome> outcome;
    std::unique_ptr<MusicLoop> music;
    std::unique_ptr<FinalStage> finalStage;
    InstrumentSelectionController* instrumentPicker = nullptr;  // with the screen only
    // The final stage's bonus banner (the screen sets it).
    std::function<void()> showBonusBanner;

    // What the attempt did, for reports: notes judged on the way and by the planes (the
    // note that ended a lost attempt counts as missed).
    int perfects() const;
    int goods() const;
    int misses() const;

    // --- PlayLink
    bool GameStarted() const override;
    bool GameEnded() const override;
    bool Failed() const override;
    double ErrorEnterDuration() const override;
    double ErrorStayDuration() const override;
    void LoseLevel() override;
    void WinLevel() override;
    void PlaySuccess(bool isPerfect) override;
    NotePlane* MainPlane(int32_t index) const override;
    NotePlane* MidAirPlane(int32_t index) const override;
    void PlayLandingEffect(Vec3 position, Vec3 scale, Color color, bool isPerfect) override;
    void UpdateNote() override;
    const AnimationCurve* AutoPilotCurve() const override;
    const AnimationCurve* MidAirCurve() const override;
    bool CatMode() const override;
    bool InstrumentPickerOpen() const override;
    std::string InstrumentFamilyIcon(int family) const override;
    Camera* MainCamera() const override { return mainCamera; }
    void OnFinalJumpLanded() override;
    void OnFlightExit() override;
    void SendPlayRequest() override;
    void ShowBonusBanner() override;

  protected:
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    LevelStage* Stage() const;
    int perfects_ = 0, goods_ = 0;
};

// Builds the play scene in `engine`'s current scene for `request`; the level starts with the
// first frame.
PlayScene& BuildPlayScene(Engine& engine, PlayRequest request);

}  // namespace zv
