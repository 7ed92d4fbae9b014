#include "track/auto_pilot.h"

#include <algorithm>

#include "track/curve_keys.h"
#include "track/option_gates.h"

namespace zv {

namespace {

constexpr int32_t kJudgedFrom = 10;

// The zig-zag runner waits on the inner part of its tile: clear of the wall opposite, and
// as close to the centre line as a perfect landing asks.
constexpr float kZigZagInner = 0.55f;
// How near the runner's middle may come to a wall along the run: half its depth and a margin.
constexpr float kWallClearance = 0.75f;

// The value the path takes at a plane: the better half of a gate, else the plane's own place
// on the scheme's axis.
float PlaneValue(const MidiEventData& plane, ControlType controlType, float width,
                 const std::vector<midi::NoteEvent>& optionNoteEvents,
                 const std::vector<OperationPair>& operations) {
    if (plane.type == MidiEventPlaneType::DoubleNote) {
        const OperationPair* pair = nullptr;
        for (size_t k = 0; k < optionNoteEvents.size(); ++k)
            if (optionNoteEvents[k].Index == plane.listEvent().Index && k < operations.size())
                pair = &operations[k];
        if (pair) {
            const bool left = GetOperationResult(kJudgedFrom, pair->first) >
                              GetOperationResult(kJudgedFrom, pair->second);
            return left ? -width : width;
        }
    }
    return controlType == ControlType::Vertical ? plane.position.y : plane.position.x;
}

// Where the wall of zig-zag plane i stands along the run, widened by the clearance. Zig-zag
// tiles reach the next plane, and the wall takes the tile's middle less 2.5 units each end;
// the last tile is the note's own length, so its wall is taken to be the earliest possible.
std::pair<float, float> WallSpan(const std::vector<MidiEventData>& planes, size_t i) {
    const float z = planes[i].position.z;
    const float tile = i + 1 < planes.size() ? planes[i + 1].position.z - z : 0.f;
    const float wall = std::max(tile - 5, 0.3f);
    const float middle = z + tile / 2;
    return {middle - wall / 2 - kWallClearance, middle + wall / 2 + kWallClearance};
}

// The zig-zag path: hold each plane's side until its wall is passed and its note judged, then
// cross in the first half of the way to the next wall, so the runner, which only moves
// halfway each frame, is over before it.
void ZigZagKeys(const std::vector<MidiEventData>& planes, float ahead,
                std::vector<AnimationCurve::Key>& keys) {
    float holdUntil = 0, held = 0;
    for (size_t i = 0; i < planes.size(); ++i) {
        const Vec3& p = planes[i].position;
        const float side = p.x * kZigZagInner;
        const float judged = p.z + ahead;
        const auto [wallStart, wallEnd] = WallSpan(planes, i);
        float at = p.z;
        if (i != 0) {
            const float arrive = std::min(wallStart, judged);
            // No room before the wall: cross as soon as the last one is passed.
            const float cross = arrive > holdUntil ? (arrive - holdUntil) / 2 : 0.5f;
            keys.push_back({holdUntil, held});
            at = holdUntil + cross;
        }
        keys.push_back({at, side});
        if (judged > at)
            keys.push_back({judged, side});
        held = side;
        holdUntil = std::max({wallEnd, judged, at});
    }
}

}  // namespace

void PrepareAutoPilotData(const std::vector<MidiEventData>& planes, ControlType controlType,
                          float width, const std::vector<midi::NoteEvent>& optionNoteEvents,
                          const std::vector<OperationPair>& operations,
                          AnimationCurve& autoPilotCurve, float judgedAhead) {
    const float ahead = std::max(judgedAhead, 0.f);
    std::vector<AnimationCurve::Key> keys;
    keys.reserve(planes.size() * 3);
    if (controlType == ControlType::ZigZag) {
        ZigZagKeys(planes, ahead, keys);
        AddCurveKeys(autoPilotCurve, keys, KeyTangents::Auto);
        return;
    }
    float previousJudged = 0;
    for (size_t i = 0; i < planes.size(); ++i) {
        const Vec3& p = planes[i].position;
        const float judged = p.z + ahead;
        const float value = PlaneValue(planes[i], controlType, width, optionNoteEvents, operations);
        // Held from the plane's origin to where it is judged; closer notes share the way.
        float from = p.z;
        if (i != 0)
            from = std::max(from, (previousJudged + judged) / 2);
        if (from < judged)
            keys.push_back({from, value});
        keys.push_back({judged, value});
        previousJudged = judged;
    }
    AddCurveKeys(autoPilotCurve, keys, KeyTangents::Auto);
}

}  // namespace zv
