// The catalogue: loading the asset the song-list switch picks with its price scaling, the
// authoring operations (key repair, durations and free flags, extras), and the two shipped
// assets.
#include "core/level_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "platform/engine/engine.h"
#include "platform/midi/reader.h"
#include "platform/midi/writer.h"
#include "platform/net/json_record.h"
#include "profile_fixture.h"

namespace zv {
namespace {

// 500 ticks per quarter at 120 BPM: one tick is one millisecond.
std::vector<uint8_t> SongBytes(const std::vector<int64_t>& noteMs, int64_t endMs, int track = 0) {
    midi::SongWriter w(500);
    // Creates every track up to the chosen one so that TrackAt(track) is valid. With track 1, the
    // Melody track exists but holds no notes.
    for (int i = 0; i <= track; ++i)
        w.AddTrack(i == 0 ? "Melody" : "Other");
    // 500000 microseconds per quarter over 500 ticks gives 1000 microseconds per tick. Tempo and
    // end mark go on track 0 even when the notes are on another track.
    w.TrackAt(0).TempoMicroseconds(0, 500000);
    for (size_t i = 0; i < noteMs.size(); ++i)
        w.TrackAt(size_t(track)).Note(noteMs[i], 0, 60 + int(i % 12), 90, 100);
    w.TrackAt(0).EndAt(endMs);
    return w.Bytes();
}

// Start times in milliseconds: Every(3000, 1000, 3) gives 3000, 4000 and 5000.
std::vector<int64_t> Every(int64_t fromMs, int64_t stepMs, int count) {
    std::vector<int64_t> t;
    for (int i = 0; i < count; ++i)
        t.push_back(fromMs + stepMs * i);
    return t;
}

std::unique_ptr<midi::Song> Read(const std::vector<uint8_t>& bytes) {
    auto r = midi::ReadSong(bytes);
    // A failed expectation does not end the test, so a failed read can still hand a null song to
    // the caller.
    EXPECT_TRUE(r) << r.error;
    return std::move(r.song);
}

// The file name comes from the record name, so records that share a name also share one file once
// WriteAsset saves them. Give such records the same bytes.
LevelInfo Record(const std::string& name, const std::vector<uint8_t>& bytes) {
    LevelInfo l;
    l.name = name;
    l.file.path = name + ".mid";
    l.file.bytes = std::make_shared<const std::vector<uint8_t>>(bytes);
    return l;
}

// LevelGroupController keeps its catalogue in static state, so it is reset on both sides of each
// test. The reset comes after the base SetUp, when the data folder and settings are in place, and
// before the base TearDown takes them away.
class Catalogue : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        LevelGroupController::Reset();
    }
    void TearDown() override {
        LevelGroupController::Reset();
        FreshInstall::TearDown();
    }

    // Remote settings as a game started later than the last fetch's cache time sees them.
    void RemoteSettings(const std::string& json) {
        // Seven hours is past the six hours for which a new start reuses stored values. Without
        // the jump, a second call in one test would go on reading the first document.
        now += 7 * 3600;
        // The temporary stream closes at the end of this statement, so the document is complete on
        // disk before the service reads it.
        std::ofstream(*dir / "config.json", std::ios::trunc) << json;
        auto o = services::RemoteConfigService::Options::FromSettings();
        o.file = *dir / "config.json";
        // Reads the member at each call, so later changes to now reach the service. The capture of
        // this is why the service must be dropped before the fixture dies, which the base TearDown
        // does.
        o.now = [this] { return double(now); };
        services::RemoteConfigService::SetInstance(
            std::make_unique<services::RemoteConfigService>(o));
        Task<void> t = ConfigServiceController::InitConfigService();
        // ASSERT leaves only this helper, not the calling test, so a test goes on after a failure
        // here.
        ASSERT_TRUE(engine.RunUntil([&] { return t.IsDone(); }, 1000));
    }

    // An asset in the temp folder with its songs beside it.
    std::filesystem::path WriteAsset(const std::string& name, std::vector<LevelInfo> levels) {
        // Must run before the records are moved into the group. A record with null bytes gets no
        // file, which leaves the asset naming a song that does not exist.
        for (LevelInfo& l : levels)
            if (l.file.bytes) {
                std::ofstream out(*dir / l.file.path, std::ios::binary);
                out.write(reinterpret_cast<const char*>(l.file.bytes->data()),
                          std::streamsize(l.file.bytes->size()));
            }
        LevelGroup group;
        group.levelInfos = std::move(levels);
        WriteLevelGroup(group, *dir / name);
        return *dir / name;
    }

    // Runs the engine until the load task ends. IsDone is asked again for the return value, so a
    // load that ran out of time counts as failed and its result is not read.
    bool Load() {
        Task<bool> t = LevelGroupController::LoadLevelGroupAsync();
        EXPECT_TRUE(engine.RunUntil([&] { return t.IsDone(); }, 1000));
        return t.IsDone() && t.Result();
    }

    Engine engine;
    log::Capture logged;
};

TEST_F(Catalogue, PricesAreScaledWithOptionGatesAndKeptWithout) {
    auto song = SongBytes(Every(0, 500, 8), 4000);
    // Plain keeps the default price of 100. The stored scaled price of 42 matches no product
    // computed below, so it shows whether a load recalculated the price or kept it.
    LevelInfo cheap = Record("cheap", song), plain = Record("plain", song);
    cheap.diamondsToUnlock = 75;
    cheap.scaledDiamondsToUnlock = 42;
    plain.scaledDiamondsToUnlock = 42;
    auto asset = WriteAsset("levels.json", {cheap, plain});
    LevelGroupController::SetLevelGroupRefs(asset, {});

    RemoteSettings(R"({"OPTION_GATES": true, "DIAMOND_MULTIPLIER": 2.5})");
    ASSERT_TRUE(Load());
    const auto& levels = LevelGroupController::levelGroup.levelInfos;
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].scaledDiamondsToUnlock, 187);  // 187.5 truncated
    // The default price: 100 * 2.5 = 250. Scaling starts from diamondsToUnlock, not from the
    // stored 42.
    EXPECT_EQ(levels[1].scaledDiamondsToUnlock, 250);
    EXPECT_FALSE(levels[0].file.empty());
    // Only in memory: the asset keeps its values.
    EXPECT_EQ(ReadLevelGroup(asset).levelInfos[0].scaledDiamondsToUnlock, 42);

    // A multiplier beyond reason holds the price at the largest one rather than wrapping.
    RemoteSettings(R"({"OPTION_GATES": true, "DIAMOND_MULTIPLIER": 1e300})");
    ASSERT_TRUE(Load());
    // 75 * 1e300 is far outside int, and converting such a double directly is undefined in C++, so
    // the limit has to apply before the conversion.
    EXPECT_EQ(LevelGroupController::levelGroup.levelInfos[0].scaledDiamondsToUnlock,
              std::numeric_limits<int>::max());

    RemoteSettings(R"({"OPTION_GATES": false, "DIAMOND_MULTIPLIER": 3})");
    ASSERT_TRUE(Load());
    // With the gates off the multiplier is ignored; 3 would have given 225 and 300. The largest
    // price from the load before is gone too, because each load starts from the asset again.
    EXPECT_EQ(LevelGroupController::levelGroup.levelInfos[0].scaledDiamondsToUnlock, 42);
    EXPECT_EQ(LevelGroupController::levelGroup.levelInfos[1].scaledDiamondsToUnlock, 42);
}

TEST_F(Catalogue, TheSongListSwitchPicksTheAssetAndOneRunnerServesEveryLoad) {
    auto song = SongBytes(Every(0, 500, 8), 4000);
    auto primary = WriteAsset("a.json", {Record("first", song), Record("second", song)});
    auto alternate = WriteAsset("b.json", {Record("second", song)});
    LevelGroupController::SetLevelGroupRefs(primary, alternate);

    // No remote settings have been loaded yet, so the built-in default of SONG_LIST picks the
    // primary asset.
    ASSERT_TRUE(Load());
    EXPECT_EQ(LevelGroupController::levelGroup.levelInfos.size(), 2u);
    RemoteSettings(R"({"SONG_LIST": "ALTERNATE"})");
    EXPECT_EQ(LevelGroupController::LevelGroupRef(), alternate);
    ASSERT_TRUE(Load());
    ASSERT_EQ(LevelGroupController::levelGroup.levelInfos.size(), 1u);
    EXPECT_EQ(LevelGroupController::levelGroup.levelInfos[0].name, "second");

    // Counts the log line over both loads. One occurrence means the second load reused the runner
    // that the first one created.
    size_t runs = 0;
    for (size_t at = logged.text().find("GET RUN"); at != std::string::npos;
         at = logged.text().find("GET RUN", at + 1))
        ++runs;
    EXPECT_EQ(runs, 1u);
    ASSERT_NE(engine.Find("LevelGroupRunner"), nullptr);
}

TEST_F(Catalogue, ALoadThatFailsYieldsFalseAndLeavesTheCatalogueEmpty) {
    LevelInfo lost = Record("lost", SongBytes(Every(0, 500, 4), 3000));
    // Null bytes differ from an empty vector: WriteAsset then writes no song file, while the
    // record still names lost.mid.
    lost.file.bytes = nullptr;  // the asset names a song that is not there
    // The list is opened but not closed, so the file exists and fails only when it is parsed.
    std::ofstream(*dir / "broken.json") << "{\"levelInfos\": [";
    for (auto asset :
         {*dir / "missing.json", *dir / "broken.json", WriteAsset("lost.json", {lost})}) {
        SCOPED_TRACE(asset.string());
        LevelGroupController::SetLevelGroupRefs(asset, {});
        EXPECT_FALSE(Load());
        // Holds for lost.json as well, where the asset itself is well formed: one unreadable song
        // rejects the whole load instead of dropping a record.
        EXPECT_TRUE(LevelGroupController::levelGroup.levelInfos.empty());
    }
}

TEST_F(Catalogue, ValidateGivesALaterDuplicateKeyANewGuid) {
    auto song = SongBytes(Every(0, 500, 4), 3000);
    LevelGroup group;
    for (int i = 0; i < 9; ++i)
        group.levelInfos.push_back(Record("song" + std::to_string(i), song));
    // Each record was built with its own key, so this makes exactly one clash, between items 3 and
    // 7.
    group.levelInfos[7].localId = group.levelInfos[3].localId;
    const std::string shared = group.levelInfos[3].localId;

    // The return value is the number of keys replaced. The first holder keeps its key, so
    // references to item 3 stay good and only item 7 changes.
    EXPECT_EQ(group.Validate(), 1);
    EXPECT_EQ(group.levelInfos[3].localId, shared);
    const std::string fresh = group.levelInfos[7].localId;
    EXPECT_NE(fresh, shared);
    // Guid text is 32 hex digits and 4 hyphens.
    EXPECT_EQ(fresh.size(), 36u);
    EXPECT_TRUE(logged.Contains("Item 7 contains same key. Assigned new guid: " + fresh));
    std::set<std::string> keys;
    for (const LevelInfo& l : group.levelInfos)
        keys.insert(l.localId);
    EXPECT_EQ(keys.size(), 9u);
    // A second pass finds nothing to repair, so running it again does not change keys.
    EXPECT_EQ(group.Validate(), 0);
}

TEST_F(Catalogue, RangeCheckNamesEveryEnumerationAndSpeedOutOfRange) {
    auto song = SongBytes(Every(0, 500, 4), 3000);
    // The change is a plain function pointer, so the lambdas in the table cannot capture anything.
    // The fault count is what CheckRanges has to return for the one changed record.
    struct Case {
        const char* what;
        void (*change)(LevelInfo&);
        int faults;
    } cases[] = {
        {"as shipped", [](LevelInfo&) {}, 0},
        {"speed 0", [](LevelInfo& l) { l.speed = 0; }, 1},
        {"negative speed", [](LevelInfo& l) { l.speed = -1; }, 1},
        {"absurd speed", [](LevelInfo& l) { l.speed = 1e9f; }, 1},
        {"no sideways speed", [](LevelInfo& l) { l.maxHorizontalSpeed = 0; }, 1},
        {"difficulty 9", [](LevelInfo& l) { l.hardness = LevelDifficulty(9); }, 1},
        {"mode 42 and extra 7",
         [](LevelInfo& l) {
             // Two bad members in one record count as two faults: the result counts members, not
             // records.
             l.mode = LevelMode(42);
             l.extras = {LevelExtra(7)};
         },
         2},
        {"genre bits", [](LevelInfo& l) { l.genres = MusicSection(1 << 20); }, 1},
        {"negative duration", [](LevelInfo& l) { l.duration = -5; }, 1},
    };
    for (const Case& c : cases) {
        // A fresh group for each case keeps one bad value from adding to the count of the next.
        LevelGroup group;
        group.levelInfos = {Record("song", song)};
        c.change(group.levelInfos[0]);
        EXPECT_EQ(group.CheckRanges(), c.faults) << c.what;
    }
    // The message gives the zero-based index, the name, and the speed written out in full rather
    // than as 1e9.
    EXPECT_TRUE(logged.Contains("Item 0 (song): speed 1000000000")) << logged.text();
}

TEST_F(Catalogue, ARewriteKeepsTheMembersItDoesNotKnow) {
    std::filesystem::path asset =
        WriteAsset("known.json", {Record("a", SongBytes(Every(0, 500, 4), 3000))});
    std::string text;
    {
        std::ifstream in(asset);
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    // A member from a later version, in a record and beside the list.
    text.replace(text.find("\"name\""), 6, "\"futureFlag\": {\"x\": 1}, \"name\"");
    // Position 1 is just inside the opening brace, so this member belongs to the document and the
    // other one to the first record.
    text.insert(1, "\"comment\": \"kept\", ");
    std::ofstream(asset, std::ios::trunc) << text;

    LevelGroup group = ReadLevelGroup(asset);
    // A known member changes in the same rewrite, so the test fails both if unknown members are
    // lost and if the old text is merely copied back.
    group.levelInfos[0].duration = 42;
    WriteLevelGroup(group, asset);
    // Reads the file again, so the checks below look at what reached the disk and not at the group
    // in memory.
    json::Json back = json::Parse(ReadLevelGroup(asset).sourceText);
    EXPECT_EQ(back["comment"], "kept");
    EXPECT_EQ(back["levelInfos"][0]["futureFlag"]["x"], 1);
    EXPECT_EQ(back["levelInfos"][0]["duration"], 42);
    EXPECT_EQ(back["levelInfos"][0]["name"], "a");
}

TEST_F(Catalogue, SongsOf35SecondsOrMoreMustBeUnlocked) {
    LevelGroup group;
    // The last note starts at 29 s in all three songs, so the lengths can only come from the end
    // mark: 35, 34.99 and 95 s.
    group.levelInfos = {Record("exact", SongBytes(Every(0, 1000, 30), 35000)),
                        Record("short", SongBytes(Every(0, 1000, 30), 34990)),
                        Record("long", SongBytes(Every(0, 1000, 30), 95000))};
    // Set beforehand so that the short song shows the flag being cleared as well as set.
    group.levelInfos[1].rewarded = true;
    ASSERT_TRUE(group.UpdateDurations());
    EXPECT_FLOAT_EQ(group.levelInfos[0].duration, 35.f);
    EXPECT_TRUE(group.levelInfos[0].rewarded);
    EXPECT_FLOAT_EQ(group.levelInfos[1].duration, 34.99f);
    EXPECT_FALSE(group.levelInfos[1].rewarded);
    EXPECT_FLOAT_EQ(group.levelInfos[2].duration, 95.f);
}

TEST_F(Catalogue, AuthoringStopsAtTheFirstRecordWithoutASong) {
    auto song = SongBytes(Every(0, 1000, 10), 20000);
    // Three ways to have no song: no file at all, a file of zero bytes, and four bytes that are
    // not MIDI. The last two share one message.
    LevelInfo unassigned;
    unassigned.name = "Nothing";
    LevelInfo empty = Record("Hollow", {});
    LevelInfo garbage = Record("Noise", {1, 2, 3, 4});
    struct Case {
        LevelInfo bad;
        std::string line;
    } cases[] = {{unassigned, "File is not assigned Nothing"},
                 {empty, "Error when loading midi Hollow"},
                 {garbage, "Error when loading midi Noise"}};
    for (const Case& c : cases) {
        for (bool extras : {false, true}) {
            SCOPED_TRACE(c.line + (extras ? " (extras)" : " (durations)"));
            // Both operations log the same line for a case, so without this the second round could
            // pass on the text left by the first.
            logged.Clear();
            LevelGroup group;
            group.levelInfos = {Record("before", song), c.bad, Record("after", song)};
            EXPECT_FALSE(extras ? group.UpdateExtras() : group.UpdateDurations());
            EXPECT_TRUE(logged.Contains(c.line));
            // Expected in both rounds: UpdateExtras also stores durations, and the work done
            // before the bad record is kept.
            EXPECT_FLOAT_EQ(group.levelInfos[0].duration, 20.f);
            EXPECT_FLOAT_EQ(group.levelInfos[2].duration, 1.f);  // never reached
        }
    }
    LevelGroup group;
    group.levelInfos = {Record("fine", song), unassigned};
    // Unlike the two operations above, this one leaves the duration of the good record at its
    // default of 1 and reports the missing file in its own words.
    EXPECT_EQ(group.UpdateLevelInfos(), 1);
    EXPECT_TRUE(logged.Contains("Nothing Has no file attached"));
    EXPECT_FLOAT_EQ(group.levelInfos[0].duration, 1.f);
}

TEST_F(Catalogue, JetpackNeedsRoomyNotesBetweenTheStarMarks) {
    const std::vector<int> melody{0};
    // A note a second for 90 s: the middle stretch widens to 15 s with candidates to spare.
    auto sparse = Read(SongBytes(Every(1000, 1000, 90), 92000));
    EXPECT_EQ(JetpackExtras(*sparse, melody), std::vector<LevelExtra>{LevelExtra::Jetpack});
    // The same notes on a track that is not played.
    auto elsewhere = Read(SongBytes(Every(1000, 1000, 90), 92000, 1));
    EXPECT_TRUE(JetpackExtras(*elsewhere, melody).empty());
    EXPECT_EQ(JetpackExtras(*elsewhere, std::vector<int>{1}),
              std::vector<LevelExtra>{LevelExtra::Jetpack});
    // Notes 250 ms apart never leave room for a jump.
    auto dense = Read(SongBytes(Every(1000, 250, 360), 92000));
    EXPECT_TRUE(JetpackExtras(*dense, melody).empty());
    // Between the star marks of 9 notes lie only 2 candidates.
    auto few = Read(SongBytes(Every(3000, 1000, 9), 15000));
    EXPECT_TRUE(JetpackExtras(*few, melody).empty());
    // Middle third already spans more than 15 s: too long for a flight.
    auto wide = Read(SongBytes(Every(1000, 9000, 24), 220000));
    EXPECT_TRUE(JetpackExtras(*wide, melody).empty());

    LevelGroup group;
    // The group operation has to store what JetpackExtras returns for each song, and it logs only
    // the name of the song that gained the extra.
    group.levelInfos = {Record("Roomy", SongBytes(Every(1000, 1000, 90), 92000)),
                        Record("Busy", SongBytes(Every(1000, 250, 360), 92000))};
    ASSERT_TRUE(group.UpdateExtras());
    EXPECT_EQ(group.levelInfos[0].extras, std::vector<LevelExtra>{LevelExtra::Jetpack});
    EXPECT_TRUE(group.levelInfos[1].extras.empty());
    EXPECT_TRUE(logged.Contains("Roomy"));
    EXPECT_FALSE(logged.Contains("Busy"));
}

TEST_F(Catalogue, AnAssetReadsBackAsWritten) {
    LevelInfo l = Record("Song", SongBytes(Every(0, 500, 4), 3000));
    l.extras = {LevelExtra::Jetpack};
    // 61.25 is exact in binary, so the comparison does not depend on how floats are rounded in
    // text.
    l.duration = 61.25f;
    l.genres = MusicSection::Pop | MusicSection::Retro;
    auto asset = WriteAsset("levels.json", {l});
    LevelGroup back = ReadLevelGroup(asset);
    ASSERT_EQ(back.levelInfos.size(), 1u);
    // Comparing the JSON covers every written member at once, the key included. The song bytes are
    // not part of it and are compared separately, by content because the two records hold
    // different buffers.
    EXPECT_EQ(ToJson(back.levelInfos[0]), ToJson(l));
    EXPECT_EQ(*back.levelInfos[0].file.bytes, *l.file.bytes);
    EXPECT_FALSE(std::filesystem::exists(asset.string() + ".tmp"));
}

// The shipped catalogues: the same songs in two orders, every song readable with notes to
// play, and their stored durations and flags as the authoring operations compute them.
TEST(ShippedCatalogue, BothAssetsHoldTheSameSongsWithNotesToPlay) {
    // Uses the real assets from the source tree without the fixture, so an edit to a song or to a
    // stored duration, flag or extra can fail here until the authoring operations are run again.
    const auto folder = testing::SourceDir() / "assets" / "catalogue";
    LevelGroup primary = ReadLevelGroup(folder / kPrimaryCatalogue);
    LevelGroup alternate = ReadLevelGroup(folder / kAlternateCatalogue);
    ASSERT_GE(primary.levelInfos.size(), 20u);

    auto keys = [](const LevelGroup& g) {
        std::vector<std::string> k;
        for (const LevelInfo& l : g.levelInfos)
            k.push_back(l.localId);
        return k;
    };
    auto a = keys(primary), b = keys(alternate);
    // Has to come before the sort, which removes the difference in order that this line checks.
    EXPECT_NE(a, b) << "the alternate line-up is a different order";
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    // A set drops repeats, so equal sizes mean unique keys. The lists are equal by now, so this
    // covers the alternate asset too.
    EXPECT_EQ(std::set<std::string>(a.begin(), a.end()).size(), a.size());

    std::set<LevelMode> modes;
    for (const LevelGroup* g : {&primary, &alternate}) {
        for (const LevelInfo& l : g->levelInfos) {
            SCOPED_TRACE(l.name);
            EXPECT_EQ(l.levelInfoType, LevelInfoType::Remote);
            // Stops the test here because the bytes are dereferenced on the next line.
            ASSERT_FALSE(l.file.empty()) << l.file.path;
            auto song = Read(*l.file.bytes);
            ASSERT_TRUE(song);
            // Counts notes the player can meet: a note-on with velocity 0 means note-off in MIDI,
            // so it is left out, as are notes of no length and notes on inactive tracks. A track
            // listed twice still adds one, because && reduces the count to true or false.
            int playable = 0;
            for (const midi::NoteEvent& e : song->events)
                playable += e.Command == midi::kNoteOn && e.Velocity > 0 && e.Length > 0 &&
                            std::count(l.activeTracks.begin(), l.activeTracks.end(), int(e.Track));
            EXPECT_GT(playable, 20);
            EXPECT_FLOAT_EQ(l.duration, float(SongSeconds(*song)));
            EXPECT_EQ(l.rewarded, l.duration >= kRewardedFromSeconds);
            EXPECT_EQ(l.extras, JetpackExtras(*song, l.activeTracks));
            // Songs of this mode also need the file named by localPath, beside the asset.
            if (l.mode == LevelMode::RealMusic) {
                EXPECT_TRUE(std::filesystem::exists(folder / l.localPath)) << l.localPath;
            }
            modes.insert(l.mode);
        }
    }
    EXPECT_GE(modes.size(), 5u);
}

}  // namespace
}  // namespace zv
