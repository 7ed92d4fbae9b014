// Plays a loaded song: the frame loop advances it by real time, it moves through the song at
// its speed, reports each batch of events playback reached (main thread, frame granularity)
// and sends the same events to a synthesizer stamped with their exact sample, so what is heard
// does not move with the frame rate. Deterministic for a given sequence of Advance() calls.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/midi/song.h"
#include "platform/midi/synth_sink.h"

namespace zv::midi {

enum class EndReason { EndOfSong, Stopped };

class SongPlayer {
  public:
    explicit SongPlayer(SynthSink* sink = nullptr, int sampleRate = 44100);

    // Sends to `sink` from now on (null: silent). Its sample rate replaces the player's.
    void SetSink(SynthSink* sink);
    SynthSink* Sink() const { return sink_; }

    // Replaces the song and stops; returns the reader's error, empty on success (the old
    // song stays on failure).
    std::string Load(std::span<const uint8_t> bytes);
    void SetSong(std::shared_ptr<Song> song);
    Song* GetSong() { return song_.get(); }
    const Song* GetSong() const { return song_.get(); }
    std::shared_ptr<Song> SharedSong() const { return song_; }

    // Starts from the current position (from the start once the song has ended).
    void Play();
    void Pause();
    void Resume();
    // Back to the start; raises onEnd(Stopped) when it was playing.
    void Stop();
    bool IsPlaying() const { return playing_; }  // stays true while paused
    bool IsPaused() const { return paused_; }
    bool IsClockRunning() const { return playing_ && !paused_ && speed_ > 0; }

    void SetSpeed(double speed) { speed_ = speed > 0 ? speed : 0; }
    double Speed() const { return speed_; }

    // Positions; events at or after the new position are played next.
    void SetTick(int64_t tick);
    void SetTimeMs(double ms);
    // Song milliseconds already played (speed applied), and the tick they reach.
    double PositionMs() const { return positionMs_; }
    double CurrentTickExact() const;
    int64_t CurrentTick() const;
    // Ticks in 1000 ms at the tempo in force at the current position.
    double TicksPerSecond() const;
    const TempoSegment& CurrentSegment() const;
    // Milliseconds of `ticks` at the song's initial tempo, divided by the speed.
    double TicksToMsAtSpeed(double ticks) const;
    double DurationMs() const;

    // Global volume 0-1, and a fade of it over real seconds.
    void SetVolume(float volume);
    float Volume() const { return volume_; }
    void FadeVolume(float to, double seconds);

    // A program change on `channel` always selects `program` until released.
    void ForcePreset(int channel, int program);
    void ReleasePreset(int channel);

    // Moves the player's clock by `realSeconds` of real time.
    void Advance(double realSeconds);
    // The player's clock in output samples.
    int64_t ClockSample() const { return int64_t(clock_); }
    int SampleRate() const { return sampleRate_; }

    // What the batch notice includes; every event still reaches the synthesizer.
    bool keepNoteOff = true;
    bool keepEndTrack = true;
    // Off: the whole song plays at its initial tempo.
    bool honourTempo = true;

    Event<const std::vector<NoteEvent>&> onEventsRead;
    // Before each event is sounded; the handler may change the event.
    Event<NoteEvent&> onEvent;
    Event<> onStart;
    Event<EndReason> onEnd;

  private:
    const TempoMap& Timeline() const;
    double EventMs(const NoteEvent& e) const { return Timeline().MsAt(double(e.Tick)); }
    int64_t Now() const { return int64_t(clock_ + 0.5); }
    void Send(const NoteEvent& e, int64_t sample);
    void Schedule(int64_t sample, const SynthCommand& c);
    void SilenceAndChase();
    void SeekCursor(double ms);

    SynthSink* sink_ = nullptr;
    int sampleRate_ = 44100;
    std::shared_ptr<Song> song_;
    TempoMap flat_;
    size_t cursor_ = 0;
    double positionMs_ = 0;
    double clock_ = 0;
    double speed_ = 1;
    bool playing_ = false;
    bool paused_ = false;
    uint64_t generation_ = 0;  // changes on every transport action, so handlers can interrupt
    float volume_ = 1;
    float fadeFrom_ = 1, fadeTo_ = 1;
    double fadeTime_ = 0, fadeLength_ = 0;
    std::vector<NoteEvent> batch_, reported_;
    std::vector<double> batchMs_;
};

}  // namespace zv::midi
