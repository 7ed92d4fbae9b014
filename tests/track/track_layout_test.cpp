/*
 * Loads small songs, sets modes and tuning, lets TrackLayout lay them out and compares the planes
 * with values worked out by hand. Notes of the active tracks are thinned by control scheme into
 * song.simplifiedNoteEvents, given tile lengths and regions, and turned into planes, with hooks
 * called along the way for gates, stars, diamonds, flight and finish. A layout works on the song
 * and tuning it was built with, so a test changes those in place; the song must be loaded and
 * scaled before generating. Several tests compare a layout with a second one that differs in one
 * mode.
 */
#include "track/track_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/messages.h"
#include "song_fixture.h"

namespace zv {
namespace {

using testing::Note;
using testing::NoteRun;
using testing::SongBytes;

// 120 BPM, 480 ticks per quarter: 480 ticks = 500 ms.
constexpr int64_t kMs100 = 96;

// Keeps the messages in place of showing them, so a test can check both their text and their
// number.
class Recorder : public MessageDialog {
  public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class Layout : public ::testing::Test {
  protected:
    // Track 0 alone is active unless a test says otherwise. Calling this again after song = {}
    // loads another song under the same layout, which sees it because it refers to the fixture's
    // member.
    void Load(const std::vector<std::vector<Note>>& tracks, std::vector<int> active = {0}) {
        testing::LoadInto(song, SongBytes(tracks), active);
        song.SetScale(&tuning, 1);
    }
    std::vector<int64_t> SimplifiedTicks() const {
        std::vector<int64_t> out;
        for (const auto& e : song.simplifiedNoteEvents)
            out.push_back(e.Tick);
        return out;
    }
    std::vector<float> Xs() const {
        std::vector<float> out;
        for (const auto& p : layout.planes)
            out.push_back(p.position.x);
        return out;
    }

    LevelSong song;
    LevelTuning tuning;
    // Declared after song and tuning, which it refers to.
    TrackLayout layout{song, tuning};
};

// The notes lie at about 0, 100, 200, 500, 550 and 1042 ms. Tap and Swipe drop those 100 and 200
// ms after the first and the one 50 ms after the fourth; ZigZag drops just the last of these. The
// final note is 700 ticks long, so that Tap's rule for a short last note doesn't remove it as
// well.
TEST_F(Layout, EachSchemeThinsNotesCloserThanItsInterval) {
    const std::vector<Note> notes{{0, 60},   {kMs100, 62}, {2 * kMs100, 64},
                                  {480, 65}, {528, 67},    {1000, 69, 700}};
    struct Case {
        ControlType type;
        std::vector<int64_t> kept;
        std::optional<float> exit;
    } cases[] = {
        {ControlType::Default, {0, 96, 192, 480, 528, 1000}, {}},
        {ControlType::BeatSwipe, {0, 96, 192, 480, 528, 1000}, {}},
        {ControlType::Tap, {0, 480, 1000}, -100.f},
        {ControlType::Swipe, {0, 480, 1000}, {}},
        {ControlType::ZigZag, {0, 96, 192, 480, 1000}, -120.f},
    };
    for (const Case& c : cases) {
        song = {};
        // Emptied for each case, since a scheme without an exit distance leaves the field alone
        // and the value of the case before would remain.
        layout.mainExitDistance.reset();
        Load({notes});
        layout.modes.controlType = c.type;
        ASSERT_TRUE(layout.GenerateTilesNew());
        EXPECT_EQ(SimplifiedTicks(), c.kept) << EnumText(c.type);
        EXPECT_EQ(layout.mainExitDistance, c.exit) << EnumText(c.type);
        EXPECT_EQ(layout.planes.size(), c.kept.size());
    }
}

TEST_F(Layout, TapDropsAShortLastNote) {
    Load({{{0, 60, 600}, {960, 62, 240}}});  // the last lasts 250 ms
    layout.modes.controlType = ControlType::Tap;
    layout.modes.pianoTiles = true;
    ASSERT_TRUE(layout.GenerateTilesNew());
    // 240 ticks are 250 ms, too short for Tap to end on, so just the long first note is left.
    EXPECT_EQ(SimplifiedTicks(), (std::vector<int64_t>{0}));

    // A song of one short note ends with nothing to lay out, and nothing breaks.
    song = {};
    Load({{{0, 60, 100}}});
    // Losing the last note to this rule still counts as success with an empty layout, unlike a
    // song that has no playable notes to begin with, where generation returns false.
    ASSERT_TRUE(layout.GenerateTilesNew());
    EXPECT_TRUE(song.simplifiedNoteEvents.empty());
    EXPECT_TRUE(layout.planes.empty());
}

// A cap is stored per note index and limits how long its tile may be; notes missing from a case's
// map must have no cap. The gaps to the next note are 150, 330, 5 and 915 ticks.
TEST_F(Layout, TileCapsPerMode) {
    // Lengths against the next note's distance: longer, shorter, and a tiny gap.
    const std::vector<Note> notes{
        {0, 60, 300}, {150, 62, 50}, {480, 64, 50}, {485, 66, 400}, {1400, 68}};
    struct Case {
        const char* name;
        bool piano, zig;
        std::map<int64_t, int64_t> caps;  // note tick -> cap
    } cases[] = {
        // The tile stops at the next note only when it would run into it (tiles are at most 100).
        {"default", false, false, {{480, 5}}},
        {"piano", true, false, {{0, 150}, {150, 200}, {480, 200}}},
        {"zig-zag", false, true, {{0, 150}, {150, 330}, {480, 10}, {485, 915}}},
    };
    for (const Case& c : cases) {
        song = {};
        Load({notes});
        layout.modes = {};
        layout.modes.pianoTiles = c.piano;
        layout.modes.zigZag = c.zig;
        ASSERT_TRUE(layout.GenerateTilesNew());
        // Caps are keyed by index in the song; they are turned into ticks here so that the table
        // above can be read against the notes.
        std::map<int64_t, int64_t> caps;
        for (const auto& e : song.simplifiedNoteEvents)
            if (auto it = song.maxLengthMap.find(e.Index); it != song.maxLengthMap.end())
                caps[e.Tick] = it->second;
        EXPECT_EQ(caps, c.caps) << c.name;
        // No tile of an ordinary level is longer than the longest tile or reaches the next note.
        if (c.piano || c.zig)
            continue;
        // Stops before the last note, which has no next note to run into.
        for (size_t i = 0; i + 1 < song.simplifiedNoteEvents.size(); ++i) {
            const auto& p = song.simplifiedNoteEvents[i];
            EXPECT_LE(song.GetNoteLengthTicks(p), song.EffectiveMaxNodeLength());
            EXPECT_LE(p.Tick + song.GetNoteLengthTicks(p), song.simplifiedNoteEvents[i + 1].Tick);
        }
    }
}

// The track is 4.5 wide and a tile 1.125, so four lanes fit, with centres at -2.25 + 0.5625 =
// -1.6875 and from there in steps of 1.125. These values are exact in binary, which is why the set
// can be searched by equality.
TEST_F(Layout, PianoTilesNeverRepeatALaneAndUseTheFourLanes) {
    tuning.playableWidth = 4.5f;
    tuning.width = 1.125f;
    Random random(7);
    // A fixed seed keeps the choice of lanes the same from run to run.
    layout.SetRandom(&random);
    // Mostly the same pitch, which would put every tile in one lane.
    Load({NoteRun(40, 0, 600, {60, 60, 60, 72, 48})});
    layout.modes.controlType = ControlType::Tap;
    layout.modes.pianoTiles = true;
    layout.modes.autoPlay = true;
    ASSERT_TRUE(layout.GenerateTilesNew());
    const std::set<float> lanes{-1.6875f, -0.5625f, 0.5625f, 1.6875f};
    const auto xs = Xs();
    for (size_t i = 0; i < xs.size(); ++i) {
        EXPECT_TRUE(lanes.count(xs[i])) << xs[i];
        if (i > 0) {
            EXPECT_NE(xs[i], xs[i - 1]) << i;
        }
        EXPECT_EQ(layout.planes[i].type, MidiEventPlaneType::PianoTilesNote);
    }
}

// The sides alternate between -2.8 / 2 and 2.8 / 2 whatever the pitch. The notes are 240 ticks
// apart and each tile but the last may be 240 long, so the path has no gaps.
TEST_F(Layout, ZigZagAlternatesStartingLeftAndTilesReachTheNextNote) {
    tuning.playableWidth = 2.8f;
    Load({NoteRun(6, 0, 240, {60, 62})});
    layout.modes.controlType = ControlType::ZigZag;
    layout.modes.zigZag = true;
    ASSERT_TRUE(layout.GenerateTilesNew());
    EXPECT_EQ(Xs(), (std::vector<float>{-1.4f, 1.4f, -1.4f, 1.4f, -1.4f, 1.4f}));
    for (size_t i = 0; i + 1 < song.simplifiedNoteEvents.size(); ++i)
        EXPECT_EQ(song.GetMaxNoteLengthTicks(song.simplifiedNoteEvents[i]), 240.f);
    EXPECT_EQ(layout.planes[0].type, MidiEventPlaneType::ZigZag);
}

// A phrase closes at 11 notes or at a gap of more than 75 ms, counted from the end of a tile.
// Phrases of a single note are then merged, working back from the end of the song.
TEST_F(Layout, PhrasesSplitAtElevenNotesAndLongGapsThenMergeLoneNotes) {
    // Twelve notes 10 ms apart: 11 + 1, and the lone note stays after an 11-note phrase.
    tuning.maxNodeLength = 1;  // tiles of 1 tick keep the notes' gaps at about 10 ms
    Load({NoteRun(12, 0, 10, {60, 61}, 5)});
    auto phrases = layout.Phrases();
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(phrases[0].size(), 11u);
    EXPECT_EQ(phrases[1].size(), 1u);

    // Isolated notes (each gap longer than 75 ms) merge from the end: 20 gather onto one lone
    // note, the rest onto the first phrase.
    song = {};
    Load({NoteRun(25, 0, 480, {60, 64})});
    phrases = layout.Phrases();
    std::vector<size_t> sizes;
    for (const auto& p : phrases)
        sizes.push_back(p.size());
    // From the end, 20 lone notes join a 21st, which fills that group; the remaining 4 form the
    // first phrase.
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 21}));
    size_t total = 0;
    int64_t last = -1;
    for (const auto& p : phrases)
        for (const midi::NoteEvent* n : p) {
            // Merging from the back could easily turn the order round, so ticks must keep rising
            // across phrase borders as well as within a phrase.
            EXPECT_GT(n->Tick, last);  // song order kept
            last = n->Tick;
            ++total;
        }
    EXPECT_EQ(total, 25u);
}

// Inside a phrase of differing pitches the lowest note goes to the left edge and the highest to
// the right. A phrase of one pitch has no range of its own and uses the song's, here 50 to 90.
TEST_F(Layout, PitchesSpreadOverTheBandWithinAPhraseAndOverTheSongOtherwise) {
    // After 3 s, with no speed limit, x is the expected x itself.
    layout.modes.maxHorizontalSpeed = 1e9f;
    layout.modes.controlType = ControlType::Vertical;  // no weave
    // A two-note phrase (the second 50 ticks after the first's tile), then a one-pitch
    // phrase, with a long song after.
    Load({{{2880, 50}, {3030, 90, 96}, {3600, 70, 100}, {3700, 70, 100}, {20000, 50}}});
    ASSERT_TRUE(layout.GenerateTilesNew());
    const auto xs = Xs();
    ASSERT_EQ(xs.size(), 5u);
    EXPECT_FLOAT_EQ(xs[1], 3);  // higher of the pair at +W/2 ...
    // ... its partner (at 3000 ms, inside the fade) would be at -W/2 unfaded.
    EXPECT_FLOAT_EQ(xs[2], (70.f - 50.f) / 40.f * 6 - 3);  // by pitch within the song
    EXPECT_FLOAT_EQ(xs[3], xs[2]);
    // globalMax is the song's pitch range, 90 - 50 = 40. The position map has an entry for each of
    // the 41 pitches from 50 to 90, counted from 0, so 70 is at 20.
    EXPECT_FLOAT_EQ(song.globalMax, 40);
    EXPECT_EQ(song.notePositionMap.size(), 41u);
    EXPECT_EQ(song.notePositionMap.at(70), 20);
}

// A single pitch has a range of 0, which can't be divided by. The range is taken as 1 instead, and
// each note sits at 0 / 1 of the band, its left edge.
TEST_F(Layout, AOnePitchSongPutsEveryNoteAtTheLeftEdge) {
    layout.modes.maxHorizontalSpeed = 1e9f;
    layout.modes.controlType = ControlType::Vertical;  // no weave
    Load({NoteRun(20, 0, 960, {64})});
    ASSERT_TRUE(layout.GenerateTilesNew());
    EXPECT_FLOAT_EQ(song.globalMax, 1);
    // Away from both ends of the song the left edge is reached.
    EXPECT_FLOAT_EQ(layout.planes[10].position.x, -3);
}

TEST_F(Layout, TheFirstNoteIsLiftedAndCentred) {
    Load({{{0, 40}, {480, 90}, {960, 40}}});
    ASSERT_TRUE(layout.GenerateTilesNew());
    // Planes stand 100 ticks before their note at 0.015 units per tick: tick 480 gives 5.7. The
    // first one gets 0.01 on top, -1.49 instead of -1.5.
    EXPECT_FLOAT_EQ(layout.planes[0].position.z, 0.015f * (0 - 100) + 0.01f);
    EXPECT_FLOAT_EQ(layout.planes[0].position.x, 0);
    EXPECT_FLOAT_EQ(layout.planes[1].position.z, 0.015f * (480 - 100));
    // Inside the first 3 s the lateral moves fade in.
    EXPECT_LT(std::fabs(layout.planes[1].position.x), 0.5f);
}

// Notes come every 300 ms, so at 5 units per second a step may be at most 1.5, while going from
// pitch 40 to 90 would ask for the whole width of 6.
TEST_F(Layout, TheLateralSpeedLimitHolds) {
    tuning.playableWidth = 6;
    layout.modes.maxHorizontalSpeed = 5;
    layout.modes.difficulty = 1;
    Load({NoteRun(40, 0, 96 * 3, {40, 90, 40, 90, 60}, 96)});  // wide jumps every 300 ms
    ASSERT_TRUE(layout.GenerateTilesNew());
    for (size_t i = 1; i < layout.planes.size(); ++i) {
        const float dt =
            (layout.planes[i].listEvent().RealTime - layout.planes[i - 1].listEvent().RealTime) /
            1000;
        const float t = layout.planes[i].listEvent().RealTime;
        // The first and last 3 s are left out, as the fades move x there on top of the limit.
        if (t <= 3000 || t >= song.durationMs() - 3000)
            continue;
        EXPECT_LE(std::fabs(layout.planes[i].position.x - layout.planes[i - 1].position.x),
                  5 * dt + 1e-4f)
            << i;
    }
}

// Plays the part of the reward steps with fixed choices and records what each hook was given and
// when. It picks a gate from each fifth triple, puts a star on the first and a diamond on the
// last, and starts a flight just where startFlightAt says.
class OptionEveryFifth : public LayoutHooks {
  public:
    void GenerateOptionsEvents(TrackLayout& l, const std::vector<NoteTriple>& triples) override {
        ++optionCalls;
        triplesHanded = triples.size();
        for (size_t i = 4; i < triples.size(); i += 5)
            l.song().optionNoteEvents.push_back(triples[i].note);
    }
    void MarkStars(TrackLayout& l, const std::vector<NoteTriple>& t) override {
        if (!t.empty())
            l.starNotes.insert(t.front().note.Index);
    }
    void MarkDiamonds(TrackLayout& l, const std::vector<NoteTriple>& t, int count) override {
        budget = count;
        if (!t.empty())
            l.diamondNotes.insert(t.back().note.Index);
    }
    void GenerateMidAirEndPoints(TrackLayout& l, const std::vector<NoteTriple>&) override {
        ++midAirCalls;
        // -1, the default, means that no flight was found, and the layout then skips MidAirPass.
        l.midAirStartIndex = startFlightAt;
    }
    // Records how many planes exist at the moment of the call, which shows whether the pass came
    // before or after they were laid out.
    void MidAirPass(TrackLayout& l) override { passPlanes = l.planes.size(); }
    int32_t startFlightAt = -1;
    size_t passPlanes = 0;
    void LayOutFinish(TrackLayout&, const FinishLayout& f) override { finish = f; }
    void HandToStreamers(TrackLayout& l) override { handed = l.planes.size(); }
    int optionCalls = 0, midAirCalls = 0, budget = -1;
    size_t handed = 0, triplesHanded = 0;
    FinishLayout finish;
};

// The 60 notes are 500 ms apart, so the 51 triples belong to planes 5 to 55. The hook takes
// triples 4, 9 and so on to 49, ten gates in all, which are planes 9, 14 up to 54. They must move
// to x = 0 whatever their pitch.
TEST_F(Layout, OptionNotesStandAtTheCentreAsDoubleNotes) {
    OptionEveryFifth hooks;
    layout.SetHooks(&hooks);
    layout.modes.maxHorizontalSpeed = 1e9f;
    Load({NoteRun(60, 0, 480, {40, 80, 50, 70})});  // 30 s
    ASSERT_TRUE(layout.GenerateTilesNew());
    EXPECT_EQ(hooks.optionCalls, 1);
    EXPECT_EQ(hooks.midAirCalls, 1);
    EXPECT_EQ(hooks.passPlanes, 0u);  // no flight chosen, no mid-air pass
    // At 12 diamonds a minute this length gives a little under 6, and the fraction is dropped.
    EXPECT_EQ(hooks.budget, 5);       // 12 a minute of 29.75 s
    EXPECT_EQ(hooks.handed, 60u);
    ASSERT_FALSE(song.optionNoteEvents.empty());
    // Triples drop the notes of the first and last 2 s: 2000 < t < 27500 ms.
    EXPECT_EQ(hooks.triplesHanded, 51u);
    size_t doubles = 0;
    for (size_t i = 0; i < layout.planes.size(); ++i) {
        const MidiEventData& p = layout.planes[i];
        if (p.type != MidiEventPlaneType::DoubleNote)
            continue;
        ++doubles;
        EXPECT_FLOAT_EQ(p.position.x, 0);
    }
    // As many double planes as chosen notes: each gate note got its plane and no other note became
    // one.
    EXPECT_EQ(doubles, song.optionNoteEvents.size());
    EXPECT_TRUE(layout.planes[5].star);  // the first triple's note: 2500 ms
    EXPECT_EQ(layout.planes[55].numberOfDiamonds, 1);
    EXPECT_EQ(layout.planes[54].numberOfDiamonds, 0);
}

// Any start other than -1 brings on the pass. It gets the full 60 planes, so it can move planes
// already placed, and they go to the streamers afterwards.
TEST_F(Layout, AChosenFlightGetsTheMidAirPassOnTheFinishedPlanes) {
    OptionEveryFifth hooks;
    hooks.startFlightAt = 30;
    layout.SetHooks(&hooks);
    Load({NoteRun(60, 0, 480, {40, 80})});
    ASSERT_TRUE(layout.GenerateTilesNew());
    EXPECT_EQ(hooks.passPlanes, 60u);
    EXPECT_EQ(hooks.handed, 60u);
}

// The doubling comes before the fraction is dropped: 5.95 x 2 = 11.9 gives 11, where doubling the
// whole number 5 would give 10.
TEST_F(Layout, HiddenStepsAreNotCalledAndTheBudgetDoublesWithoutGates) {
    OptionEveryFifth hooks;
    layout.SetHooks(&hooks);
    Load({NoteRun(60, 0, 480, {40, 80})});
    layout.modes.hideOptions = true;
    layout.modes.hideMidAir = true;
    layout.modes.hideStars = true;
    ASSERT_TRUE(layout.GenerateTilesNew());
    EXPECT_EQ(hooks.optionCalls, 0);
    EXPECT_EQ(hooks.midAirCalls, 0);
    EXPECT_EQ(hooks.budget, 11);  // twice 5.95
    EXPECT_TRUE(layout.starNotes.empty());
}

// Each region runs from a note's tick to the end of its tile and names where the next note starts.
// GenerateStartSection adds the region under key -1, which covers the way up to the first note and
// ends 10 ticks before it.
TEST_F(Layout, RegionsChainEachNoteToTheNext) {
    Load({{{100, 60, 50}, {480, 62, 400}, {960, 64}}});
    ASSERT_TRUE(layout.GenerateStartSection());
    ASSERT_TRUE(layout.GenerateTilesNew());
    const auto& n = song.simplifiedNoteEvents;
    const NoteRegion& start = layout.noteRegionMap.at(-1);
    EXPECT_EQ(start.endTicks, 90);
    EXPECT_EQ(start.nextStartTicks, 100);
    const NoteRegion& a = layout.noteRegionMap.at(n[0].Index);
    EXPECT_EQ(a.startTicks, 100);
    EXPECT_EQ(a.endTicks, 150);
    EXPECT_EQ(a.nextStartTicks, 480);
    EXPECT_EQ(a.nextIndex, n[1].Index);
    EXPECT_EQ(a.index, n[0].Index);
    const NoteRegion& b = layout.noteRegionMap.at(n[1].Index);
    // The note lasts 400 ticks, but its tile is cut to 100: 480 + 100 = 580.
    EXPECT_EQ(b.endTicks, 580);  // the longest tile
    const NoteRegion& last = layout.noteRegionMap.at(n[2].Index);
    // There is no note to chain to, so the next fields stay 0, and here index stays 0 as well,
    // though the region is stored under the note's own index.
    EXPECT_EQ(last.nextStartTicks, 0);
    EXPECT_EQ(last.nextIndex, 0);
    EXPECT_EQ(last.index, 0);
}

// The planes are 0 to 9 for the early flat run, 10 to 17 for the rising line, 18 to 33 for the
// second flat run and 34 onward for the rest. The second run begins at 5 s, past the first 3 s,
// and is long enough to be bent.
TEST_F(Layout, WeaveBendsLongFlatRunsOnlyAfterTheFirstSeconds) {
    layout.modes.maxHorizontalSpeed = 1e9f;
    // One pitch for 2.5 s at the start, a rising line, then one pitch for 4 s, then more.
    std::vector<Note> notes = NoteRun(10, 0, 240, {60});
    for (int i = 0; i < 8; ++i)
        notes.push_back({2400 + 240 * i, 40 + 7 * i});
    for (const Note& n : NoteRun(16, 4800, 240, {60}))
        notes.push_back(n);
    for (const Note& n : NoteRun(16, 8640, 240, {40, 90}))
        notes.push_back(n);
    Load({notes});
    // The same song without the weave, for comparison.
    LevelSong flatSong;
    testing::LoadInto(flatSong, SongBytes({notes}));
    flatSong.SetScale(&tuning, 1);
    TrackLayout flat(flatSong, tuning);
    flat.modes = layout.modes;
    flat.modes.controlType = ControlType::Swipe;
    // Swipe doesn't weave but does thin close notes. An interval of 0 keeps them all, so the two
    // layouts have the same number of planes and can be compared index by index.
    tuning.swipeControlMinIntervalMs = 0;
    ASSERT_TRUE(flat.GenerateTilesNew());
    ASSERT_TRUE(layout.GenerateTilesNew());
    ASSERT_EQ(layout.planes.size(), flat.planes.size());
    for (size_t i = 0; i < 10; ++i)  // the first 3 s are never bent
        EXPECT_FLOAT_EQ(layout.planes[i].position.x, flat.planes[i].position.x) << i;
    bool bent = false;
    float lo = 1e9f, hi = -1e9f;
    // The run opens at the second flat note and closes at the first note after it.
    for (size_t i = 19; i <= 34; ++i) {
        bent |= std::fabs(layout.planes[i].position.x - flat.planes[i].position.x) > 0.1f;
        lo = std::min(lo, layout.planes[i].position.x);
        hi = std::max(hi, layout.planes[i].position.x);
    }
    EXPECT_TRUE(bent);
    // The bend swings equally far to both sides, even though pitch 60 alone wouldn't lie in the
    // middle.
    EXPECT_NEAR((lo + hi) / 2, 0, 1e-4f);  // centred on the track
    // After the run the planes are back where their pitch puts them, so the bend doesn't carry
    // over to the rest of the song.
    EXPECT_FLOAT_EQ(layout.planes.back().position.x, flat.planes.back().position.x);
}

// The four flat notes start at 4 s, so it isn't the rule for the opening seconds that keeps them
// straight but the shortness of the run.
TEST_F(Layout, AShortFlatRunIsLeftStraight) {
    layout.modes.maxHorizontalSpeed = 1e9f;
    std::vector<Note> notes = NoteRun(8, 0, 480, {40, 90});
    for (const Note& n : NoteRun(4, 3840, 240, {60}))  // 4 notes over 0.75 s
        notes.push_back(n);
    for (const Note& n : NoteRun(8, 4800, 480, {40, 90}))
        notes.push_back(n);
    Load({notes});
    ASSERT_TRUE(layout.GenerateTilesNew());
    LevelSong flatSong;
    testing::LoadInto(flatSong, SongBytes({notes}));
    flatSong.SetScale(&tuning, 1);
    TrackLayout flat(flatSong, tuning);
    flat.modes = layout.modes;
    // Vertical control has no weave, so equality at each plane means the other layout didn't bend
    // anything either.
    flat.modes.controlType = ControlType::Vertical;
    ASSERT_TRUE(flat.GenerateTilesNew());
    for (size_t i = 0; i < layout.planes.size(); ++i)
        EXPECT_FLOAT_EQ(layout.planes[i].position.x, flat.planes[i].position.x) << i;
}

TEST_F(Layout, WithoutAFinalStageTheFinishPlaneCoversAtLeastFourUnits) {
    OptionEveryFifth hooks;
    layout.SetHooks(&hooks);
    Load({{{0, 60, 100}, {480, 62, 100}}});  // the last note ends on the song's last tick
    layout.modes.disableFinal = true;
    ASSERT_TRUE(layout.GenerateTilesNew());
    ASSERT_TRUE(layout.finish);
    EXPECT_FALSE(layout.finish->finishLineVisible);
    // The last note ends on the last tick, 580, so no stretch of song remains to give the plane a
    // length, and the minimum of 4 applies. Its offset is half of that plus 0.05.
    EXPECT_FLOAT_EQ(layout.finish->finishPlaneLength, 4);
    EXPECT_FLOAT_EQ(layout.finish->finishPlaneZOffset, 2.05f);
    // The finish plane follows the same rule as the notes, 100 ticks back: 0.015 x 480 = 7.2.
    EXPECT_FLOAT_EQ(layout.finish->finishPlanePosition.z, 0.015f * (580 - 100));
    EXPECT_FLOAT_EQ(hooks.finish.finishPlaneLength, 4);

    song = {};
    Load({{{0, 60, 100}, {480, 62, 100}}});
    layout.modes.disableFinal = false;
    ASSERT_TRUE(layout.GenerateTilesNew());
    EXPECT_TRUE(layout.finish->finalStage);
    // With a final stage the line stands halfway through the last note, between its start at 480
    // and its end at 580: 0.015 x 530 = 7.95. The stage itself starts 20 units beyond 7.2, and the
    // plane is 20 long to bridge that.
    EXPECT_FLOAT_EQ(layout.finish->finishLineZ, 0.015f * (480 + 580) / 2);
    EXPECT_FLOAT_EQ(layout.finish->finishStartPos.z, 20 + 0.015f * (580 - 100));
    EXPECT_FLOAT_EQ(layout.finish->finishPlaneLength, 20);
}

// Of the chord at tick 0 the higher note, 67, goes on the track. Swipe drops the note 100 ms
// later, and track 1 isn't active, so those notes are left for the background.
TEST_F(Layout, BackgroundHoldsEveryValidNoteNotOnTheTrack) {
    Load({{{0, 60}, {0, 67}, {96, 62}, {960, 64}}, {{480, 50}}}, {0});
    layout.modes.controlType = ControlType::Swipe;
    layout.modes.showBackgroundEvents = true;
    ASSERT_TRUE(layout.GenerateTilesNew());
    std::vector<int> background;
    for (const auto& e : layout.backgroundEvents)
        background.push_back(e.Value);
    // The chord's lower note, the thinned note and the inactive track's note, in song order.
    EXPECT_EQ(background, (std::vector<int>{60, 62, 50}));
}

// Track 3 doesn't exist in the song, so no note is playable. Both steps report failure, but the
// player gets one message between them, not one for each.
TEST_F(Layout, ASongWithoutPlayableNotesTellsThePlayer) {
    Recorder recorder;
    SetMessageDialog(&recorder);
    Load({{{0, 60}}}, {3});
    EXPECT_FALSE(layout.GenerateStartSection());
    EXPECT_FALSE(layout.GenerateTilesNew());
    // The dialog is set globally and the recorder is local, so it must be taken out before the
    // test ends.
    SetMessageDialog(nullptr);
    EXPECT_EQ(recorder.messages, std::vector<std::string>{TrackLayout::kNoNotesMessage});
    EXPECT_TRUE(layout.planes.empty());
    EXPECT_TRUE(layout.noteRegionMap.empty());
}

// The song spans 60 to 80, so 70 lies at (70 - 60) / 20 = 0.5. The gradient runs from black to
// red, which makes the red channel equal to that share. A pitch that isn't in the song has no rank
// and is white.
TEST_F(Layout, NoteColoursFollowThePitchRank) {
    Load({{{0, 60}, {480, 70}, {960, 80}}});
    ASSERT_TRUE(layout.GenerateTilesNew());
    const Gradient g = Gradient::Between(Color(0, 0, 0, 1), Color(1, 0, 0, 1));
    midi::NoteEvent e;
    e.Value = 70;
    EXPECT_NEAR(layout.GetNoteColor(e, g).r, 0.5f, 1e-5f);
    e.Value = 80;
    EXPECT_NEAR(layout.GetNoteColor(e, g).r, 1, 1e-5f);
    e.Value = 20;
    EXPECT_EQ(layout.GetNoteColor(e, g), Color::White());
}

}  // namespace
}  // namespace zv
