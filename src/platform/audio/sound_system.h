// Where the game's players send their notes: one synthesizer input for the song, one for
// single notes (the stream player) and one for interface sounds, plus the master volume and
// the SoundFont in use. The app installs the desktop system (FluidSynth through the mixer to
// the sound card); until then, and in headless runs, the silent system is current and the
// players simply have no sink.
#pragma once
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/audio/recorded_track.h"
#include "platform/midi/synth_sink.h"

namespace zv::audio {

class SoundSystem {
  public:
    virtual ~SoundSystem() = default;

    // Null when nothing sounds.
    virtual midi::SynthSink* SongSink() { return nullptr; }
    virtual midi::SynthSink* StreamSink() { return nullptr; }
    virtual midi::SynthSink* InterfaceSink() { return nullptr; }

    // 0-1 for everything that sounds.
    virtual void SetMasterVolume(float) {}
    // The loaded song's loudness trim (a factor), on top of the song player's volume.
    virtual void SetSongGain(float) {}
    // The SoundFonts the player can choose from, and the one in use (an index of that list).
    virtual std::vector<std::filesystem::path> SoundFonts() const { return {}; }
    virtual int SelectedSoundFont() const { return 0; }
    virtual bool SelectSoundFont(int) { return false; }
    // A player for one recorded track, heard while it lives; the silent system's keeps time
    // without sound.
    virtual std::unique_ptr<TrackPlayback> CreateTrack() { return std::make_unique<SilentTrack>(); }

    static SoundSystem& Current();
    // Makes `system` current (null: back to the silent one); the caller keeps it alive.
    static void Install(SoundSystem* system);
};

}  // namespace zv::audio
