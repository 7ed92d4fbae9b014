/*
 * Turns short built-in note lists into notes on a stream player, and holds the process-wide audio
 * hookup. A factory builds a SoundClip by value, PlayOneShot selects the clip's preset on its
 * channel and queues every note at once with its start offset, and Advance then drives the player.
 * The sink comes from the shared ShellAudio when a SoundSource is constructed, so it has to be
 * installed before that or passed later through SetSink.
 */
#include "shell/interface_sounds.h"

#include <algorithm>
#include <cmath>

namespace zv {

// The length is the latest note end, not the sum, because notes may overlap. PickStar's notes end
// at 150, 200 and 320 ms, so it lasts 320; a clip without notes lasts 0.
double SoundClip::LengthMs() const {
    double end = 0;
    for (const SoundNote& n : notes)
        end = std::max(end, n.startMs + n.durationMs);
    return end;
}

namespace interface_sounds {
namespace {

// General MIDI programs (0-based, as sent).
constexpr int kCelesta = 8, kGlockenspiel = 9, kMusicBox = 10, kVibraphone = 11, kMarimba = 12,
              kXylophone = 13, kBrass = 61, kSquareLead = 80, kWoodblock = 115;

SoundClip Clip(const char* name, int channel, int program, std::vector<SoundNote> notes) {
    return SoundClip{name, channel, program, std::move(notes)};
}

}  // namespace

// Each clip has its own channel (never 10, the drum kit), so overlapping sounds keep their
// instruments.
SoundClip SongSelect() {
    return Clip("songSelect", 0, kGlockenspiel, {{84, 84, 0, 120}, {91, 84, 80, 240}});
}
SoundClip NotEnoughDiamonds() {
    return Clip("notEnoughDiamonds", 1, kSquareLead, {{52, 70, 0, 140}, {48, 70, 160, 260}});
}
SoundClip SpendDiamonds() {
    return Clip("spendDiamonds", 2, kXylophone, {{83, 70, 0, 60}, {88, 76, 60, 260}});
}
SoundClip PickDiamond() {
    return Clip("pickDiamond", 3, kCelesta, {{93, 80, 0, 110}});
}
SoundClip PickStar() {
    return Clip("pickStar", 4, kVibraphone,
                {{84, 84, 0, 150}, {88, 84, 50, 150}, {91, 84, 100, 220}});
}
SoundClip EarnedStarUi() {
    return Clip("earnedStarUi", 5, kGlockenspiel,
                {{84, 80, 0, 120}, {88, 80, 70, 120}, {91, 80, 140, 120}, {96, 84, 210, 320}});
}
SoundClip MultiplyDiamonds() {
    return Clip("multiplyDiamonds", 6, kMusicBox,
                {{79, 76, 0, 80},
                 {81, 76, 60, 80},
                 {83, 76, 120, 80},
                 {86, 78, 180, 80},
                 {91, 82, 240, 260}});
}
// Shares channel 7 with Deselect. Both use the same program, so neither changes the other's
// instrument when they overlap.
SoundClip Select() {
    return Clip("audioSelect", 7, kWoodblock, {{76, 80, 0, 60}});
}
SoundClip Deselect() {
    return Clip("audioDeselect", 7, kWoodblock, {{72, 72, 0, 60}});
}
SoundClip Correct() {
    return Clip("audioCorrect", 8, kMarimba, {{76, 84, 0, 110}, {79, 84, 90, 200}});
}
SoundClip Wrong() {
    return Clip("audioWrong", 10, kSquareLead, {{45, 72, 0, 160}, {44, 72, 170, 280}});
}
SoundClip Finish() {
    return Clip("audioFinish", 11, kBrass,
                {{72, 84, 0, 130}, {76, 84, 130, 130}, {79, 84, 260, 130}, {84, 90, 390, 420}});
}

}  // namespace interface_sounds

SoundSource::SoundSource() : player_(ShellAudio::Current().interfaceSink) {
    player_.honourTempo = false;
}

void SoundSource::PlayOneShot(const SoundClip& clip, float volumeScale) {
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones. A refused call leaves the play count and last clip as they were.
    if (clip.empty() || !(volumeScale > 0))
        return;
    ++playCount_;
    lastClip_ = clip.name;
    player_.ForcePreset(clip.channel, clip.program);
    // General MIDI voices grow about with the square of the velocity, so a volume scale
    // multiplies velocities by its square root.
    const double factor = std::sqrt(double(volumeScale));
    for (const SoundNote& n : clip.notes) {
        // Velocity 84 at scale 0.25 gives a factor of 0.5 and so 42. The lower bound is 1 because
        // MIDI reads a note-on with velocity 0 as a note-off.
        int velocity = std::clamp(int(std::lround(n.velocity * factor)), 1, 127);
        player_.PlayNote(clip.channel, n.key, velocity, int64_t(std::lround(n.durationMs)),
                         int64_t(std::lround(n.startMs)));
    }
}

namespace {
float& masterVolume() {
    static float v = 1;
    return v;
}
}  // namespace

ShellAudio& ShellAudio::Current() {
    static ShellAudio current;
    return current;
}

void ShellAudio::Reset() {
    // The volume lives outside the struct, so it needs its own reset below. The app's callback is
    // dropped first and is not told of the new volume.
    Current() = ShellAudio{};
    masterVolume() = 1;
}

void ShellAudio::SetMasterVolume(float volume) {
    masterVolume() = std::clamp(volume, 0.f, 1.f);
    if (auto& set = Current().setMasterVolume)
        set(masterVolume());
}

float ShellAudio::MasterVolume() {
    return masterVolume();
}

}  // namespace zv
