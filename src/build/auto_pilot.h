// The path a level that plays itself follows: a curve from distance along the run (world z)
// to the lateral position (world y in vertical worlds), through every plane of the laid-out
// track and onto the better half of every gate.
#pragma once
#include <vector>

#include "build/control_type.h"
#include "build/gate_operation.h"
#include "build/track_layout.h"
#include "platform/engine/color.h"

namespace zv {

// Adds the path's keys to `autoPilotCurve` (scene keys stay). A gate goes to the half that
// leaves more of 10 diamonds, the right one on a tie; `width` is the tuning's plane width.
// A gate beyond the drawn pairs is run through at its own x.
void PrepareAutoPilotData(const std::vector<MidiEventData>& planes, ControlType controlType,
                          float width, const std::vector<midi::NoteEvent>& optionNoteEvents,
                          const std::vector<OperationPair>& operations,
                          AnimationCurve& autoPilotCurve);

}  // namespace zv
