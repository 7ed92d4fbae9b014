// The one flight a built-in level can carry: near the middle of the song a jump-start plane
// offers a jetpack, the character rises onto a height curve over a row of floating planes
// that alternate sides, and the jump-end plane brings it back down. Choosing the section,
// the height curve, the rework of the track around it, and the wings the character flaps.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/object.h"
#include "track/track_layout.h"

namespace zv {

// Both ends of a flight, with the candidate window that found it.
struct MidAirSection {
    int32_t startIndex = -1;
    int32_t endIndex = -1;
    midi::NoteEvent start, end;
    int windowStart = 0, windowEnd = 0;
};

// The first window of suitable notes in the song's middle third, grown alternately at each
// end from its middle, that spans 15 seconds; none when there are fewer than three such
// notes or the first window is already too long.
std::optional<MidAirSection> ChooseMidAirSection(const std::vector<NoteTriple>& triples,
                                                 const std::vector<midi::NoteEvent>& simplified,
                                                 const std::vector<midi::NoteEvent>& optionNotes);

// The take-off and landing ramps (500 raw ticks each) around a cruise at `flyHeight`.
void AddFlightKeys(AnimationCurve& midAirCurve, const MidAirSection& section, float flyHeight);

// Reworks the main planes around the flight (jump-start at the edge of its side, jump-end at
// the centre, a straight second before take-off and after landing) and returns the mid-air
// planes: one per note strictly inside, alternating sides by its place in the whole list, at
// the curve's height. `startMs`/`endMs`: the song times of the two ends.
std::vector<MidiEventData> MidAirPass(std::vector<MidiEventData>& planes, int32_t startIndex,
                                      int32_t endIndex, float startMs, float endMs,
                                      const AnimationCurve& midAirCurve, float playableWidth);

// Flaps the character's two wings symmetrically about the vertical axis.
class WingController : public Component {
  public:
    GameObject* wingLeft = nullptr;
    GameObject* wingRight = nullptr;
    float rotationDiff = 20;  // degrees
    float frequency = 4;      // radians per second

  protected:
    void Start() override;
    void Update() override;

  private:
    Vec3 leftStart_{0}, rightStart_{0};
};

}  // namespace zv
