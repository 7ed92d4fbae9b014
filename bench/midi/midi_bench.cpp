// Reading speed, offline rendering speed and onset accuracy of the MIDI platform.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "platform/audio/fluid/fluid_synthesizer.h"
#include "platform/audio/mixer.h"
#include "platform/audio/offline_renderer.h"
#include "platform/audio/soundfonts.h"
#include "platform/midi/reader.h"
#include "platform/midi/song_player.h"
#include "platform/midi/synth_sink.h"
#include "platform/midi/writer.h"

namespace {

using namespace zv;

// About one million events: 16 channels of notes with program changes, controllers and tempo
// changes, as a writer-made file without running status; one track per channel, or everything
// in one track (no merge of tracks needed).
std::vector<uint8_t> MakeMillionEventFile(bool oneTrack) {
    midi::SongWriter w(480);
    midi::SongWriter::Track& c = w.AddTrack("tempo");
    // One change every 7680 ticks, or 16 beats, with tempos from 90 to 169: 90, 127, 164, 121 and
    // so on. The last falls at tick 1528320, well before the notes end.
    for (int i = 0; i < 200; ++i)
        c.Tempo(i * 7680, 90 + (i * 37) % 80);
    // The fixed seed gives the same file on each run, so timings can be compared.
    std::mt19937 rng(1);
    for (int t = 0; t < 16; ++t) {
        // In the one-track case all channels share the tempo track and are added one after
        // another, so the ticks handed to the writer start again near zero for each channel.
        midi::SongWriter::Track& tr = oneTrack ? c : w.AddTrack("track " + std::to_string(t));
        tr.Program(0, t, t * 8);
        int64_t tick = 0;
        // 16 channels of 31000 notes give 496000 notes, or 992000 on and off events. The constant
        // in BM_MillionEventSongMemory depends on these counts.
        for (int n = 0; n < 31000; ++n) {
            tick += 60 + int(rng() % 4) * 60;
            // Lengths of 30 to 429 ticks against gaps of 60 to 240 let notes of one channel
            // overlap.
            tr.Note(tick, t, 36 + int(rng() % 60), 40 + int(rng() % 80), 30 + int(rng() % 400));
            if (n % 100 == 0)
                tr.Controller(tick, t, 7, int(rng() % 128));
        }
    }
    return w.Bytes();
}

// The file is built on the first call and shared by the benchmarks that read it. They call this
// before their timed loop, so building it is not measured.
const std::vector<uint8_t>& MillionEventFile() {
    static const std::vector<uint8_t> bytes = MakeMillionEventFile(false);
    return bytes;
}

void BM_ReadMillionEvents(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = MillionEventFile();
    size_t events = 0;
    for (auto _ : state) {
        // A fresh result is made and destroyed in each pass, so allocating and freeing the song is
        // part of the time, unlike in the variants that reuse storage.
        midi::ReadResult r = midi::ReadSong(bytes);
        if (!r)
            state.SkipWithError(r.error.c_str());
        events = r.song->events.size();
        benchmark::DoNotOptimize(r.song->records.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
    state.counters["events"] = double(events);
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_ReadMillionEvents)->Unit(benchmark::kMillisecond);

// The same with a reader and a song whose memory is reused, as a second load would.
void BM_ReadMillionEventsReusingStorage(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = MillionEventFile();
    midi::Song song;
    midi::Reader reader;
    for (auto _ : state) {
        // Reader and song live outside the loop and keep their memory between passes. An empty
        // string means success.
        const std::string err = reader.Read(bytes, song);
        if (!err.empty())
            state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(song.records.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadMillionEventsReusingStorage)->Unit(benchmark::kMillisecond);

void BM_ReadMillionEventsOneTrackReusingStorage(benchmark::State& state) {
    // Static because the library may call this function several times while it settles on an
    // iteration count.
    static const std::vector<uint8_t> bytes = MakeMillionEventFile(true);
    midi::Song song;
    midi::Reader reader;
    for (auto _ : state) {
        const std::string err = reader.Read(bytes, song);
        if (!err.empty())
            state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(song.records.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
    state.counters["events"] = double(song.events.size());
}
BENCHMARK(BM_ReadMillionEventsOneTrackReusingStorage)->Unit(benchmark::kMillisecond);

// The game's own songs, read one after another from memory, as the catalogue does.
const std::vector<std::vector<uint8_t>>& SongFixtures() {
    // The folder is scanned and its files loaded once, on first use, so disk access stays out of
    // the timed loops.
    static const std::vector<std::vector<uint8_t>> files = [] {
        std::vector<std::filesystem::path> paths;
        for (const auto& e : std::filesystem::directory_iterator(ZV_SONGS_DIR)) {
            if (e.path().extension() == ".mid")
                paths.push_back(e.path());
        }
        // Directory iteration has no defined order, so sorting keeps the reading order the same
        // between runs.
        std::sort(paths.begin(), paths.end());
        std::vector<std::vector<uint8_t>> out;
        for (const auto& p : paths) {
            out.emplace_back();
            midi::LoadFileBytes(p, out.back());
        }
        return out;
    }();
    return files;
}

// Shared body of the two fixture benchmarks: with reuse, one reader and one song serve all the
// files; without it, each file gets a new song, whose size is added up.
void ReadFixtures(benchmark::State& state, bool reuse) {
    const auto& files = SongFixtures();
    size_t bytes = 0, memory = 0;
    for (const auto& f : files)
        bytes += f.size();
    midi::Reader reader;
    midi::Song song;
    for (auto _ : state) {
        // Reset in each pass so that the sum covers the files once, however many iterations run.
        memory = 0;
        for (const auto& f : files) {
            if (reuse) {
                const std::string err = reader.Read(f, song);
                if (!err.empty())
                    state.SkipWithError(err.c_str());
                benchmark::DoNotOptimize(song.records.data());
            } else {
                midi::ReadResult r = midi::ReadSong(f);
                if (!r)
                    state.SkipWithError(r.error.c_str());
                else
                    memory += r.song->MemoryBytes();
                benchmark::DoNotOptimize(r.song.get());
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["files"] = double(files.size());
    // The reusing path never adds to memory, so the ratio is reported only for fresh songs.
    if (!reuse)
        state.counters["memory_x_file"] = double(memory) / double(bytes);
}
void BM_ReadSongFixtures(benchmark::State& state) {
    ReadFixtures(state, false);
}
void BM_ReadSongFixturesReusingStorage(benchmark::State& state) {
    ReadFixtures(state, true);
}
BENCHMARK(BM_ReadSongFixtures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSongFixturesReusingStorage)->Unit(benchmark::kMicrosecond);

// What a loaded song holds against its file size (at most 8x).
void BM_MillionEventSongMemory(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = MillionEventFile();
    size_t memory = 0;
    for (auto _ : state) {
        midi::ReadResult r = midi::ReadSong(bytes);
        memory = r ? r.song->MemoryBytes() : 0;
        benchmark::DoNotOptimize(r.song.get());
    }
    state.counters["memory_x_file"] = double(memory) / double(bytes.size());
    // The divisor is the event count of the generated file: 992000 note events, 4960 controllers,
    // 16 programs, 200 tempos, and a name and an end for each of 17 tracks make 997210. It must
    // change along with the generator.
    state.counters["bytes_per_event"] = double(memory) / 997210.0;
}
BENCHMARK(BM_MillionEventSongMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// Returns null after marking the benchmark as skipped, so a caller only has to return. The error
// text comes from the step that failed: creating the synthesizer, finding a font or loading the
// first one.
std::unique_ptr<audio::FluidSynthesizer> Synth(benchmark::State& state, int cores = 1) {
    const auto fonts = audio::FindSoundFonts();
    std::string error;
    auto synth = audio::FluidSynthesizer::Create(44100, &error, 0.5f, cores);
    if (synth && fonts.empty())
        error = "no SoundFont installed";
    if (synth && !fonts.empty() && !synth->LoadSoundFont(fonts.front().path, &error))
        synth.reset();
    if (!synth || fonts.empty()) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return synth;
}

// Moves the song out of the result into shared ownership and drops the error text; it is used for
// songs built in this file.
std::shared_ptr<midi::Song> Read(const std::vector<uint8_t>& bytes) {
    return std::shared_ptr<midi::Song>(std::move(midi::ReadSong(bytes).song));
}

// A minute of four-part music: chords, a bass line, a melody and drums.
std::shared_ptr<midi::Song> MinuteSong() {
    midi::SongWriter w(480);
    w.AddTrack("tempo").Tempo(0, 120);
    midi::SongWriter::Track& t = w.AddTrack("band");
    t.Program(0, 0, 0).Program(0, 1, 33).Program(0, 2, 48);
    std::mt19937 rng(3);
    // 120 beats at 120 BPM last 60 seconds.
    for (int beat = 0; beat < 120; ++beat) {
        const int64_t at = beat * 480;
        // A major triad whose root climbs two semitones every four beats and returns after
        // sixteen. Beat 9 gives 9 / 4 % 4 = 2, so the keys are 64, 68 and 71; the bass follows the
        // same steps two octaves below.
        for (int k : {0, 4, 7})
            t.Note(at, 2, 60 + k + (beat / 4 % 4) * 2, 60, 480);
        t.Note(at, 1, 36 + (beat / 4 % 4) * 2, 90, 440);
        for (int e = 0; e < 2; ++e)
            t.Note(at + e * 240, 0, 72 + int(rng() % 12), 80, 220);
        // Channel 9, counted from zero, is the General MIDI drum channel: bass drum on even beats,
        // snare on odd ones and a closed hi-hat on each.
        t.Note(at, 9, beat % 2 ? 38 : 36, 100, 60).Note(at, 9, 42, 70, 60);
    }
    return Read(w.Bytes());
}

// Argument: the cores FluidSynth renders voices on (one is what its command line does).
void BM_RenderOffline(benchmark::State& state) {
    auto synth = Synth(state, int(state.range(0)));
    if (!synth)
        return;
    const auto song = MinuteSong();
    double audioSeconds = 0;
    for (auto _ : state) {
        audio::RenderOptions o;
        o.tailSeconds = 0.5;
        // The callback accepts the samples and discards them, so no file or device work enters the
        // time.
        const audio::RenderResult r =
            audio::RenderSong(song, *synth, o, [](const float*, size_t) { return true; });
        audioSeconds += double(r.frames) / 44100;
    }
    // Audio seconds per elapsed second: 60 seconds rendered in half a second show as 120.
    state.counters["x_real_time"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
// Real time is used because voices may render on other threads, whose work the CPU time of the
// calling thread would miss.
BENCHMARK(BM_RenderOffline)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sends everything at the start of the frame that reached it: what a player without sample
// stamps would do.
class FrameTimeSink final : public midi::SynthSink {
  public:
    explicit FrameTimeSink(midi::SynthSink& inner) : inner_(inner) {}
    int SampleRate() const override { return inner_.SampleRate(); }
    // The time is stored before it is passed on, because Schedule stamps commands with it; a
    // frame's Clock call must therefore come before its commands.
    void Clock(int64_t now) override {
        now_ = now;
        inner_.Clock(now);
    }
    // The requested sample is ignored: a command meant for 1000 in a frame that began at 700 goes
    // out at 700.
    void Schedule(int64_t, const midi::SynthCommand& c) override { inner_.Schedule(now_, c); }

  private:
    // Not owned; the wrapped sink must outlive this one.
    midi::SynthSink& inner_;
    int64_t now_ = 0;
};

// Clicks on every beat through three tempos, rendered while the player is advanced by random
// frame steps of 5 to 30 ms. Returns the largest onset error in samples once the constant
// latency (the median error) is removed.
double OnsetError(audio::Synthesizer& synth, bool frameTimes, int& clicks) {
    midi::SongWriter w(480);
    w.AddTrack("tempo").Tempo(0, 113).Tempo(480 * 16, 97).Tempo(480 * 32, 141);
    midi::SongWriter::Track& t = w.AddTrack("clicks");
    const int beats = 48;
    for (int i = 0; i < beats; ++i)
        t.Note(i * 480, 9, 37, 127, 40);
    const auto song = Read(w.Bytes());

    const int latency = 256;
    // The same seed in both modes gives the same frame steps, so the two errors differ by dispatch
    // and not by chance.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> step(0.005, 0.030);
    std::vector<float> out;
    audio::Mixer mixer(44100, latency);
    midi::SynthSink& port = mixer.AddSynth(synth);
    FrameTimeSink frame(port);
    midi::SongPlayer player(frameTimes ? static_cast<midi::SynthSink*>(&frame) : &port);
    player.SetSong(song);
    player.Play();
    std::vector<float> buf;
    // The guard bounds the loop if playback never ends. 100000 steps of at least 5 ms cover 500
    // seconds, while the clicks last about 25.
    for (int guard = 0; player.IsPlaying() && guard < 100000; ++guard) {
        player.Advance(step(rng));
        // Advancing first lets the player schedule the frame's commands before their samples are
        // rendered; the mixer then catches up exactly to the player's clock. The buffer holds two
        // floats per frame.
        const int64_t n = player.ClockSample() - mixer.Position();
        buf.resize(size_t(n) * 2);
        mixer.Render(buf.data(), int(n));
        out.insert(out.end(), buf.begin(), buf.end());
    }
    // One more second keeps the sound of the last click inside the searched output.
    buf.resize(44100 * 2);
    mixer.Render(buf.data(), 44100);
    out.insert(out.end(), buf.begin(), buf.end());

    // First sample above a threshold near each expected onset.
    std::vector<double> errors;
    for (int i = 0; i < beats; ++i) {
        // 44.1 samples per millisecond: beat 16 at 113 BPM falls at about 8495.6 ms, or sample
        // 374655.
        const double expected = song->MsAt(i * 480.0) * 44.1;
        // The window of 12000 samples is shorter than the closest beat spacing, about 18766
        // samples at 141 BPM, so it holds one expected onset. It is clamped to the rendered range.
        const int64_t from = std::max<int64_t>(0, int64_t(expected) - 4000);
        const int64_t to = std::min<int64_t>(int64_t(out.size() / 2), int64_t(expected) + 8000);
        for (int64_t k = from; k < to; ++k) {
            // Only the first channel of each pair is examined, and the break keeps one onset per
            // beat.
            if (std::fabs(out[size_t(2 * k)]) > 0.02f) {
                errors.push_back(double(k) - expected);
                break;
            }
        }
    }
    // A beat with no sample above the threshold adds no error, so a count below 48 shows that
    // clicks were missed.
    clicks = int(errors.size());
    if (errors.empty())
        return 1e9;
    std::vector<double> sorted = errors;
    // nth_element puts only the middle value in its sorted place, which is all the median needs.
    std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(sorted.size() / 2), sorted.end());
    const double latencyFound = sorted[sorted.size() / 2];
    double worst = 0;
    // With errors of 300, 302 and 310 samples the median is 302 and the result is 8.
    for (double e : errors)
        worst = std::max(worst, std::fabs(e - latencyFound));
    return worst;
}

void BM_OnsetAccuracy(benchmark::State& state) {
    auto synth = Synth(state);
    if (!synth)
        return;
    double exact = 0, frame = 0;
    int clicks = 0, frameClicks = 0;
    for (auto _ : state) {
        exact = OnsetError(*synth, false, clicks);
        frame = OnsetError(*synth, true, frameClicks);
    }
    // The click count comes from the run with exact stamps; the one for frame dispatch is not
    // reported.
    state.counters["clicks_found"] = clicks;
    state.counters["max_error_samples"] = exact;
    state.counters["frame_dispatch_max_error_samples"] = frame;
    state.counters["block_samples"] = audio::Synthesizer::kBlock;
}
BENCHMARK(BM_OnsetAccuracy)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
