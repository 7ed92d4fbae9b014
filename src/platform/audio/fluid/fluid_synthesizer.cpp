/*
 * Wraps one FluidSynth instance as a Synthesizer. Create fills the settings first and builds the
 * synth from them; after that LoadSoundFont supplies the instruments, the Do methods pass channel
 * events straight to the library and Render pulls the sound out. The library objects live in
 * Handles, which the synthesizer owns until it is destroyed.
 */
#include "platform/audio/fluid/fluid_synthesizer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <mutex>

namespace zv::audio {

struct FluidSynthesizer::Handles {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // The synth goes first because it was built from the settings and still refers to them.
    ~Handles() {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

namespace {
void QuietFluidLogs() {
    // FluidSynth prints to stderr by default; its messages are not the game's output.
    static std::once_flag once;
    // The log functions are global to the process, so one pass serves every synthesizer, whichever
    // thread creates the first.
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, nullptr, nullptr);
        }
    });
}
}  // namespace

std::unique_ptr<FluidSynthesizer> FluidSynthesizer::Create(int sampleRate, std::string* error,
                                                           float gain, int cpuCores) {
    QuietFluidLogs();
    auto h = std::make_unique<Handles>();
    h->settings = new_fluid_settings();
    if (h->settings) {
        fluid_settings_setnum(h->settings, "synth.sample-rate", double(sampleRate));
        fluid_settings_setint(h->settings, "synth.midi-channels", kChannels);
        fluid_settings_setnum(h->settings, "synth.gain", double(gain));
        // Zero or a negative count becomes 1.
        fluid_settings_setint(h->settings, "synth.cpu-cores", std::max(1, cpuCores));
        h->synth = new_fluid_synth(h->settings);
    }
    // Also reached when the settings could not be made, since synth is then still null. Returning
    // drops h, which frees whatever was created.
    if (!h->synth) {
        if (error)
            *error = "FluidSynth could not start";
        return nullptr;
    }
    return std::unique_ptr<FluidSynthesizer>(new FluidSynthesizer(std::move(h), sampleRate, gain));
}

FluidSynthesizer::FluidSynthesizer(std::unique_ptr<Handles> h, int sampleRate, float gain)
    : h_(std::move(h)), sampleRate_(sampleRate), gain_(gain) {}

// Defaulted here because Handles is incomplete in the header and unique_ptr needs the full type to
// delete it.
FluidSynthesizer::~FluidSynthesizer() = default;

bool FluidSynthesizer::LoadSoundFont(const std::filesystem::path& path, std::string* error) {
    // Loaded before the old font is let go, so a failed load leaves the current one in use.
    const int id = fluid_synth_sfload(h_->synth, path.c_str(), 1);
    if (id == FLUID_FAILED) {
        if (error)
            *error = "cannot load SoundFont " + path.string();
        return false;
    }
    if (fontId_ >= 0)
        fluid_synth_sfunload(h_->synth, fontId_, 1);
    fontId_ = id;
    soundFont_ = path;
    // Selects each channel's program again so that it resolves to a preset of the new font. A
    // negative program means there is none to restore.
    for (int ch = 0; ch < kChannels; ++ch) {
        if (Program(ch) >= 0)
            DoProgram(ch, Program(ch));
    }
    return true;
}

void FluidSynthesizer::Render(float* out, int frames) {
    // Both sides share one buffer: left goes to samples 0, 2, 4 and right to 1, 3, 5.
    fluid_synth_write_float(h_->synth, frames, out, 0, 2, out, 1, 2);
}

void FluidSynthesizer::DoNoteOn(int channel, int key, int velocity) {
    fluid_synth_noteon(h_->synth, channel, key, velocity);
}
void FluidSynthesizer::DoNoteOff(int channel, int key) {
    fluid_synth_noteoff(h_->synth, channel, key);
}
void FluidSynthesizer::DoProgram(int channel, int program) {
    fluid_synth_program_change(h_->synth, channel, program);
}
void FluidSynthesizer::DoControl(int channel, int controller, int value) {
    fluid_synth_cc(h_->synth, channel, controller, value);
}
void FluidSynthesizer::DoPitchBend(int channel, int value) {
    fluid_synth_pitch_bend(h_->synth, channel, value);
}
void FluidSynthesizer::DoChannelPressure(int channel, int value) {
    fluid_synth_channel_pressure(h_->synth, channel, value);
}
void FluidSynthesizer::DoKeyPressure(int channel, int key, int value) {
    fluid_synth_key_pressure(h_->synth, channel, key, value);
}
void FluidSynthesizer::DoAllNotesOff(int channel) {
    fluid_synth_all_notes_off(h_->synth, channel);
}
void FluidSynthesizer::DoVolume(float volume) {
    // Scales the gain given to Create, not the last result, so repeated calls don't compound: gain
    // 0.5 at volume 0.5 gives 0.25.
    fluid_synth_set_gain(h_->synth, gain_ * volume);
}

}  // namespace zv::audio
