// Keeps the level in step with the song, the one clock: each played note is judged against the
// character's sideways position (hit, or detuned miss, blink, loss), the active note region
// follows the notes, and the last note opens the final stage. The level controller owns one.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/midi/event.h"
#include "platform/midi/song_player.h"

namespace zv {

class LevelController;
class NotePlane;
class PlayLink;
class PlayerController;
class RecordedTrack;

class MusicLoop {
  public:
    // The player's audio offset in milliseconds (0 by default), the one place it is kept:
    // positive when the sound reaches the ear later than the song's clock says, which holds
    // the character back by that much so that what is seen meets what is heard.
    static inline int audioOffsetMs = 0;
    static void ResetStatics() { audioOffsetMs = 0; }

    static constexpr double kMaxRunDistance = 200000;
    static constexpr int kPlayReportSeconds = 15;
    static constexpr int kTestNote = 66, kTestVelocity = 100, kTestDurationMs = 500;
    static constexpr double kTrackDriftSeconds = 0.02;

    // `level` and `link` must outlive the loop.
    MusicLoop(LevelController& level, PlayLink& link);
    ~MusicLoop();
    MusicLoop(const MusicLoop&) = delete;
    MusicLoop& operator=(const MusicLoop&) = delete;

    // Subscribes to the level's song player (batches, the hook before each event, the end).
    void Connect();
    void Disconnect();

    // --- the operations the level controller delegates
    void MidiReadEvents(const std::vector<midi::NoteEvent>& events);
    void HandleMidiEvent(midi::NoteEvent& event);
    void EndPlay(std::string_view name, midi::EndReason reason);
    void UpdateNote();
    void UpdateChannelPreset(int preset);
    void PlayOneNote(int channel);
    // Every frame: advances the players (when `advancePlayers`), the run's upper bound, the
    // piano-tile taps.
    void EveryFrame();
    // After every frame's updates: the song's speed, progress, the recorded track, the play
    // reports.
    void AfterUpdates();

    // The character; PlayerController::instance when unset.
    PlayerController* character = nullptr;
    // The frame loop moves the song and stream players by real time here; off when
    // something else drives them.
    bool advancePlayers = true;

    // Song seconds rounded as the play reports count them (halves to even).
    static int RoundSeconds(double seconds);

  private:
    PlayerController* Character() const;
    // The link's track, else the one start-up loaded on the level's object.
    RecordedTrack* Track() const;
    void EnterFinalStage();
    void AdvanceActiveRegion(int32_t index);
    bool IsActiveTrack(int64_t track) const;
    void TapPianoTiles();

    LevelController& level_;
    PlayLink& link_;
    // The shift given to each sounding note, so that its note-off stops the detuned key.
    int8_t shift_[16][128] = {};
    bool connected_ = false;
    Subscription read_, hook_, end_;
};

// Runs a loop's two steps on the engine's frames: the every-frame step in Update, the other
// after the frame's updates. For a scene whose level controller does not call them itself.
class MusicLoopRunner : public Component {
  public:
    MusicLoop* loop = nullptr;

  protected:
    void Update() override {
        if (loop)
            loop->EveryFrame();
    }
    void LateUpdate() override {
        if (loop)
            loop->AfterUpdates();
    }
};

}  // namespace zv
