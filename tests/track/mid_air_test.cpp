/*
 * Tests the flight section of a level from choice to finished planes, and the flapping wings.
 * ChooseMidAirSection picks a start and an end note, AddFlightKeys turns them into a height curve
 * over ticks, and MidAirPass uses the curve to reshape the planes around the flight and return the
 * extra ones in the air. The first tests feed these steps by hand, and a later one runs a whole
 * song through TrackLayout to see that a short song gets no flight. The wing test steps an engine
 * and compares the angles with the sine they should follow.
 */
#include "track/mid_air.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/engine.h"
#include "song_fixture.h"
#include "track/layout_steps.h"

namespace zv {
namespace {

// Simplified notes `gapMs` apart (one tick per millisecond), with every note a candidate
// triple; Index is twice the position, so positions and indices do not coincide.
struct Notes {
    Notes(int count, float gapMs) {
        for (int i = 0; i < count; ++i) {
            midi::NoteEvent n;
            n.Index = 2 * i;
            n.Tick = int64_t(float(i) * gapMs);
            n.RealTime = float(i) * gapMs;
            simplified.push_back(n);
        }
        // Runs after the first loop because a triple needs the following note. The first and last
        // notes take themselves as the missing neighbour, so there are as many triples as notes.
        for (size_t i = 0; i < simplified.size(); ++i)
            triples.push_back({simplified[i > 0 ? i - 1 : i], simplified[i],
                               simplified[i + 1 < simplified.size() ? i + 1 : i]});
    }
    std::vector<midi::NoteEvent> simplified, gates;
    std::vector<NoteTriple> triples;
};

TEST(MidAirSection, NoFlightWithoutThreeSuitableNotesOrWhenTheFirstWindowIsTooLong) {
    struct Case {
        const char* name;
        int count;
        float gapMs;
    } cases[] = {
        {"two notes inside the middle third", 9, 1000},
        {"notes too close together", 300, 250},
        {"first window already 16 s", 12, 8000},
    };
    // The rows fail for separate reasons. The second song lasts about 75 s, as long as the one
    // that does get a flight in the next test, so only its 250 ms spacing rules it out. In the
    // third, two steps of 8 s already make 16 s, more than the 15 s wanted.
    for (const Case& c : cases) {
        Notes n(c.count, c.gapMs);
        EXPECT_FALSE(ChooseMidAirSection(n.triples, n.simplified, n.gates)) << c.name;
    }
}

TEST(MidAirSection, SpansFifteenSecondsInsideTheMiddleThirdAndAvoidsGates) {
    Notes n(150, 500);  // 75 s; the middle third runs from position 49 to 99
    // A gate right where the window starts growing.
    n.gates.push_back(n.simplified[74]);
    // The gate is note 74, halfway between positions 49 and 99, so a search that ignored gates
    // could pick it as an end.
    const auto m = ChooseMidAirSection(n.triples, n.simplified, n.gates);
    ASSERT_TRUE(m);
    // Compared by Index, which is twice the position: the start must lie above 98 and the end
    // below 198, so the two border notes are excluded.
    EXPECT_GT(m->startIndex, n.simplified[49].Index);
    EXPECT_LT(m->endIndex, n.simplified[99].Index);
    EXPECT_NE(m->startIndex, n.gates[0].Index);
    EXPECT_NE(m->endIndex, n.gates[0].Index);
    const float span = m->end.RealTime - m->start.RealTime;
    // Note times are multiples of 500 ms, so this bound and the next leave just one possible span:
    // 15000 ms, or 30 steps.
    EXPECT_GE(span, 15000.f);
    // The first window to get there: one step less is short of it.
    EXPECT_LT(span - 500.f, 15000.f);

    AnimationCurve curve;
    AddFlightKeys(curve, *m, 20);
    // The four keys are 0 at the start, 20 at 500 ticks in, 20 at 500 ticks before the end, and 0
    // at the end.
    ASSERT_EQ(curve.keys().size(), 4u);
    const float t0 = float(m->start.Tick), t1 = float(m->end.Tick);
    EXPECT_EQ(curve.Evaluate(t0), 0);
    EXPECT_EQ(curve.Evaluate(t0 + 500), 20);
    EXPECT_FLOAT_EQ(curve.Evaluate(t0 + 250), 10);  // halfway up the ramp
    EXPECT_LT(curve.Evaluate(t0 + 200), 10);
    // Exactly 20 halfway along, so the curve stays level between its two upper keys and does not
    // overshoot.
    EXPECT_EQ(curve.Evaluate((t0 + t1) / 2), 20);
    EXPECT_EQ(curve.Evaluate(t1 - 500), 20);
    EXPECT_EQ(curve.Evaluate(t1), 0);
}

TEST(MidAirPass, JumpsAtTheEndsAlternatingPlanesBetweenAndStraightTrackAroundThem) {
    std::vector<MidiEventData> planes;
    std::vector<midi::NoteEvent> notes(10);
    // Planes 2, 7 and 8 start away from the centre and plane 3 slightly left of it, so a changed x
    // shows that the pass moved them. Planes 1 and 9 must keep these values.
    const float xs[] = {0.5f, 1.f, 2.f, -0.2f, 1.f, 1.f, 1.f, 1.5f, -2.f, 2.5f};
    for (int i = 0; i < 10; ++i) {
        MidiEventData d;
        notes[size_t(i)].Index = 10 + i;
        notes[size_t(i)].Tick = 600 * i;
        notes[size_t(i)].RealTime = 600.f * float(i);
        d.SetNote(notes[size_t(i)]);
        d.position = Vec3(xs[i], 0, 3.f * float(i));
        // The star sits on a plane below the flight, to show that its counterpart in the air does
        // not inherit it.
        d.star = i == 5;
        planes.push_back(d);
    }
    AnimationCurve curve({{1800, 0}, {2300, 20}, {3700, 20}, {4200, 0}});
    // 13 and 17 are note Index values, which here means positions 3 and 7, at ticks 1800 and 4200.
    // The last argument, 6, is the full width, so the sides lie at -3 and 3.
    const auto midAir = MidAirPass(planes, 13, 17, 1800, 4200, curve, 6);

    using P = MidiEventPlaneType;
    EXPECT_EQ(planes[3].type, P::JumpStart);
    EXPECT_EQ(planes[3].position.x, -3);  // its own side's edge
    EXPECT_EQ(planes[7].type, P::JumpEnd);
    EXPECT_EQ(planes[7].position.x, 0);
    EXPECT_EQ(planes[2].position.x, 0);  // 600 ms before take-off
    EXPECT_EQ(planes[8].position.x, 0);  // 600 ms after landing
    EXPECT_EQ(planes[1].position.x, 1);  // 1200 ms before: left alone
    EXPECT_EQ(planes[9].position.x, 2.5f);
    for (int i = 4; i <= 6; ++i) {
        EXPECT_EQ(planes[size_t(i)].type, P::Note) << i;  // the main planes stay
        EXPECT_EQ(planes[size_t(i)].position.x, 1) << i;
    }

    // One plane for each note strictly between the two jumps, positions 4 to 6. Their ticks 2400,
    // 3000 and 3600 lie between the curve's upper keys at 2300 and 3700.
    ASSERT_EQ(midAir.size(), 3u);
    for (size_t k = 0; k < midAir.size(); ++k) {
        const MidiEventData& m = midAir[k];
        const MidiEventData& main = planes[4 + k];
        EXPECT_EQ(m.type, P::MidAir);
        EXPECT_EQ(m.listEvent().Index, main.listEvent().Index);
        EXPECT_EQ(m.numberOfDiamonds, 1);
        EXPECT_FALSE(m.star);
        // Sides by the place in the whole list: 4 even (left), 5 odd (right), 6 left.
        EXPECT_EQ(m.position.x, k == 1 ? 3 : -3);
        EXPECT_EQ(m.position.y, curve.Evaluate(float(main.listEvent().Tick)));
        EXPECT_EQ(m.position.z, main.position.z);
    }
    EXPECT_EQ(midAir[1].position.y, 20);
}

TEST(MidAirPass, ASongWithoutAFlightKeepsItsTrack) {
    LevelSong song;
    LevelTuning tuning;
    testing::LoadInto(song, testing::SongBytes({testing::NoteRun(50, 0, 480, {60, 62, 64})}));
    song.SetScale(&tuning, 1);
    TrackLayout layout(song, tuning);
    LayoutSteps steps;
    // The hooks must be set before generating, because the curve checked below is read from them.
    layout.SetHooks(&steps);
    ASSERT_TRUE(layout.GenerateTilesNew());  // 25 s: the middle third is too short to fly
    // -1 stands for no flight in both index fields.
    EXPECT_EQ(layout.midAirStartIndex, -1);
    EXPECT_EQ(layout.midAirEndIndex, -1);
    EXPECT_TRUE(layout.midAirPlanes.empty());
    EXPECT_TRUE(steps.midAirCurve.empty());
    for (const MidiEventData& d : layout.planes) {
        EXPECT_NE(d.type, MidiEventPlaneType::JumpStart);
        EXPECT_NE(d.type, MidiEventPlaneType::JumpEnd);
    }
}

TEST(Wings, FlapSymmetricallyAboutTheVertical) {
    Engine e;
    GameObject& body = e.CreateObject("wings");
    GameObject& left = e.CreateObject("left", &body.transform());
    GameObject& right = e.CreateObject("right", &body.transform());
    left.transform().SetLocalEulerAngles({10, 0, 5});
    right.transform().SetLocalEulerAngles({10, 0, -5});
    auto& w = body.AddComponent<WingController>();
    w.wingLeft = &left;
    w.wingRight = &right;
    e.RunFrames(20);
    const float b = 20 * float(std::sin(e.time().time * 4));
    // Makes sure the wings are well away from the middle position; near zero, b and -b would be
    // too close to tell the two sides apart.
    ASSERT_GT(std::fabs(b), 5.f);
    const Vec3 l = left.transform().localEulerAngles(), r = right.transform().localEulerAngles();
    EXPECT_NEAR(l.y, b, 1e-3f);
    EXPECT_NEAR(r.y, -b, 1e-3f);
    // The flap replaces only the y angle, so the x and z angles set before the run must still be
    // there.
    EXPECT_NEAR(l.x, 10, 1e-3f);
    EXPECT_NEAR(r.z, -5, 1e-3f);
}

}  // namespace
}  // namespace zv
