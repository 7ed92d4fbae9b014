// General MIDI's names: the 128 programs and the 16 families of eight they come in, and the
// percussion channel's kit.
#pragma once
#include <string>

namespace zv::midi {

constexpr int kPercussionChannel = 9;  // 0-based: channel 10
constexpr const char* kStandardKitName = "Standard Kit";

// The program name of 0..127; empty outside.
const std::string& GeneralMidiProgramName(int program);
// The family name of 0..15 ("Piano" ... "Sound Effects"); empty outside.
const std::string& GeneralMidiFamilyName(int family);

}  // namespace zv::midi
