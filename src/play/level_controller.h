// The hub of the play scene: owns the level being played, its tuning, its song and its
// track layout, and is the one place that decides how the level's mode, the profile and the
// remote settings shape play. Song data and layout live in build/; the operations here keep
// their names and delegate.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/level_info.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/pool.h"
#include "platform/engine/routine.h"
#include "play/level_hud.h"
#include "play/level_rules.h"
#include "play/play_request.h"
#include "track/channel_instruments.h"
#include "track/layout_steps.h"
#include "track/level_song.h"
#include "track/level_tuning.h"
#include "track/track_layout.h"

namespace zv {

class LevelOutcome;
class PlayCameras;
class PlayLink;
class Image;
class LevelStage;
class LevelWorldHost;
class ScoreController;
class Text;
struct UserSettingsData;
namespace midi {
class SongPlayer;
class StreamPlayer;
}  // namespace midi

// Where the level's navigation operations lead; the shell implements it.
class LevelNavigation {
  public:
    virtual ~LevelNavigation() = default;
    // The editor, with the level it is to open (none: a fresh editor).
    virtual void LoadEditor(std::optional<LevelInfo> /*level*/) {}
    virtual void LoadDashboard() {}
    virtual void RestartScene() {}
    virtual void ShareText(const std::string& /*subject*/, const std::string& /*text*/) {}
    virtual std::string LandingPage() const { return "https://zorvane.org"; }
    virtual void LevelStart(const LevelInfo& /*level*/) {}
    virtual void CustomEvent(const std::string& /*name*/) {}
};

enum class PlayerMode : int { Default = 0, Flying = 1, UnderGround = 2 };

class LevelController : public Component {
  public:
    static constexpr const char* kInvalidTypeMessage = "This file is not valid.";
    static constexpr const char* kUnreadableMessage = "This file is not valid. Try another one.";

    LevelController();
    ~LevelController() override;

    static inline LevelController* instance = nullptr;
    // What the scene was asked to play; set by the scene's builder before the first frame.
    PlayRequest request;
    LevelControllerMode mode() const { return request.mode; }
    // The catalogue position of the level (-1: not from the catalogue).
    int levelIndex() const { return request.levelIndex; }
    // catalogue level index -> (channel -> program) the player chose; for the process's life
    static inline std::map<int, ChannelPrograms> updatedChannels;
    static inline std::set<std::string> defaultModeDisabled;  // localIds, this app run only
    // Back to a fresh process: the remembered choices and the once-per-run remote reads.
    static void ResetStatics();

    // --- level, tuning, song and layout
    LevelInfo levelInfo;
    LevelTuning tuning;
    LevelSong song;
    TrackLayout layout;
    // The profile the properties read; null: UserSettings::Instance().
    const UserSettingsData* profile = nullptr;
    // The reward and flight steps, always installed; they pass the scene's hooks (start
    // plane, finish, streamers) on to `hooks`.
    LayoutSteps layoutSteps;
    AnimationCurve autoPilotCurve;
    void SetLayoutHooks(LayoutHooks* hooks) { layoutSteps.next = hooks; }
    // The path a self-playing level follows, from the laid-out planes and the drawn gates.
    void PrepareAutoPilotData();
    // The planes, collectibles and streamers of the play scene, made once by BuildStage (the
    // headless layout has none).
    std::unique_ptr<LevelStage> stage;
    LevelStage& BuildStage(Transform* parent = nullptr);
    // The world start-up built (scenery, colours, the themed worlds' layout rules).
    std::unique_ptr<LevelWorldHost> worldHost;

    // --- level state
    PlayerMode playerMode = PlayerMode::Default;
    bool isInFinalStage = false;
    float currentFinalStageSpeed = 20;
    float currentMultiplier = 1;
    int currentFinalInstrument = -1;
    int perfectComboCount = 0;
    int _score = 0, _diamonds = 0, _stars = 0, oldDiamonds = 0, totalEventsPlayed = 0;
    int playSecond = 0;
    int selectedChannel = 0, activePresetIndex = 0;
    // Where the song title on the screen rests (its anchored position).
    Vec2 songCanvasPos{0};
    // A title on the screen starts this far (canvas units) above its place and comes down.
    static constexpr float kSongTitleDrop = 200;
    Color backgroundColor = Color::White();

    // --- scene references (all optional here; the scene supplies them)
    midi::SongPlayer* midiFilePlayer = nullptr;
    midi::StreamPlayer* midiStreamPlayer = nullptr;
    // The screen's pieces the level shows, hides and fills (none headless).
    LevelHud hud;
    // Builds one icon; the default makes an image with a button.
    Prefab instrumentIconTemplate;
    std::string moreIcon = "more";
    // One sprite per General MIDI family of eight programs (16 of them).
    std::vector<std::string> instrumentFamilyIcons;
    std::map<int32_t, GameObject*> channelInstrumentIcon;
    // Opens the instrument picker on a program (the picker comes with the in-level screens).
    std::function<void(int program)> showInstrumentSelection;
    Gradient noteGradient;

    // --- song loading
    void LoadMidiFile();
    void PrepareMidiPlayer();
    void PrepareEventAndChannelData();
    void InitializeChannelConfig();
    static bool IsValidNoteOnEvent(const midi::NoteEvent& e) {
        return LevelSong::IsValidNoteOnEvent(e);
    }
    midi::FileEventRef GetEvent(const midi::NoteEvent& e) { return song.GetEvent(e); }
    float GetRealtimeMs(int64_t tick) const { return song.GetRealtimeMs(tick); }
    int64_t GetNoteLengthTicks(const midi::NoteEvent& e) const {
        return song.GetNoteLengthTicks(e);
    }
    float GetMaxNoteLengthTicks(const midi::NoteEvent& e) const {
        return song.GetMaxNoteLengthTicks(e);
    }
    float GetNoteLength(const midi::NoteEvent& e) const {
        return song.GetNoteLength(e, PianoTiles() || ZigZag());
    }
    float effectiveUnitsPerTick() const { return song.effectiveUnitsPerTick(); }
    int32_t EffectiveMaxNodeLength() const { return song.EffectiveMaxNodeLength(); }
    float effectiveWidth() const { return tuning.width; }
    float startWidth() const { return 2 * tuning.playableWidth; }
    float endWidth() const { return 2 * tuning.playableWidth; }

    // --- track layout
    bool GenerateStartSection();
    // Start-up puts the song title off its place; the start section slides it home.
    void PlaceSongTitle();
    void SlideSongTitleHome();
    bool GenerateTilesNew();
    Vec3 GetNotePositionFromPrevious(const midi::NoteEvent& note, const midi::NoteEvent& previous,
                                     const Vec3& previousPosition, float expectedX,
                                     int planeNumber);
    float GetNoteXFromPrevious(const midi::NoteEvent& note, const midi::NoteEvent& previous,
                               float previousX, float expectedX, int planeNumber);
    Color GetNoteColor(const midi::NoteEvent& note) const {
        return layout.GetNoteColor(note, noteGradient);
    }
    NotePositionGetter& notePositionGetter() { return layout.notePositionGetter; }

    // Start-up's choice of control scheme from the mode, then the mode's geometry.
    void ApplyModeControlAndGeometry();

    // --- score and outcome: parts the play scene owns and hands over (null: none yet)
    ScoreController* scoreController = nullptr;
    LevelOutcome* outcome = nullptr;
    void PlaySuccess(bool isPerfect);
    void UpdateScore();
    void SaveScoreValues();
    // Fire and forget.
    void LoseLevel();
    void WinLevel();
    void Resurrect();

    // --- the play lifecycle (level_lifecycle.cpp)
    // Set by the play scene: Start() then runs the start-up sequence. Off for the headless
    // layout and for tests that drive the steps themselves.
    bool runsStartUp = false;
    // Hides the next-level part of every score screen (search and preview plays).
    std::function<void()> hideDefaultLevelLists;
    PlayCameras* cameras = nullptr;
    // The object that travels with the character along the track (z only): the world's
    // projected scenery and the piano line guides ride on it. Given to the character.
    Transform* projection = nullptr;
    PlayLink* link = nullptr;
    // The shared tutorial list's kinds, in order, and the panel that shows one (it calls
    // `hidden` once it has finished hiding).
    std::vector<TutorialType> tutorials;
    std::function<void(TutorialType, std::function<void()> hidden)> showTutorial;
    // The scene's character maker (the procedural runner when unset).
    std::function<void(Vec3 at)> createCharacter;
    LevelNavigation* navigation = nullptr;  // null: nowhere to go
    std::vector<LevelModeData> levelModes;  // the shared table: the toggle's icon
    float initialFinalStageSpeed = 20;
    bool modeToggleShown = false;

    void AssignLevelInfo();
    void StartUp();
    // Starts play, or continues it after a revive.
    void Play();
    void Pause();
    void Resume();
    void ResumeDelayed();
    void MidiPause();
    void MidiResume();
    void OnApplicationPause(bool paused);
    void OnApplicationFocus(bool focus);
    std::optional<TutorialType> GetTutorialItem() const;
    void OpenEditor();
    void GoBackToEditorScreen(bool clear);
    void GoToDashboardScreen();
    void OnToggleMode();
    void Share();
    // How many times Play built the track (a continue does not).
    int tracksBuilt = 0;

    // --- mode and flag properties: the one place a mode's effect is decided (LevelRules,
    // from the level, the profile and the remote settings)
    LevelRules Rules() const;
    RemoteRules Remote() const;
    bool DefaultModeDisabled() const;
    void SetDefaultModeDisabled(bool on);
    LevelMode LevelInfoMode() const { return Rules().mode; }
    bool PianoTiles() const { return Rules().PianoTiles(); }
    bool VrMode() const { return Rules().VrMode(); }
    bool ZigZag() const { return Rules().ZigZag(); }
    bool HasRealMusic() const { return Rules().HasRealMusic(); }
    bool Modded() const { return Rules().Modded(); }
    bool IsUserLevel() const { return levelInfo.levelInfoType == LevelInfoType::UserDefined; }
    bool FirstPlay() const { return Rules().FirstPlay(); }
    bool PlayerCanDie() const { return Rules().PlayerCanDie(); }
    bool AutoPilot() const { return Rules().AutoPilot(); }
    bool AutoPlay() const { return Rules().AutoPlay(); }
    bool ZenMode() const { return Rules().ZenMode(); }
    bool ShowBackgroundEvents() const { return Rules().ShowBackgroundEvents(); }
    bool KeepMonotonous() const { return Rules().KeepMonotonous(); }
    bool ShouldHideDiamonds() const { return Rules().ShouldHideDiamonds(); }
    bool ShouldHideStars() const { return IsUserLevel(); }
    bool ShouldHideMidAir() const { return Rules().ShouldHideMidAir(); }
    bool ShouldHideOptions() const { return Rules().ShouldHideOptions(); }
    bool ShouldDisableFinal() const { return Rules().ShouldDisableFinal(); }
    bool ShouldDieImmediately() const { return Rules().ShouldDieImmediately(); }
    bool ShouldHideMultiplier() const { return Rules().ShouldHideMultiplier(_diamonds); }
    bool ShouldHideCountdown() const;
    bool ShowsEndPanel() const { return Rules().ShowsEndPanel(); }
    int numberOfStars() const { return IsUserLevel() ? 0 : 3; }
    float Difficulty() const { return Rules().Difficulty(); }
    float MidiPlayerSpeed() const { return Rules().MidiPlayerSpeed(); }
    float pianoTilesSpeed() const;

    // The answers building needs, taken from the properties above.
    LayoutModes CurrentLayoutModes() const;

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    const UserSettingsData& Profile() const;
    void ShowTitleLabels();
    GameObject& MakeIcon();

    Routine PlayRoutine();
    Routine DelayedStart();
    Routine ResumeAfter(double seconds);
    Routine StartGameAfter(double seconds);
    void ShowPlayHud();
    void ShowStartButtons();
    uint64_t delayedResume_ = 0;
    std::shared_ptr<bool> tutorialHidden_;

    mutable std::optional<float> pianoTilesSpeed_;
    SubscriptionBag iconTaps_;
    SubscriptionBag applicationNotices_;
};

}  // namespace zv
