// The path a level that plays itself follows: a curve from distance along the run (world z)
// to the lateral position (world y in vertical worlds), through every plane of the laid-out
// track and onto the better half of every gate.
#pragma once
#include <vector>

#include "platform/engine/color.h"
#include "track/control_type.h"
#include "track/gate_operation.h"
#include "track/track_layout.h"

namespace zv {

// Adds the path's keys to `autoPilotCurve` (scene keys stay). A gate goes to the half that
// leaves more of 10 diamonds, the right one on a tie; `width` is the tuning's plane width.
// A gate beyond the drawn pairs is run through at its own x.
//
// `judgedAhead` is how far past a plane's origin the character is when the plane's note
// sounds and is judged (planes lie `planeZOffset` ticks off the clock's position). The path
// holds each plane's value from the plane's origin (or from halfway after the previous
// judged point, when notes come closer) up to that point, so that a runner that only moves
// halfway to the path each frame has caught up by the time it is judged. In zig-zag levels it
// keeps clear of every wall and is judged on the inner part of its tile, where landings are
// perfect.
void PrepareAutoPilotData(const std::vector<MidiEventData>& planes, ControlType controlType,
                          float width, const std::vector<midi::NoteEvent>& optionNoteEvents,
                          const std::vector<OperationPair>& operations,
                          AnimationCurve& autoPilotCurve, float judgedAhead = 0);

// The distance `judgedAhead` for a layout: planes sit `planeZOffset` ticks off the clock.
inline float JudgedAhead(float effectiveUnitsPerTick, int64_t planeZOffset) {
    return -effectiveUnitsPerTick * float(planeZOffset);
}

}  // namespace zv
