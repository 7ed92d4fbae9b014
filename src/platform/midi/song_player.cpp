/*
 * Turns elapsed real time into timed synthesizer commands and callbacks. clock_ counts output
 * samples and moves even when playback is stopped or paused, while positionMs_ is song time and
 * stands still then. Advance collects the events between the old and new position, reports them,
 * then has Send stamp them by mapping song time back onto the sample clock. The transport methods
 * bump generation_, which is how Advance notices that a callback stopped or moved playback and
 * drops the rest of its batch.
 */
#include "platform/midi/song_player.h"

#include <algorithm>
#include <cmath>

#include "platform/midi/reader.h"

namespace zv::midi {

SongPlayer::SongPlayer(SynthSink* sink, int sampleRate) : sampleRate_(sampleRate) {
    SetSink(sink);
}

void SongPlayer::SetSink(SynthSink* sink) {
    sink_ = sink;
    if (sink_)
        sampleRate_ = sink_->SampleRate();
}

std::string SongPlayer::Load(std::span<const uint8_t> bytes) {
    ReadResult r = ReadSong(bytes);
    if (!r)
        return r.error;
    SetSong(std::shared_ptr<Song>(std::move(r.song)));
    return {};
}

void SongPlayer::SetSong(std::shared_ptr<Song> song) {
    // Stopping first means an onEnd handler still sees the old song.
    Stop();
    song_ = std::move(song);
    if (song_) {
        // flat_ serves honourTempo == false. A fixed-rate map is copied because Add ignores tempos
        // on it; otherwise the tempo added at tick 0 overwrites the 120 BPM segment a new map
        // starts with.
        flat_ = song_->tempoMap.IsFixed() ? song_->tempoMap : TempoMap(song_->ticksPerQuarter);
        if (!song_->tempoMap.IsFixed())
            flat_.Add(0, song_->initialTempo);
    }
}

const TempoMap& SongPlayer::Timeline() const {
    // Needs a song, so callers test song_ first.
    return honourTempo ? song_->tempoMap : flat_;
}

void SongPlayer::Play() {
    if (!song_)
        return;
    ++generation_;
    // Both tests are needed: a song can run on in silence after its last event until TickLast, and
    // Play in that tail must carry on rather than rewind.
    if (cursor_ >= song_->events.size() && positionMs_ >= DurationMs()) {
        cursor_ = 0;
        positionMs_ = 0;
    }
    playing_ = true;
    paused_ = false;
    Schedule(Now(), {.kind = SynthCommand::Kind::Volume, .volume = volume_});
    SilenceAndChase();
    onStart.Invoke();
}

void SongPlayer::Pause() {
    if (!playing_ || paused_)
        return;
    ++generation_;
    paused_ = true;
    Schedule(Now(), {.kind = SynthCommand::Kind::AllNotesOff, .channel = -1});
}

void SongPlayer::Resume() {
    if (!playing_ || !paused_)
        return;
    ++generation_;
    paused_ = false;
}

void SongPlayer::Stop() {
    // Read before the flags are cleared. onEnd runs last, so a handler that calls Play is not
    // undone by the resets.
    const bool was = playing_;
    ++generation_;
    playing_ = paused_ = false;
    cursor_ = 0;
    positionMs_ = 0;
    Schedule(Now(), {.kind = SynthCommand::Kind::AllNotesOff, .channel = -1});
    if (was)
        onEnd.Invoke(EndReason::Stopped);
}

void SongPlayer::SeekCursor(double ms) {
    if (!song_)
        return;
    ++generation_;
    const auto& ev = song_->events;
    // Needs events in time order. With events at 0, 500, 500 and 1000 ms, seeking to 500 gives
    // cursor 1, so both events at 500 still play.
    auto it = std::partition_point(ev.begin(), ev.end(),
                                   [&](const NoteEvent& e) { return EventMs(e) < ms; });
    cursor_ = size_t(it - ev.begin());
    positionMs_ = std::max(0.0, ms);
    // While stopped there is nothing to restore, as Play does it. Paused counts as playing here.
    if (playing_)
        SilenceAndChase();
}

void SongPlayer::SetTick(int64_t tick) {
    if (!song_)
        return;
    // SeekCursor writes cursor_ too, so the search by tick has to come after it.
    SeekCursor(Timeline().MsAt(double(std::max<int64_t>(0, tick))));
    // Events exactly at `tick` play next even when two ticks share a millisecond value.
    const auto& ev = song_->events;
    cursor_ = size_t(std::partition_point(ev.begin(), ev.end(),
                                          [&](const NoteEvent& e) { return e.Tick < tick; }) -
                     ev.begin());
}

void SongPlayer::SetTimeMs(double ms) {
    SeekCursor(ms);
}

double SongPlayer::CurrentTickExact() const {
    return song_ ? Timeline().TickAt(positionMs_) : 0.0;
}

int64_t SongPlayer::CurrentTick() const {
    // Converting to milliseconds and back can land just under a whole tick; the small addition
    // keeps 479.9999999999 from being reported as 479.
    return int64_t(std::floor(CurrentTickExact() + 1e-9));
}

const TempoSegment& SongPlayer::CurrentSegment() const {
    static const TempoSegment none{};
    return song_ ? Timeline().SegmentAt(CurrentTickExact()) : none;
}

double SongPlayer::TicksPerSecond() const {
    return 1000.0 / CurrentSegment().ratio;
}

double SongPlayer::TicksToMsAtSpeed(double ticks) const {
    if (!song_)
        return 0;
    // At 1.0417 ms per tick, 480 ticks last 500 ms, or 250 at speed 2. Speed 0 counts as 1 to
    // avoid dividing by zero.
    const double base = Timeline().Segments().front().ratio;
    return ticks * base / (speed_ > 0 ? speed_ : 1);
}

double SongPlayer::DurationMs() const {
    return song_ ? Timeline().MsAt(double(song_->TickLast)) : 0.0;
}

void SongPlayer::SetVolume(float volume) {
    volume_ = fadeTo_ = std::clamp(volume, 0.f, 1.f);
    fadeLength_ = 0;
    Schedule(Now(), {.kind = SynthCommand::Kind::Volume, .volume = volume_});
}

void SongPlayer::FadeVolume(float to, double seconds) {
    if (seconds <= 0)
        return SetVolume(to);
    // Starting from the present level keeps a fade begun during another one from jumping.
    fadeFrom_ = volume_;
    fadeTo_ = std::clamp(to, 0.f, 1.f);
    fadeTime_ = 0;
    fadeLength_ = seconds;
}

void SongPlayer::ForcePreset(int channel, int program) {
    if (channel < 0 || channel > 15)
        return;
    Schedule(Now(), {.kind = SynthCommand::Kind::ForcePreset,
                     .channel = int8_t(channel),
                     .a = int16_t(std::clamp(program, 0, 127)),
                     .b = 1});
}

void SongPlayer::ReleasePreset(int channel) {
    if (channel < 0 || channel > 15)
        return;
    Schedule(Now(), {.kind = SynthCommand::Kind::ForcePreset, .channel = int8_t(channel), .b = 0});
}

void SongPlayer::Schedule(int64_t sample, const SynthCommand& c) {
    if (sink_)
        sink_->Schedule(sample, c);
}

void SongPlayer::SilenceAndChase() {
    Schedule(Now(), {.kind = SynthCommand::Kind::AllNotesOff, .channel = -1});
    if (!song_ || cursor_ == 0 || !sink_)
        return;
    // Restore the instruments and controllers in force at the new position.
    int program[16];
    int bend[16];
    int16_t control[16][128];
    // -1 means not seen, because 0 is a valid program, bend and controller value.
    std::fill(std::begin(program), std::end(program), -1);
    std::fill(std::begin(bend), std::end(bend), -1);
    for (auto& row : control)
        std::fill(std::begin(row), std::end(row), int16_t(-1));
    // cursor_ indexes events, so this relies on fileEvents lining up with it entry by entry. Later
    // values overwrite earlier ones: controller 7 set to 100 and then 64 yields one command with
    // 64.
    for (size_t i = 0; i < cursor_; ++i) {
        const FileEvent& f = song_->fileEvents[i];
        if (!f.channel)
            continue;
        // File events count channels from 1, with 0 for none; commands count from 0.
        const int ch = f.channel - 1;
        if (f.commandCode == kProgramChange)
            program[ch] = f.patch;
        if (f.commandCode == kPitchBend)
            bend[ch] = f.value;
        if (f.commandCode == kControlChange)
            control[ch][f.noteNumber] = f.velocity;
    }
    const int64_t now = Now();
    for (int ch = 0; ch < 16; ++ch) {
        const int8_t c8 = int8_t(ch);
        if (program[ch] >= 0) {
            Schedule(
                now,
                {.kind = SynthCommand::Kind::Program, .channel = c8, .a = int16_t(program[ch])});
        }
        for (int cc = 0; cc < 128; ++cc) {
            if (control[ch][cc] >= 0) {
                Schedule(now, {.kind = SynthCommand::Kind::Control,
                               .channel = c8,
                               .a = int16_t(cc),
                               .b = control[ch][cc]});
            }
        }
        if (bend[ch] >= 0) {
            Schedule(
                now,
                {.kind = SynthCommand::Kind::PitchBend, .channel = c8, .a = int16_t(bend[ch])});
        }
    }
}

void SongPlayer::Send(const NoteEvent& e, int64_t sample) {
    using K = SynthCommand::Kind;
    // Values are clamped before narrowing, since an onEvent handler may have changed them.
    const int8_t ch = int8_t(std::clamp(e.Channel, 0, 15));
    const auto v = [](int x) { return int16_t(std::clamp(x, 0, 127)); };
    switch (e.Command) {
        case kNoteOn:
            Schedule(sample, {.kind = e.Velocity > 0 ? K::NoteOn : K::NoteOff,
                              .channel = ch,
                              .a = v(e.Value),
                              .b = v(e.Velocity)});
            break;
        case kNoteOff:
            Schedule(sample, {.kind = K::NoteOff, .channel = ch, .a = v(e.Value)});
            break;
        case kControlChange:
            Schedule(sample,
                     {.kind = K::Control, .channel = ch, .a = v(e.Value), .b = v(e.Velocity)});
            break;
        case kProgramChange:
            Schedule(sample, {.kind = K::Program, .channel = ch, .a = v(e.Value)});
            break;
        case kPitchBend:
            Schedule(
                sample,
                {.kind = K::PitchBend, .channel = ch, .a = int16_t(std::clamp(e.Value, 0, 16383))});
            break;
        case kChannelPressure:
            Schedule(sample, {.kind = K::ChannelPressure, .channel = ch, .a = v(e.Value)});
            break;
        case kKeyPressure:
            Schedule(sample,
                     {.kind = K::KeyPressure, .channel = ch, .a = v(e.Value), .b = v(e.Velocity)});
            break;
        default:
            break;
    }
}

void SongPlayer::Advance(double realSeconds) {
    // Written this way so that NaN becomes 0 as well as negative values.
    if (!(realSeconds > 0))
        realSeconds = 0;
    const double s0 = clock_;
    // The clock moves before the callbacks run, so a Stop made in a handler is stamped at the end
    // of this step rather than its start.
    clock_ += realSeconds * sampleRate_;
    if (sink_)
        sink_->Clock(int64_t(s0 + 0.5));

    if (fadeLength_ > 0) {
        // Fades follow real time, so they run on while paused and ignore the speed. From 1 to 0
        // over 2 s, the first 0.5 s gives k = 0.25 and volume 0.75.
        fadeTime_ += realSeconds;
        const double k = std::min(1.0, fadeTime_ / fadeLength_);
        volume_ = float(fadeFrom_ + (fadeTo_ - fadeFrom_) * k);
        if (k >= 1)
            fadeLength_ = 0;
        Schedule(int64_t(s0 + 0.5), {.kind = SynthCommand::Kind::Volume, .volume = volume_});
    }

    if (!song_ || !playing_ || paused_ || speed_ <= 0)
        return;
    const double p0 = positionMs_;
    const double p1 = p0 + realSeconds * 1000.0 * speed_;
    const NoteEvents& events = song_->events;
    batch_.clear();
    batchMs_.clear();
    while (cursor_ < events.size()) {
        // Timed from the stored record: the event itself is built only once it is due.
        const StoredEvent& r = song_->records[cursor_];
        const double ms = Timeline().MsAt(double(r.tick));
        // An event exactly at p1 belongs to this step; the cursor moves past it, so the next step
        // does not repeat it.
        if (ms > p1)
            break;
        NoteEvent e = events[cursor_];
        // The game may have changed the instrument in the file event.
        if (e.Command == kProgramChange)
            e.Value = r.patch;
        batch_.push_back(e);
        batchMs_.push_back(ms);
        ++cursor_;
    }
    // Cursor and position are settled before any event callback, so a seek made in a handler is
    // not overwritten afterwards.
    positionMs_ = p1;

    const uint64_t gen = generation_;
    if (!batch_.empty()) {
        reported_.clear();
        for (const NoteEvent& e : batch_) {
            if (!keepNoteOff &&
                (e.Command == kNoteOff || (e.Command == kNoteOn && e.Velocity == 0)))
                continue;
            if (!keepEndTrack && e.Command == kMeta && e.Meta == kMetaEndOfTrack)
                continue;
            reported_.push_back(e);
        }
        if (!reported_.empty())
            onEventsRead.Invoke(reported_);
        // Sample of song time ms: the clock moved by (ms - p0) / speed of real time.
        const double samplesPerMs = sampleRate_ / 1000.0 / speed_;
        for (size_t i = 0; i < batch_.size() && gen == generation_; ++i) {
            NoteEvent e = batch_[i];
            onEvent.Invoke(e);
            // The handler may have stopped or moved playback, and sending its event now would
            // sound it after the silence.
            if (gen != generation_)
                break;
            // At 44100 Hz and speed 2 a song millisecond is 22.05 samples, so an event 10 ms past
            // p0 lands 220.5 samples after s0. One timed before p0 goes out at the step's start.
            const double at = s0 + std::max(0.0, batchMs_[i] - p0) * samplesPerMs;
            Send(e, int64_t(at + 0.5));
        }
    }
    // The generation is tested first: once a handler has replaced the song, `events` may refer to
    // a destroyed list. The position stays at the end, which Play recognises and rewinds.
    if (gen == generation_ && playing_ && cursor_ >= events.size() && positionMs_ >= DurationMs()) {
        playing_ = false;
        ++generation_;
        onEnd.Invoke(EndReason::EndOfSong);
    }
}

}  // namespace zv::midi
