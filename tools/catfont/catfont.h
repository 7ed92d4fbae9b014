// The cat SoundFont: cat voices synthesized from scratch (meows of two lengths at two
// pitches, a purr, a chirp, and a kit of paw thumps, hisses and a snare-like "prrt") and
// written as a SoundFont 2 file in which every General MIDI program plays a pitched cat
// voice and the drum banks play the kit. The output depends on nothing but this code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zv::catfont {

inline constexpr int kSampleRate = 22050;

struct Sample {
    std::string name;
    std::vector<int16_t> pcm;
    int rootKey = 60;
    bool loops = false;                   // the whole body, after a short lead-in, loops
    uint32_t loopStart = 0, loopEnd = 0;  // in frames, when it loops
};

// Every voice, in the order they are stored.
std::vector<Sample> SynthesizeVoices();

// The whole file: RIFF "sfbk" with INFO, sdta and pdta.
std::vector<uint8_t> BuildSoundFont();

// Writes BuildSoundFont() to `path`; false with the reason in `error`.
bool WriteSoundFont(const std::string& path, std::string* error);

}  // namespace zv::catfont
