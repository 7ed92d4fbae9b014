// Scenario: a 104-second song long enough for gates and a flight, laid out with a fixed seed
// and the reward steps installed, compared with the reviewed golden/rewards_flight.json. A
// mismatch (or a missing file) writes rewards_flight.actual.json beside it for review.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/midi/writer.h"
#include "platform/net/json_record.h"
#include "song_fixture.h"
#include "tests/support/temp_dir.h"
#include "track/auto_pilot.h"
#include "track/layout_report.h"
#include "track/layout_steps.h"
#include "track/option_gates.h"

namespace zv {
namespace {

// Thirteen eight-second phrases at 120 BPM; the last five end on a longer note, so the
// roomiest notes of the second half (the gates) come late, after the flight.
std::vector<uint8_t> FlightSong() {
    midi::SongWriter w;
    auto& melody = w.AddTrack("melody").Tempo(0, 120);
    // The beats add up to 16, which is 7680 ticks or 8 s at this tempo. Phrases 8 to 12 hold their
    // last note for 3 beats instead of 2 and so take 8.5 s.
    const double beats[] = {1, 1, 0.5, 0.5, 1, 2, 1, 1, 1, 1, 0.5, 0.5, 0.5, 0.5, 2, 2};
    const int keys[] = {60, 62, 64, 65, 67, 72, 71, 69, 67, 65, 64, 65, 67, 64, 62, 60};
    int64_t tick = 0;
    for (int phrase = 0; phrase < 13; ++phrase) {
        // Phrases are raised by 0, 2 and 4 semitones in turn, so the same tune doesn't put its
        // notes at the same pitches each time.
        const int lift = (phrase % 3) * 2;
        for (size_t i = 0; i < std::size(beats); ++i) {
            const double b = i + 1 == std::size(beats) && phrase >= 8 ? 3 : beats[i];
            const int64_t len = int64_t(b * 480);
            // Each note stops 40 ticks short of the next, which keeps neighbours apart; the tick
            // itself advances by the full length.
            melody.Note(tick, 0, keys[i] + lift, 96, len - 40);
            tick += len;
        }
    }
    return w.Bytes();
}

// Builds a whole level in its constructor. The layout refers to song and tuning, which are
// declared before it. The layout and the reward steps draw from one Random, so the order of their
// draws is part of the result: one more draw anywhere shifts what follows and changes the golden
// file.
struct RewardsLayout {
    explicit RewardsLayout(uint64_t seed) : random(seed) {
        testing::LoadInto(song, FlightSong());
        song.SetScale(&tuning, 1);
        steps.SetRandom(&random);
        layout.SetRandom(&random);
        // The hooks must be in place before GenerateTilesNew, which calls them while it lays the
        // song out.
        layout.SetHooks(&steps);
        ok = layout.GenerateTilesNew();
        if (ok)
            PrepareAutoPilotData(layout.planes, layout.modes.controlType, tuning.width,
                                 song.optionNoteEvents, MathOperation::operations, autoPilot);
    }
    // The result is compared as text, so the indentation, the closing newline and the fields
    // encoded are as much a part of the golden file as the values.
    std::string Json() const {
        json::Json j;
        j["rewards"] = json::Encode(DescribeRewards(layout, song, steps));
        std::vector<PlaneRecord> planes;
        for (const MidiEventData& d : layout.planes)
            planes.push_back(DescribePlane(d));
        j["planes"] = json::Encode(planes);
        return j.dump(1) + "\n";
    }
    Random random;
    LevelSong song;
    LevelTuning tuning;
    TrackLayout layout{song, tuning};
    LayoutSteps steps;
    AnimationCurve autoPilot;
    bool ok = false;
};

TEST(RewardsScenario, GatesStarsDiamondsAndAFlightLayOutAsReviewed) {
    // The gate table is static and may hold what an earlier test left, so the scenario starts from
    // an empty one.
    MathOperation::Reset();
    RewardsLayout s(7);
    ASSERT_TRUE(s.ok);
    // These are fatal because a golden file without gates or a flight would no longer cover what
    // the scenario is for.
    ASSERT_EQ(s.song.optionNoteEvents.size(), 4u);
    ASSERT_NE(s.layout.midAirStartIndex, -1);
    ASSERT_FALSE(s.layout.midAirPlanes.empty());

    const std::filesystem::path dir = testing::SourceDir() / "tests/track/golden";
    const std::filesystem::path expected = dir / "rewards_flight.json";
    const std::filesystem::path actual = dir / "rewards_flight.actual.json";
    const std::string json = s.Json();
    if (std::filesystem::exists(expected) && testing::ReadText(expected) == json) {
        // A match removes the file of an earlier mismatch, so an actual file on disk stands for a
        // difference that still exists.
        std::filesystem::remove(actual);
    } else {
        // Binary mode keeps the line ends as they are in the string, so the file can be compared
        // byte for byte once accepted.
        std::ofstream(actual, std::ios::binary) << json;
        // Not fatal, so the check for repeatability below still runs.
        ADD_FAILURE() << "layout differs from " << expected << "; wrote " << actual;
    }

    // The same seed lays the same level.
    EXPECT_EQ(RewardsLayout(7).Json(), json);
}

// The curve maps z to x. At an ordinary plane it must give the plane's x exactly; a gate's plane
// stands at x = 0, so there it must turn to one half, a width to the left or right.
TEST(RewardsScenario, TheAutoPilotRunsThroughEveryPlaneAndTakesTheBetterHalfOfEveryGate) {
    RewardsLayout s(7);
    ASSERT_TRUE(s.ok);
    int gates = 0;
    for (const MidiEventData& d : s.layout.planes) {
        const float at = s.autoPilot.Evaluate(d.position.z);
        if (d.type != MidiEventPlaneType::DoubleNote) {
            EXPECT_EQ(at, d.position.x) << d.listEvent().Index;
            continue;
        }
        ++gates;
        const auto pair = MathOperation::PairOf(s.song.optionNoteEvents, d.listEvent().Index);
        ASSERT_TRUE(pair);
        // Halves are judged by what they make of 10: subtracting 5 gives 5 and adding 5 gives 15,
        // so that gate is taken on the gain's side. A tie would count as the right half.
        const int left = GetOperationResult(10, pair->first);
        const int right = GetOperationResult(10, pair->second);
        EXPECT_EQ(at, left > right ? -s.tuning.width : s.tuning.width) << d.listEvent().Index;
        EXPECT_GE(left > right ? left : right, std::min(left, right));
    }
    EXPECT_EQ(gates, 4);
}

TEST(RewardsScenario, TheFlightAndTheRewardsKeepTheirPlaces) {
    RewardsLayout s(7);
    ASSERT_TRUE(s.ok);
    const double duration = s.song.durationMs();
    const auto& events = s.song.song().events;
    // The flight's ends are positions in the song's full event list, not in the list of planes.
    const float takeOff = events[size_t(s.layout.midAirStartIndex)].RealTime;
    const float landing = events[size_t(s.layout.midAirEndIndex)].RealTime;
    // The flight lasts at least 15 s and keeps to the middle third of the song, give or take half
    // a second at either end.
    EXPECT_GE(landing - takeOff, 15000.f);
    EXPECT_GT(takeOff, duration / 3 - 500);
    EXPECT_LT(landing, duration * 2 / 3 + 500);

    const float edge = s.tuning.playableWidth / 2;
    // Planes in the air switch from one edge of the track to the other, so each x is the negative
    // of the one before.
    for (size_t k = 1; k < s.layout.midAirPlanes.size(); ++k)
        EXPECT_EQ(s.layout.midAirPlanes[k].position.x, -s.layout.midAirPlanes[k - 1].position.x);
    for (const MidiEventData& m : s.layout.midAirPlanes) {
        EXPECT_EQ(std::fabs(m.position.x), edge);
        EXPECT_LE(m.position.y, s.tuning.flyHeight);
    }
    for (const MidiEventData& d : s.layout.planes) {
        const float t = d.listEvent().RealTime;
        if (d.type == MidiEventPlaneType::DoubleNote) {
            // Gates belong to the second half and diamonds to the first, so the two don't compete
            // for the same notes.
            EXPECT_GT(t, duration / 2);
            EXPECT_EQ(d.position.x, 0);
        }
        if (d.numberOfDiamonds) {
            EXPECT_LT(t, duration / 2);
            EXPECT_GT(t, 2000);
        }
        // For a second before take-off and a second after landing the track runs down the middle,
        // so the character leaves and returns at x = 0.
        if ((t > takeOff - 1000 && t < takeOff) || (t > landing && t < landing + 1000)) {
            EXPECT_EQ(d.position.x, 0) << d.listEvent().Index;
        }
    }
    EXPECT_EQ(s.layout.starNotes.size(), 3u);
    // The budget is spent in full: as many notes carry diamonds as it allows.
    EXPECT_EQ(int(s.layout.diamondNotes.size()), s.layout.diamondBudget);
}

}  // namespace
}  // namespace zv
