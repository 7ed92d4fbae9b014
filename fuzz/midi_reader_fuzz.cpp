// Fuzz target for the MIDI reader: any bytes must give a song or an error, never a crash, a
// hang or unbounded memory; a song that is read must keep the reader's promises, and the
// player must get through it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/midi/reader.h"
#include "platform/midi/song_player.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

class CountingSink final : public zv::midi::SynthSink {
  public:
    int SampleRate() const override { return 8000; }
    void Clock(int64_t now) override { now_ = now; }
    void Schedule(int64_t sample, const zv::midi::SynthCommand&) override { Check(sample >= now_); }

  private:
    int64_t now_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::midi::ReadOptions options;
    options.maxBytes = 1 << 20;
    options.maxEvents = 1 << 18;
    zv::midi::ReadResult r = zv::midi::ReadSong(std::span<const uint8_t>(data, size), options);
    Check(r.song != nullptr || !r.error.empty());
    if (!r)
        return 0;
    const zv::midi::Song& s = *r.song;
    Check(s.events.size() == s.fileEvents.size());
    for (size_t i = 0; i < s.events.size(); ++i) {
        const zv::midi::FileEvent& f = s.fileEvents[i];
        Check(s.events[i].Index == int32_t(i));
        if (i)
            Check(s.events[i - 1].Tick <= s.events[i].Tick);
        if (f.pair >= 0) {
            Check(size_t(f.pair) < s.fileEvents.size());
            Check(s.fileEvents[size_t(f.pair)].pair == int32_t(i));
        }
    }
    const auto& segs = s.tempoMap.Segments();
    for (size_t i = 1; i < segs.size(); ++i)
        Check(segs[i - 1].fromTick < segs[i].fromTick);

    CountingSink sink;
    zv::midi::SongPlayer player(&sink);
    player.SetSong(std::make_shared<zv::midi::Song>(std::move(*r.song)));
    player.Play();
    for (int i = 0; i < 64 && player.IsPlaying(); ++i)
        player.Advance(i < 8 ? 0.02 : 1e6);
    return 0;
}
