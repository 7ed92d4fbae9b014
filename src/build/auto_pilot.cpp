/*
 * Turns the laid-out planes into position keys for self-play. A gate matched to its operations
 * gives one key at plus or minus the width, and any other plane gives one or two, depending on the
 * control type. The keys are collected first, then go to AddCurveKeys in a single call with
 * automatic tangents.
 */
#include "build/auto_pilot.h"

#include "build/curve_keys.h"
#include "build/option_gates.h"

namespace zv {

void PrepareAutoPilotData(const std::vector<MidiEventData>& planes, ControlType controlType,
                          float width, const std::vector<midi::NoteEvent>& optionNoteEvents,
                          const std::vector<OperationPair>& operations,
                          AnimationCurve& autoPilotCurve) {
    constexpr int32_t kJudgedFrom = 10;
    std::vector<AnimationCurve::Key> keys;
    keys.reserve(planes.size() * 2);
    for (size_t i = 0; i < planes.size(); ++i) {
        const Vec3& p = planes[i].position;
        if (planes[i].type == MidiEventPlaneType::DoubleNote) {
            const OperationPair* pair = nullptr;
            // The two lists run in parallel: the k-th gate note takes the k-th pair. Without a
            // match `pair` stays null and the gate falls through to the switch as a plain plane.
            for (size_t k = 0; k < optionNoteEvents.size(); ++k)
                if (optionNoteEvents[k].Index == planes[i].listEvent.Index && k < operations.size())
                    pair = &operations[k];
            if (pair) {
                const bool left = GetOperationResult(kJudgedFrom, pair->first) >
                                  GetOperationResult(kJudgedFrom, pair->second);
                keys.push_back({p.z, left ? -width : width});
                continue;
            }
        }
        switch (controlType) {
            case ControlType::ZigZag:
                // Cross over shortly before each wall plane, hold its side just after it.
                if (i != 0)
                    keys.push_back({p.z - 2, -p.x});
                // A plane at z 20 with x 3 gives (18, -3) and (21, 3).
                keys.push_back({p.z + 1, p.x});
                break;
            case ControlType::Vertical:
                keys.push_back({p.z, p.y});
                break;
            default:
                keys.push_back({p.z, p.x});
                break;
        }
    }
    AddCurveKeys(autoPilotCurve, keys, KeyTangents::Auto);
}

}  // namespace zv
