#include "track/auto_pilot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "track/curve_keys.h"

namespace zv {
namespace {

using T = OperationType;

// The planes' notes; a deque keeps their addresses as it grows.
std::deque<midi::NoteEvent> planeNotes;

std::vector<MidiEventData> Planes(const std::vector<Vec3>& positions) {
    std::vector<MidiEventData> out;
    for (size_t i = 0; i < positions.size(); ++i) {
        MidiEventData d;
        midi::NoteEvent& note = planeNotes.emplace_back();
        note.Index = int32_t(i) + 1;
        d.SetNote(note);
        d.position = positions[i];
        out.push_back(d);
    }
    return out;
}

TEST(AutoPilot, PassesThroughEveryPlaneWithoutOvershootingTheBand) {
    const auto planes =
        Planes({{0, 0, 1}, {3, 0, 4}, {-3, 0, 5}, {-3, 0, 9}, {1, 0, 10}, {2.5f, 0, 14}});
    AnimationCurve curve;
    PrepareAutoPilotData(planes, ControlType::Default, 1, {}, {}, curve);
    ASSERT_EQ(curve.keys().size(), planes.size());
    for (const auto& p : planes)
        EXPECT_EQ(curve.Evaluate(p.position.z), p.position.x) << p.position.z;
    for (float z = 1; z <= 14; z += 0.05f) {
        EXPECT_LE(curve.Evaluate(z), 3.f + 1e-4f) << z;
        EXPECT_GE(curve.Evaluate(z), -3.f - 1e-4f) << z;
    }
}

TEST(AutoPilot, TakesTheHalfThatLeavesMoreOfTenDiamondsAndTheRightOneOnATie) {
    auto planes = Planes({{0, 0, 1}, {0, 0, 5}, {0, 0, 9}, {0, 0, 13}, {0, 0, 20}});
    std::vector<midi::NoteEvent> gates;
    for (size_t i : {1, 2, 3}) {
        planes[i].type = MidiEventPlaneType::DoubleNote;
        gates.push_back(planes[i].listEvent());
    }
    const std::vector<OperationPair> pairs{
        {{T::Add, 5}, {T::Divide, 2}},            // 15 against 5: left
        {{T::Subtract, 3}, {T::Multiply, 1.2f}},  // 7 against 12: right
        {{T::Add, 2}, {T::Multiply, 1.2f}},       // 12 against 12: right
    };
    AnimationCurve curve;
    PrepareAutoPilotData(planes, ControlType::Default, 1.5f, gates, pairs, curve);
    EXPECT_EQ(curve.Evaluate(5), -1.5f);
    EXPECT_EQ(curve.Evaluate(9), 1.5f);
    EXPECT_EQ(curve.Evaluate(13), 1.5f);
    EXPECT_EQ(curve.Evaluate(20), 0);
}

TEST(AutoPilot, HoldsEachPlaneUntilItsNoteIsJudgedAndShortensTheHoldForCloseNotes) {
    // Judged 1.5 units past each plane's origin; the second and third notes are 1 apart.
    const auto planes = Planes({{0, 0, 1}, {3, 0, 4}, {-3, 0, 5}, {2, 0, 9}});
    AnimationCurve curve;
    PrepareAutoPilotData(planes, ControlType::Default, 1, {}, {}, curve, 1.5f);
    const struct {
        float z, x;
    } held[] = {{1, 0},  {2.5f, 0},  {4, 3}, {4.8f, 3}, {5.5f, 3},
                {6, -3}, {6.5f, -3}, {9, 2}, {10.5f, 2}};
    for (const auto& h : held)
        EXPECT_FLOAT_EQ(curve.Evaluate(h.z), h.x) << h.z;
    // On to the next plane only once the last one is judged, and never past the band.
    EXPECT_GT(curve.Evaluate(5.8f), -3.f);
    EXPECT_LT(curve.Evaluate(5.8f), 3.f);
    for (float z = 1; z <= 10.5f; z += 0.05f) {
        EXPECT_LE(curve.Evaluate(z), 3.f + 1e-4f) << z;
        EXPECT_GE(curve.Evaluate(z), -3.f - 1e-4f) << z;
    }
    EXPECT_EQ(JudgedAhead(0.03f, -100), 3.f);
}

TEST(AutoPilot, ZigZagStaysClearOfEveryWallAndIsOnTheInnerHalfWhenJudged) {
    // Zig-zag planes alternate at +-1.4 and each tile reaches the next; its wall stands on the
    // other side over the tile's middle less 2.5 units at each end (0.3 at the least).
    const auto planes =
        Planes({{-1.4f, 0, 0}, {1.4f, 0, 10}, {-1.4f, 0, 20}, {1.4f, 0, 26}, {-1.4f, 0, 36}});
    constexpr float kAhead = 1.5f;
    AnimationCurve zig;
    PrepareAutoPilotData(planes, ControlType::ZigZag, 1, {}, {}, zig, kAhead);
    for (size_t i = 0; i < planes.size(); ++i) {
        const Vec3 p = planes[i].position;
        const float tile = i + 1 < planes.size() ? planes[i + 1].position.z - p.z : 0.f;
        const float wall = std::max(tile - 5, 0.3f);
        const float middle = p.z + tile / 2;
        // The runner is 1 wide and 1 deep: while it is beside the wall its middle keeps more
        // than half its width from the centre line, on the tile's side.
        const float side = p.x > 0 ? 1.f : -1.f;
        for (float z = middle - wall / 2 - 0.5f; z <= middle + wall / 2 + 0.5f; z += 0.05f)
            EXPECT_GT(zig.Evaluate(z) * side, 0.6f) << "plane " << i << " z " << z;
        const float judged = zig.Evaluate(p.z + kAhead);
        EXPECT_LT(std::fabs(judged), 1.f) << i;  // a perfect landing on a wall plane
        EXPECT_GT(judged * side, 0.5f) << i;
    }

    const auto cubes = Planes({{1, 2, 0}, {1, -1, 5}});
    AnimationCurve vertical;
    PrepareAutoPilotData(cubes, ControlType::Vertical, 1, {}, {}, vertical);
    EXPECT_EQ(vertical.Evaluate(0), 2);
    EXPECT_EQ(vertical.Evaluate(5), -1);
}

TEST(CurveKeys, SceneKeysStayAndAKeyAtATakenTimeIsRefused) {
    AnimationCurve curve({{0, 7, 1, 1}});
    EXPECT_EQ(AddCurveKeys(curve, {{0, 1}, {2, 3}, {2, 4}, {1, 9}}, KeyTangents::Auto), 2);
    ASSERT_EQ(curve.keys().size(), 3u);
    EXPECT_EQ(curve.keys()[0].value, 7);
    EXPECT_EQ(curve.keys()[0].outTangent, 1);
    EXPECT_EQ(curve.Evaluate(1), 9);
    EXPECT_EQ(curve.Evaluate(2), 3);
    EXPECT_EQ(curve.keys()[1].inTangent, 0);  // a peak stays flat
}

}  // namespace
}  // namespace zv
