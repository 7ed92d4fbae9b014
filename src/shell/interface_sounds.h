// The game's interface sounds: short phrases played once through a stream player of their
// own, so they need no sample files and follow the SoundFont in use. The app connects that
// player to the mixer (ShellAudio); with no connection the sounds are silent.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/midi/stream_player.h"

namespace zv {

struct SoundNote {
    int key = 60;
    int velocity = 80;
    double startMs = 0;
    double durationMs = 100;
};

// One interface sound: a General MIDI program and a few notes on a channel of its own.
struct SoundClip {
    std::string name;
    int channel = 0;
    int program = 0;
    std::vector<SoundNote> notes;

    bool empty() const { return notes.empty(); }
    double LengthMs() const;
};

// The built-in clips.
namespace interface_sounds {
SoundClip SongSelect();
SoundClip NotEnoughDiamonds();
SoundClip SpendDiamonds();
SoundClip PickDiamond();
SoundClip PickStar();
SoundClip EarnedStarUi();
SoundClip MultiplyDiamonds();
// The buttons' five.
SoundClip Select();
SoundClip Deselect();
SoundClip Correct();
SoundClip Wrong();
SoundClip Finish();
}  // namespace interface_sounds

// Plays clips once; advance it every frame on real time.
class SoundSource {
  public:
    SoundSource();

    // Louder or softer by `volumeScale` (an amplitude factor; velocities are clamped to the
    // MIDI range); 0 plays nothing.
    void PlayOneShot(const SoundClip& clip, float volumeScale = 1);
    void Advance(double realSeconds) { player_.Advance(realSeconds); }
    void SetSink(midi::SynthSink* sink) { player_.SetSink(sink); }
    bool connected() const { return player_.IsReady(); }

    // What was asked to play, for diagnostics and tests.
    int playCount() const { return playCount_; }
    const std::string& lastClip() const { return lastClip_; }

  private:
    midi::StreamPlayer player_;
    int playCount_ = 0;
    std::string lastClip_;
};

// Where the shell's sound goes: the app installs the interface sounds' synthesizer input
// and the master volume of everything that sounds.
struct ShellAudio {
    midi::SynthSink* interfaceSink = nullptr;
    std::function<void(float)> setMasterVolume;

    static ShellAudio& Current();
    static void Reset();

    // Remembers the volume (0-1) and hands it to the app.
    static void SetMasterVolume(float volume);
    static float MasterVolume();
};

}  // namespace zv
