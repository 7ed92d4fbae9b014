// `zorvane render FILE.mid OUT.wav [--soundfont PATH] [--speed X]`: renders a song offline
// with the game's synthesizer, faster than real time.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/args.h"
#include "app/cli.h"
#include "app/desktop_sound.h"
#include "platform/audio/fluid/fluid_synthesizer.h"
#include "platform/audio/offline_renderer.h"
#include "platform/audio/soundfonts.h"
#include "platform/midi/reader.h"

namespace zv::app {

int RunRender(Args& args) {
    const std::optional<std::string> font = args.Value("--soundfont");
    const std::optional<double> speed = ReadSpeed(args);
    args.Flag("--headless");
    const std::vector<std::string> files = args.Positional();
    if (files.size() != 2)
        throw std::invalid_argument("render needs FILE.mid and OUT.wav");

    midi::ReadResult song = midi::ReadSong(ReadNamedFile(files[0]));
    if (!song) {
        std::fprintf(stderr, "zorvane: %s: %s\n", files[0].c_str(), song.error.c_str());
        return 1;
    }
    std::filesystem::path fontPath;
    if (font) {
        RequireFile(*font);
        fontPath = *font;
    } else {
        const auto fonts = GameSoundFonts();
        if (fonts.empty()) {
            std::fprintf(stderr,
                         "zorvane: no SoundFont found in %s; install timgm6mb-soundfont or pass "
                         "--soundfont PATH\n",
                         audio::kSystemSoundFontDir.c_str());
            return 1;
        }
        fontPath = fonts.front().path;
    }
    std::string error;
    // One core: FluidSynth's helper threads meet at every 64-frame block, and on a real song
    // that costs far more than it shares (korobeiniki.mid renders at 115x real time on one
    // core, 20x on four, with the same samples; bench_midi BM_RenderOffline).
    auto synth = audio::FluidSynthesizer::Create(44100, &error, 0.5f, 1);
    if (!synth || !synth->LoadSoundFont(fontPath, &error)) {
        std::fprintf(stderr, "zorvane: %s\n", error.c_str());
        return 1;
    }

    audio::RenderOptions options;
    options.speed = speed.value_or(1.0);
    // Large steps: nothing is judged, and the sound is the same for any step.
    options.stepSeconds = 0.05;
    const bool terminal = isatty(fileno(stderr));
    if (terminal) {
        options.progress = [](double f) {
            std::fprintf(stderr, "\rrendering %3d%%", int(f * 100));
        };
    }
    const auto start = std::chrono::steady_clock::now();
    const audio::RenderResult r = audio::RenderSongToWav(
        std::shared_ptr<midi::Song>(std::move(song.song)), *synth, options, files[1]);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (terminal)
        std::fprintf(stderr, "\n");
    if (!r.error.empty()) {
        std::fprintf(stderr, "zorvane: %s\n", r.error.c_str());
        return 1;
    }
    const double seconds = double(r.frames) / synth->SampleRate();
    std::printf("%s: %.1f s of audio in %.2f s (%.0fx real time) with %s\n", files[1].c_str(),
                seconds, took, took > 0 ? seconds / took : 0.0, fontPath.filename().c_str());
    return 0;
}

}  // namespace zv::app
