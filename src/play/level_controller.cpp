/*
 * Loads a level's song, lays out its track and ties the HUD, players, stage, score and outcome
 * objects together. LoadMidiFile is the main path: it decodes and checks the song, adopts it, sets
 * up the channels and their icons, and ends by generating the start section. The layout calls
 * first refresh the modes, which come from rules computed anew from the level, profile, tuning and
 * remote values. Players, stage, HUD parts, score and outcome are optional and checked before use.
 * Stored channel programs, disabled default modes and some remote values are static and outlive a
 * controller.
 */
#include "play/level_controller.h"

#include <algorithm>
#include <cstdio>

#include "core/base64.h"
#include "core/messages.h"
#include "core/remote_config.h"
#include "core/user_settings.h"
#include "platform/camera/screen.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/midi/song_player.h"
#include "platform/midi/stream_player.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_tween.h"
#include "play/cameras.h"
#include "play/level_outcome.h"
#include "play/level_stage.h"
#include "play/level_world.h"
#include "play/score_controller.h"
#include "track/auto_pilot.h"
#include "track/option_gates.h"

namespace zv {

namespace {

// Remote values that the game reads once per app run.
struct RunReads {
    // Empty means not read yet; Remote fills each value when it first needs it.
    std::optional<bool> shouldDieImmediately;
    std::optional<float> difficulty;
};
RunReads& runReads() {
    static RunReads r;
    return r;
}

}  // namespace

// Clears what outlives a single controller. Afterwards the next Remote call reads its once-per-run
// values again, and catalogue levels start from fresh channel programs.
void LevelController::ResetStatics() {
    instance = nullptr;
    updatedChannels.clear();
    defaultModeDisabled.clear();
    runReads() = {};
    MathOperation::Reset();
}

LevelController::LevelController() : layout(song, tuning) {
    song.SetScale(&tuning, levelInfo.speed);
}

LevelController::~LevelController() {
    // Another controller may have taken over `instance` in its own Awake, so only the current
    // holder clears it.
    if (instance == this)
        instance = nullptr;
}

void LevelController::Awake() {
    instance = this;
    // These handlers capture `this`, so the subscriptions are held in applicationNotices_ and
    // cleared in OnDestroy.
    applicationNotices_ += engine().input().onApplicationPause.Subscribe(
        [this](bool paused) { OnApplicationPause(paused); });
    applicationNotices_ += engine().input().onApplicationFocus.Subscribe(
        [this](bool focus) { OnApplicationFocus(focus); });
    // The layout and its steps draw from the same engine generator, so a draw by one changes what
    // the other gets next.
    layout.SetRandom(&engine().random());
    layoutSteps.SetRandom(&engine().random());
    layout.SetHooks(&layoutSteps);
}

LevelStage& LevelController::BuildStage(Transform* parent) {
    // Builds the stage once; a later call returns the same stage and ignores its `parent`. The new
    // stage also takes over as the layout's hooks, replacing the layoutSteps set in Awake.
    if (!stage) {
        stage = std::make_unique<LevelStage>(engine(), *this, parent);
        SetLayoutHooks(stage.get());
    }
    return *stage;
}

void LevelController::OnDestroy() {
    // Stops every running tween, not just this level's, before the objects they may be moving are
    // torn down.
    tween::KillAll();
    if (stage) {
        // The layout's hooks point at the stage, so they are detached before the stage is
        // destroyed.
        SetLayoutHooks(nullptr);
        stage.reset();
    }
    iconTaps_.Clear();
    applicationNotices_.Clear();
    if (instance == this)
        instance = nullptr;
}

const UserSettingsData& LevelController::Profile() const {
    return profile ? *profile : UserSettings::Instance();
}

// --- song loading

void LevelController::ShowTitleLabels() {
    if (hud.songName) {
        hud.songName->text = levelInfo.name;
        hud.songName->gameObject().SetActive(!levelInfo.name.empty());
    }
    if (hud.songCode) {
        hud.songCode->text = "(" + levelInfo.id + ")";
        hud.songCode->gameObject().SetActive(IsUserLevel());
    }
    if (hud.artistName) {
        // The label is hidden only when both names are empty. With a creator but no artist the
        // text begins with the line break, which keeps the creator on the second line.
        const bool none = levelInfo.artist.empty() && levelInfo.creator.empty();
        std::string text = levelInfo.artist;
        if (!levelInfo.creator.empty())
            text += "\n<b>Created by " + levelInfo.creator + " </b>";
        hud.artistName->text = text;
        hud.artistName->gameObject().SetActive(!none);
    }
}

void LevelController::LoadMidiFile() {
    // Titles are written first, so they show even when the song fails to load. Each failure below
    // returns before Adopt, leaving `song` as it was.
    ShowTitleLabels();
    if (!midiFilePlayer) {
        log::Warning("LevelController: no MIDI player attached, the level is not loaded");
        return;
    }
    std::vector<uint8_t> bytes;
    bool readable = true;
    if (levelInfo.levelInfoType == LevelInfoType::UserDefined) {
        auto decoded = DecodeBase64(levelInfo.dataString);
        readable = decoded.has_value();
        if (decoded)
            bytes = std::move(*decoded);
    } else if (levelInfo.levelInfoType == LevelInfoType::Remote) {
        // An empty file is not reported here: `bytes` stays empty and goes to Load like any other
        // content.
        if (!levelInfo.file.empty())
            bytes = *levelInfo.file.bytes;
    } else {
        ShowMessage(kInvalidTypeMessage);
        return;
    }
    const double started = engine().time().unscaledTime;
    // Text that is not Base64 skips Load and takes the same failure path as a file the player
    // cannot read.
    std::string error = readable ? midiFilePlayer->Load(bytes) : "not Base64";
    if (!error.empty() || !midiFilePlayer->GetSong()) {
        log::Info("LevelController: song not loaded: " + error);
        ShowMessage(kUnreadableMessage);
        return;
    }
    // Checked before Adopt, so a song that is too large never reaches channel setup or layout. The
    // returned text is both the log entry and the message shown.
    if (std::string tooLarge = LevelSong::TooLargeToPlay(*midiFilePlayer->GetSong());
        !tooLarge.empty()) {
        log::Info("LevelController: " + tooLarge);
        ShowMessage(tooLarge);
        return;
    }
    song.Adopt(midiFilePlayer->SharedSong());
    song.SetScale(&tuning, levelInfo.speed);

    const midi::Song& s = song.song();
    // Both stay empty when the song has no note-on, and the log line then prints zeros for them.
    // First and last go by position in the event list.
    std::optional<midi::NoteEvent> firstOn, lastOn;
    for (const midi::NoteEvent& e : song.listEvents())
        if (e.Command == midi::kNoteOn) {
            if (!firstOn)
                firstOn = e;
            lastOn = e;
        }
    char line[512];
    std::snprintf(line, sizeof line,
                  "Song loaded: %.2f s, initial tempo %.2f BPM. Load time: %.2f milliseconds. "
                  "Full duration %.2f ms, first note-on %.2f ms (tick %lld), last note-on %.2f ms "
                  "(tick %lld), %d tracks, initial tempo %.2f, %d ticks per quarter, %zu events",
                  s.durationMs / 1000.0, s.InitialBpm(),
                  (engine().time().unscaledTime - started) * 1000.0, s.durationMs,
                  firstOn ? double(firstOn->RealTime) : 0.0,
                  firstOn ? (long long)firstOn->Tick : 0LL, lastOn ? double(lastOn->RealTime) : 0.0,
                  lastOn ? (long long)lastOn->Tick : 0LL, s.trackCount, s.InitialBpm(),
                  s.ticksPerQuarter, song.listEvents().size());
    log::Debug(line);

    // Must follow Adopt: the stream player's ticks per quarter are taken from the adopted song.
    // The start section comes last, once channels and instruments are set up.
    PrepareMidiPlayer();
    PrepareEventAndChannelData();
    InitializeChannelConfig();
    if (hud.introCanvas)
        hud.introCanvas->SetActive(true);
    GenerateStartSection();
}

void LevelController::PrepareMidiPlayer() {
    // The song player keeps note-offs, end-of-track events and tempo changes itself; the
    // stream player follows tempo changes too and counts in the song's ticks.
    if (midiStreamPlayer) {
        midiStreamPlayer->honourTempo = true;
        if (song.loaded())
            midiStreamPlayer->ticksPerQuarter = song.ticksPerQuarter();
    }
    if (midiFilePlayer) {
        midiFilePlayer->keepNoteOff = true;
        midiFilePlayer->keepEndTrack = true;
        midiFilePlayer->honourTempo = true;
    }
}

void LevelController::PrepareEventAndChannelData() {
    song.PrepareEventAndChannelData(levelInfo.activeTracks);
}

GameObject& LevelController::MakeIcon() {
    Transform* parent =
        hud.instrumentIconContainer ? &hud.instrumentIconContainer->transform() : nullptr;
    // A template replaces the plain icon entirely and need not supply an Image or a Button, which
    // is why callers check for both.
    if (instrumentIconTemplate)
        return instrumentIconTemplate(engine(), parent);
    GameObject& o = engine().CreateObject("Instrument Icon", parent);
    o.AddComponent<Image>();
    o.AddComponent<Button>();
    return o;
}

void LevelController::InitializeChannelConfig() {
    if (!song.loaded())
        return;
    ChannelPrograms programs;
    auto stored = updatedChannels.find(levelIndex());
    // A catalogue level loaded again reuses the programs stored under its index. Other levels get
    // fresh programs each time and store none, so they neither pick up nor overwrite those of a
    // catalogue level with the same index.
    if (stored == updatedChannels.end() || !request.FromCatalogue()) {
        programs = FreshChannelPrograms(song, levelInfo.interactiveChannels);
        if (request.FromCatalogue())
            updatedChannels[levelIndex()] = programs;
    } else {
        programs = stored->second;
    }
    if (hud.instrumentIconContainer)
        hud.instrumentIconContainer->SetActive(!programs.empty());

    const AppliedInstruments applied = ApplyChannelPrograms(song, programs, midiStreamPlayer);
    for (const auto& [channel, program] : applied.shown) {
        GameObject& icon = MakeIcon();
        channelInstrumentIcon[channel] = &icon;
        // Eight programs share a family icon, so program 40 uses entry 5. The size check below
        // leaves the sprite alone when the icon list is too short.
        const size_t family = size_t(program) / 8;
        if (Image* image = icon.GetComponent<Image>();
            image && family < instrumentFamilyIcons.size())
            image->sprite = instrumentFamilyIcons[family];
        if (Button* button = icon.GetComponent<Button>()) {
            const int32_t ch = channel;
            iconTaps_ += button->onClick.Subscribe([this, ch] {
                // Looked up at the moment of the tap, so the picker opens on the channel's current
                // patch rather than the one it had when the icon was made. The map gives an index
                // into fileEvents, and a channel that is no longer mapped is ignored.
                auto it = song.channelPatchMap.find(ch);
                if (it == song.channelPatchMap.end())
                    return;
                selectedChannel = ch;
                activePresetIndex = song.song().fileEvents.at(size_t(it->second)).patch;
                if (showInstrumentSelection)
                    showInstrumentSelection(activePresetIndex);
                // A song that has not started or is already paused is left as it is.
                if (midiFilePlayer && midiFilePlayer->IsPlaying() && !midiFilePlayer->IsPaused())
                    midiFilePlayer->Pause();
            });
        }
    }
    // Stands for the channels that got no icon of their own: half transparent and, unlike the
    // others, with no tap handler added.
    if (applied.more) {
        GameObject& more = MakeIcon();
        more.name = "More Instruments";
        if (Image* image = more.GetComponent<Image>()) {
            image->sprite = moreIcon;
            image->color.a = 0.5f;
        }
    }
}

// --- track layout

bool LevelController::GenerateStartSection() {
    // Tuning can change after loading, for instance in ApplyModeControlAndGeometry, so scale and
    // modes are refreshed before anything is placed. The stage is prepared ahead of the layout
    // because it receives the layout's hooks.
    song.SetScale(&tuning, levelInfo.speed);
    layout.modes = CurrentLayoutModes();
    if (stage)
        stage->Prepare();
    // On failure the title is not moved and stays where PlaceSongTitle left it.
    if (!layout.GenerateStartSection())
        return false;
    SlideSongTitleHome();
    return true;
}

void LevelController::PlaceSongTitle() {
    auto* onScreen = hud.songCanvas ? hud.songCanvas->GetComponent<RectTransform>() : nullptr;
    if (!onScreen)
        return;
    // The home position is saved before the title is offset, and SlideSongTitleHome later returns
    // to it. A second call without that slide in between would save the offset position as home.
    songCanvasPos = onScreen->anchoredPosition;
    onScreen->anchoredPosition.y += kSongTitleDrop;
}

void LevelController::SlideSongTitleHome() {
    auto* onScreen = hud.songCanvas ? hud.songCanvas->GetComponent<RectTransform>() : nullptr;
    if (!onScreen)
        return;
    tween::AnchorPos(*onScreen, songCanvasPos, 1.0).SetEase(Ease::OutExpo).SetLink(*hud.songCanvas);
}

bool LevelController::GenerateTilesNew() {
    song.SetScale(&tuning, levelInfo.speed);
    layout.modes = CurrentLayoutModes();
    // The conversion captures the player pointer, not the controller, so the player must outlive
    // its use by the layout. Without a player any earlier conversion stays in place.
    if (midiFilePlayer)
        layout.ticksToMs = [p = midiFilePlayer](double ticks) {
            return p->TicksToMsAtSpeed(ticks);
        };
    if (stage)
        stage->Prepare();
    return layout.GenerateTilesNew();
}

void LevelController::PrepareAutoPilotData() {
    // The zv:: prefix is needed because this method hides the free function of the same name.
    zv::PrepareAutoPilotData(layout.planes, tuning.controlType, tuning.width, song.optionNoteEvents,
                             MathOperation::operations, autoPilotCurve,
                             JudgedAhead(song.effectiveUnitsPerTick(), tuning.planeZOffset));
}

Vec3 LevelController::GetNotePositionFromPrevious(const midi::NoteEvent& note,
                                                  const midi::NoteEvent& previous,
                                                  const Vec3& previousPosition, float expectedX,
                                                  int planeNumber) {
    // Refreshed here too, since this can be called on its own, outside the generating methods.
    layout.modes = CurrentLayoutModes();
    return layout.GetNotePositionFromPrevious(note, previous, previousPosition, expectedX,
                                              planeNumber);
}

float LevelController::GetNoteXFromPrevious(const midi::NoteEvent& note,
                                            const midi::NoteEvent& previous, float previousX,
                                            float expectedX, int planeNumber) {
    layout.modes = CurrentLayoutModes();
    return layout.GetNoteXFromPrevious(note, previous, previousX, expectedX, planeNumber);
}

void LevelController::ApplyModeControlAndGeometry() {
    // Each case writes only the fields it names, and other modes write none, so whatever tuning
    // held before stays in the rest. Call this before generating, as the layout takes its control
    // type and scale from tuning.
    switch (LevelInfoMode()) {
        case LevelMode::PianoTiles:
            tuning.controlType = ControlType::Tap;
            tuning.playableWidth = 4.5f;
            tuning.gutterY = 0;
            tuning.unitsPerMillisecond = 0.02f;
            // A quarter of the playable width (4.5 / 4), so four tiles fit side by side.
            tuning.width = 1.125f;
            // The camera size is computed from playableWidth, so this has to come after it is set.
            if (cameras && cameras->cmTopdown)
                cameras->cmTopdown->orthographicSize =
                    PlayCameras::TopDownOrthographicSize(Screen::aspect(), tuning.playableWidth);
            break;
        case LevelMode::ZigZag:
            tuning.controlType = ControlType::ZigZag;
            tuning.gutterY = 0;
            tuning.gutterZ = 0;
            tuning.maxNodeLength = 100;
            tuning.playableWidth = 2.8f;
            tuning.initialSpace = 20;
            break;
        case LevelMode::RealMusic:
            tuning.controlType = ControlType::BeatSwipe;
            break;
        default:
            break;
    }
}

// --- score and outcome

void LevelController::PlaySuccess(bool isPerfect) {
    // The score and outcome calls from here to Resurrect do nothing while their controller is not
    // attached, so callers need no checks of their own.
    if (scoreController)
        scoreController->PlaySuccess(isPerfect);
}
void LevelController::UpdateScore() {
    if (scoreController)
        scoreController->UpdateScore();
}
void LevelController::SaveScoreValues() {
    if (scoreController)
        scoreController->SaveScoreValues();
}
void LevelController::LoseLevel() {
    if (outcome)
        outcome->LoseLevel();
}
void LevelController::WinLevel() {
    if (outcome)
        outcome->WinLevel();
}
void LevelController::Resurrect() {
    if (outcome)
        outcome->Resurrect();
}

// --- mode and flag properties

bool LevelController::DefaultModeDisabled() const {
    // Keyed by the level's localId in a static set, so the choice survives reloading the level
    // with a new controller.
    return defaultModeDisabled.count(levelInfo.localId) != 0;
}

void LevelController::SetDefaultModeDisabled(bool on) {
    if (on)
        defaultModeDisabled.insert(levelInfo.localId);
    else
        defaultModeDisabled.erase(levelInfo.localId);
}

RemoteRules LevelController::Remote() const {
    RemoteRules r;
    // These two are read on every call and follow remote changes at once, while the values below
    // are kept from their first read.
    r.optionGates = RemoteConfig::OPTION_GATES();
    r.finalStage = RemoteConfig::FINAL_STAGE();
    auto& once = runReads();
    if (!once.shouldDieImmediately)
        once.shouldDieImmediately = RemoteConfig::SHOULD_DIE_IMMEDIATELY();
    r.shouldDieImmediately = *once.shouldDieImmediately;
    // An Insane level leaves `difficulty` at its RemoteRules default and does not trigger the
    // remote read, so a later level of another hardness can still make it.
    if (levelInfo.hardness != LevelDifficulty::Insane) {
        if (!once.difficulty)
            once.difficulty = float(RemoteConfig::DIFFICULTY());
        r.difficulty = *once.difficulty;
    }
    r.pianoTilesSpeed = pianoTilesSpeed();
    return r;
}

LevelRules LevelController::Rules() const {
    // Built anew on each call and not cached, so a change to the level, profile or tuning counts
    // from the next query.
    return LevelRules::From(levelInfo, DefaultModeDisabled(), Profile(), tuning, Remote());
}

bool LevelController::ShouldHideCountdown() const {
    // Without a player the position counts as 0, the start of the song.
    return Rules().ShouldHideCountdown(midiFilePlayer ? midiFilePlayer->PositionMs() : 0.0);
}
float LevelController::pianoTilesSpeed() const {
    // Kept after the first read, so the speed does not change partway when the remote value does.
    if (!pianoTilesSpeed_)
        pianoTilesSpeed_ = float(RemoteConfig::PIANO_TILES_SPEED());
    return *pianoTilesSpeed_;
}

LayoutModes LevelController::CurrentLayoutModes() const {
    const LevelRules r = Rules();
    LayoutModes m;
    // Taken from tuning rather than from the rules, unlike the mode flags below, so it reflects
    // whatever ApplyModeControlAndGeometry last set.
    m.controlType = tuning.controlType;
    m.pianoTiles = r.PianoTiles();
    m.zigZag = r.ZigZag();
    m.autoPlay = r.AutoPlay();
    m.zenMode = r.ZenMode();
    m.userLevel = r.IsUserLevel();
    m.hideOptions = r.ShouldHideOptions();
    m.hideMidAir = r.ShouldHideMidAir();
    m.hideStars = r.ShouldHideStars();
    m.disableFinal = r.ShouldDisableFinal();
    m.showBackgroundEvents = r.ShowBackgroundEvents();
    m.difficulty = r.Difficulty();
    m.maxHorizontalSpeed = levelInfo.maxHorizontalSpeed;
    return m;
}

}  // namespace zv
