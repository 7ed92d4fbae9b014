/*
 * Checks the curve that steers the automatic player, which maps distance along the track to a
 * sideways position, or to a height in vertical mode. Each test builds a few planes, lets
 * PrepareAutoPilotData fill an empty curve and evaluates it at and between the planes. The last
 * test covers AddCurveKeys, which adds keys to a curve by itself.
 */
#include "build/auto_pilot.h"

#include <gtest/gtest.h>

#include "build/curve_keys.h"

namespace zv {
namespace {

using T = OperationType;

std::vector<MidiEventData> Planes(const std::vector<Vec3>& positions) {
    std::vector<MidiEventData> out;
    for (size_t i = 0; i < positions.size(); ++i) {
        MidiEventData d;
        // Indices count from 1. The gate test passes these same events on as its list of gates.
        d.listEvent.Index = int32_t(i) + 1;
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
    // Two planes in a row lie at -3, where a smooth curve could dip below the band between them.
    // The small margin allows for float rounding.
    for (float z = 1; z <= 14; z += 0.05f) {
        EXPECT_LE(curve.Evaluate(z), 3.f + 1e-4f) << z;
        EXPECT_GE(curve.Evaluate(z), -3.f - 1e-4f) << z;
    }
}

TEST(AutoPilot, TakesTheHalfThatLeavesMoreOfTenDiamondsAndTheRightOneOnATie) {
    auto planes = Planes({{0, 0, 1}, {0, 0, 5}, {0, 0, 9}, {0, 0, 13}, {0, 0, 20}});
    std::vector<midi::NoteEvent> gates;
    // The planes at 5, 9 and 13 become gates, in the same order as the pairs below.
    for (size_t i : {1, 2, 3}) {
        planes[i].type = MidiEventPlaneType::DoubleNote;
        gates.push_back(planes[i].listEvent);
    }
    const std::vector<OperationPair> pairs{
        {{T::Add, 5}, {T::Divide, 2}},            // 15 against 5: left
        {{T::Subtract, 3}, {T::Multiply, 1.2f}},  // 7 against 12: right
        {{T::Add, 2}, {T::Multiply, 1.2f}},       // 12 against 12: right
    };
    AnimationCurve curve;
    PrepareAutoPilotData(planes, ControlType::Default, 1.5f, gates, pairs, curve);
    // Left is minus the offset of 1.5 passed in and right is plus. The plane at 20 is no gate, so
    // the curve returns to its own position, 0.
    EXPECT_EQ(curve.Evaluate(5), -1.5f);
    EXPECT_EQ(curve.Evaluate(9), 1.5f);
    EXPECT_EQ(curve.Evaluate(13), 1.5f);
    EXPECT_EQ(curve.Evaluate(20), 0);
}

TEST(AutoPilot, ZigZagCrossesBeforeEachWallAndVerticalFollowsHeight) {
    const auto planes = Planes({{-3, 0, 0}, {3, 0, 10}, {-3, 0, 20}});
    AnimationCurve zig;
    PrepareAutoPilotData(planes, ControlType::ZigZag, 1, {}, {}, zig);
    // The first plane one key, every later plane two.
    ASSERT_EQ(zig.keys().size(), 5u);
    // The path holds each side until shortly before the next wall: still -3 at 8, and already 3
    // just past the wall at 10.
    EXPECT_EQ(zig.Evaluate(1), -3);
    EXPECT_EQ(zig.Evaluate(8), -3);
    EXPECT_EQ(zig.Evaluate(11), 3);
    EXPECT_EQ(zig.Evaluate(18), 3);
    EXPECT_EQ(zig.Evaluate(21), -3);

    const auto cubes = Planes({{1, 2, 0}, {1, -1, 5}});
    AnimationCurve vertical;
    PrepareAutoPilotData(cubes, ControlType::Vertical, 1, {}, {}, vertical);
    EXPECT_EQ(vertical.Evaluate(0), 2);
    EXPECT_EQ(vertical.Evaluate(5), -1);
}

TEST(CurveKeys, SceneKeysStayAndAKeyAtATakenTimeIsRefused) {
    AnimationCurve curve({{0, 7, 1, 1}});
    // Time 0 belongs to the scene's key and the second key at 2 comes too late, so two of the four
    // are added. The key at 1 is given last but takes its place in time order.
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
