/*
 * Checks the level record, its helpers and the service records by comparing exact values and exact
 * text. The record tests go from defaults and generated keys to JSON, where absent members keep
 * their defaults and unfit values are refused with the name of the member. Several expectations
 * pin stored formats: member order, enumeration numbers, level codes and Base64 text. A change
 * that breaks one of them can also affect data already saved. The guid generator is shared state
 * that SeedGuids restarts, while the other tests build what they need locally.
 */
#include "core/level_info.h"

#include <gtest/gtest.h>

#include <set>

#include "core/base64.h"
#include "core/service_records.h"

namespace zv {
namespace {

TEST(LevelInfo, NewRecordHasTheDocumentedDefaults) {
    // These values also stand in for members absent from a JSON record, so changing a default
    // changes how shorter records read.
    LevelInfo l;
    EXPECT_EQ(l.activeTracks, std::vector<int>{0});
    EXPECT_EQ(l.interactiveChannels, std::vector<int>{0});
    EXPECT_TRUE(l.extras.empty());
    EXPECT_TRUE(l.rewarded);
    EXPECT_EQ(l.hardness, LevelDifficulty::Medium);
    EXPECT_EQ(l.diamondsToUnlock, 100);
    EXPECT_EQ(l.scaledDiamondsToUnlock, 100);
    EXPECT_EQ(l.speed, 1.0f);
    EXPECT_EQ(l.duration, 1.0f);
    EXPECT_EQ(l.maxHorizontalSpeed, 5.0f);
    EXPECT_TRUE(l.isNew);
    EXPECT_FALSE(l.published);
    EXPECT_EQ(l.levelInfoType, LevelInfoType::Remote);
    EXPECT_EQ(l.mode, LevelMode::Default);
    EXPECT_EQ(l.genres, MusicSection::None);
    EXPECT_EQ(l.playCount, 0);
    EXPECT_TRUE(l.file.empty());
}

TEST(LevelInfo, EveryNewRecordGetsItsOwnGuidShapedLocalId) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        LevelInfo l;
        // Stops on a wrong length before index 14 is read. That index is the first digit of the
        // third group (8 + 1 + 4 + 1), which is 4 in a random guid.
        ASSERT_EQ(l.localId.size(), 36u);
        EXPECT_EQ(l.localId[14], '4');
        // The second part of the insert result is false when the key was already in the set.
        EXPECT_TRUE(seen.insert(l.localId).second) << "repeated " << l.localId;
    }
    // A copy keeps the key: only construction makes a new one.
    LevelInfo a;
    LevelInfo b = a;
    EXPECT_EQ(a.localId, b.localId);
}

TEST(LevelInfo, SeededGuidsRepeat) {
    SeedGuids(42);
    std::string first = NewGuid();
    // Seeding again rewinds the generator, so the next guid is the first of that sequence once
    // more.
    SeedGuids(42);
    EXPECT_EQ(NewGuid(), first);
    SeedGuids(43);
    EXPECT_NE(NewGuid(), first);
}

TEST(LevelInfo, UniqueIdIsTheCodeOfEditorLevelsEvenWhenEmpty) {
    LevelInfo l;
    EXPECT_EQ(l.UniqueId(), l.localId);
    l.levelInfoType = LevelInfoType::UserDefined;
    // An editor level without a code does not fall back to its localId, so callers can get an
    // empty id.
    EXPECT_EQ(l.UniqueId(), "");
    l.id = "AB12";
    EXPECT_EQ(l.UniqueId(), "AB12");
}

TEST(LevelCode, CountsSecondsSince2022InBase36) {
    // 35 is the last single digit, 72 is 2 * 36 and so "20", and 36 * 36 needs a third digit. A
    // time before the epoch is held at "0" instead of giving a negative code.
    struct Case {
        int64_t offset;
        const char* code;
    } cases[] = {{35, "Z"}, {72, "20"}, {0, "0"}, {36 * 36, "100"}, {-500, "0"}};
    for (const Case& c : cases)
        EXPECT_EQ(LevelCode(kLevelCodeEpoch + c.offset), c.code) << c.offset;
    // 2026-12-22 00:00:00 UTC, a code of today's length.
    EXPECT_EQ(LevelCode(1798416000), "2LQ2O0");
}

TEST(LevelCode, SortableTimeIsUtc) {
    EXPECT_EQ(SortableUtc(kLevelCodeEpoch + 72), "2022-01-01T00:01:12");
    // 86399 is the last second of a day, and 2000 is a leap year because it divides by 400. An
    // error in either rule would show another date.
    EXPECT_EQ(SortableUtc(951782400 + 86399), "2000-02-29T23:59:59");
}

TEST(LevelInfoJson, WritesEveryFieldInOrderWithEnumsAsNumbers) {
    LevelInfo l;
    // A generated key would differ from run to run and could not match fixed text.
    l.localId = "k";
    l.levelInfoType = LevelInfoType::UserDefined;
    l.hardness = LevelDifficulty::Insane;
    l.genres = MusicSection::Pop | MusicSection::Edm;
    l.mode = LevelMode::ZigZag;
    l.extras = {LevelExtra::Jetpack};
    // The flags add up: Pop and Edm together give 24. The comparison is on the whole string, so
    // moving a member or renumbering an enumeration fails here.
    EXPECT_EQ(ToJson(l),
              R"({"name":"","artist":"","file":{},"activeTracks":[0],"interactiveChannels":[0],)"
              R"("id":"","verificationId":"","creator":"","filename":"","published":false,)"
              R"("createdAt":"","publishedAt":"","levelInfoType":1,"dataString":"","localId":"k",)"
              R"("rewarded":true,"hardness":4,"diamondsToUnlock":100,"duration":1.0,)"
              R"("scaledDiamondsToUnlock":100,"genres":24,"isNew":true,"playCount":0,)"
              R"("discordUnlock":false,"mode":8,"extras":[0],"creatorId":"","speed":1.0,)"
              R"("previewUrl":"","url":"","localPath":"","maxHorizontalSpeed":5.0})");
}

TEST(LevelInfoJson, ReadKeepsDefaultsIgnoresUnknownsAndAnyFileReference) {
    for (const char* file : {R"({"instanceID":1234})", R"("song.mid")", "null", "[1]"}) {
        LevelInfo l;
        // The unknown member is "extra", not "extras", and holds nested values that must be
        // skipped whole. None of the four shapes of "file" may throw.
        FromJson(std::string(R"({"id":"Z","extra":[1,{}],"speed":1.5,"file":)") + file + "}", l);
        EXPECT_EQ(l.id, "Z");
        EXPECT_EQ(l.speed, 1.5f);
        EXPECT_EQ(l.activeTracks, std::vector<int>{0});
        // The text has no localId, so the key made at construction stays.
        EXPECT_EQ(l.localId.size(), 36u);
        EXPECT_TRUE(l.file.path.empty()) << file;
    }
    LevelInfo l;
    l.file.path = "songs/a.mid";
    LevelInfo back;
    FromJson(ToJson(l), back);
    EXPECT_EQ(back.file.path, "songs/a.mid");
    EXPECT_EQ(back.localId, l.localId);
}

TEST(LevelInfoJson, WrongTypesNameTheMember) {
    LevelInfo l;
    try {
        FromJson(R"({"activeTracks":[0,"1"]})", l);
        FAIL();
    } catch (const std::runtime_error& e) {
        // The message gives the index as well as the member, which locates the one bad element in
        // a list.
        EXPECT_NE(std::string(e.what()).find("activeTracks[1]"), std::string::npos) << e.what();
    }
    // Malformed text throws the same type as a wrong member, so one handler covers both.
    EXPECT_THROW(FromJson("{", l), std::runtime_error);
}

// Numbers that do not fit their member would otherwise wrap into another count or become
// an infinity that the next save writes as null; a number that names no value of its
// enumeration is refused where it is read, so no later frame meets it.
TEST(LevelInfoJson, NumbersOutOfTheMemberRangeAreRefusedByName) {
    // Most of these sit just past a limit: 4294967296 would wrap to 0, -2147483649 is one below
    // the smallest int, and 18446744073709551615 would become -1 as a signed number. The rest fit
    // an int but name no value of their enumeration.
    const struct {
        const char* text;
        const char* member;
    } cases[] = {
        {R"({"playCount":4294967296})", "'playCount'"},
        {R"({"diamondsToUnlock":-2147483649})", "'diamondsToUnlock'"},
        {R"({"speed":1e300})", "'speed'"},
        {R"({"mode":18446744073709551615})", "'mode'"},
        {R"({"activeTracks":[0,3000000000]})", "'activeTracks[1]'"},
        {R"({"mode":18})", "member 'mode': 18 is not a LevelMode"},
        {R"({"mode":-1})", "member 'mode': -1 is not a LevelMode"},
        {R"({"hardness":0})", "member 'hardness': 0 is not a LevelDifficulty"},
        {R"({"levelInfoType":2})", "member 'levelInfoType': 2 is not a LevelInfoType"},
        {R"({"extras":[0,7]})", "member 'extras[1]': 7 is not a LevelExtra"},
    };
    for (const auto& c : cases) {
        LevelInfo l;
        try {
            FromJson(c.text, l);
            // Records the failure and goes on, so one accepted value does not hide the remaining
            // cases.
            ADD_FAILURE() << c.text << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.member), std::string::npos) << e.what();
        }
    }
    LevelInfo l;
    // The other side of the limits: both int extremes are accepted, and 3e38 still fits a float,
    // whose largest value is about 3.4e38.
    FromJson(R"({"playCount":2147483647,"diamondsToUnlock":-2147483648,"speed":3e38})", l);
    EXPECT_EQ(l.playCount, 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
    // applied.
    EXPECT_EQ(l.diamondsToUnlock, -2147483647 - 1);
    EXPECT_FLOAT_EQ(l.speed, 3e38f);
    FromJson(R"({"mode":8,"hardness":4,"levelInfoType":1,"extras":[1]})", l);
    EXPECT_EQ(l.mode, LevelMode::ZigZag);
    EXPECT_EQ(l.hardness, LevelDifficulty::Insane);
}

// One table per enumeration names its values, reads them back in any spelling, and says
// what it cannot name.
TEST(EnumNames, NameParseAndCheckThroughOneTable) {
    EXPECT_EQ(NameOf(LevelMode::StarTrail), "STAR_TRAIL");
    EXPECT_EQ(NameOf(LevelMode(18)), std::nullopt);
    for (const char* spelling : {"STAR_TRAIL", "StarTrail", "star-trail", "star trail"})
        EXPECT_EQ(EnumFromName<LevelMode>(spelling), LevelMode::StarTrail) << spelling;
    // Case and separators are ignored, but a part of a name is not a match.
    EXPECT_EQ(EnumFromName<LevelMode>("STAR"), std::nullopt);
    EXPECT_EQ(EnumFromName<LevelMode>(""), std::nullopt);
    // A value without a name becomes its type and number, so a message can still show it.
    EXPECT_EQ(EnumText(LevelMode(18)), "LevelMode 18");
    EXPECT_EQ(EnumText(ThemeType::Neon), "NEON");
    EXPECT_TRUE(IsValid(AudioNames::MultiplyDiamond));
    EXPECT_FALSE(IsValid(AudioNames(9)));
    EXPECT_EQ(DifficultyName(LevelDifficulty::Hard), "HARD");
    // DifficultyName throws where NameOf returns nothing, so callers must pass a valid value.
    EXPECT_THROW(DifficultyName(LevelDifficulty(9)), std::invalid_argument);
    // Every value of a table round-trips through its name.
    for (const auto& e : EnumNames<TutorialType>::entries)
        EXPECT_EQ(EnumFromName<TutorialType>(e.name), e.value) << e.name;
}

TEST(LevelServiceJson, LeaderboardRoundTrips) {
    LeaderboardResponse r;
    // Each number in the summary is different, so two members written in each other's place would
    // show in the text.
    r.leaderboard = {{"BraveOtter417", 900}, {"b", 500}};
    r.min = 500;
    r.max = 900;
    r.count = 2;
    r.globalCount = 7;
    r.globalMin = 3;
    std::string text = ToJson(r);
    EXPECT_EQ(
        text,
        R"({"leaderboard":[{"username":"BraveOtter417","score":900},{"username":"b","score":500}],)"
        R"("min":500,"max":900,"count":2,"globalCount":7,"globalMin":3})");
    LeaderboardResponse back;
    FromJson(text, back);
    EXPECT_EQ(back.leaderboard[1].username, "b");
    EXPECT_EQ(back.globalMin, 3);
}

TEST(Base64, RoundTripsAndRefusesNonCanonicalText) {
    // Lengths 0 to 7 meet every remainder modulo 3, and so no padding, one sign and two signs.
    for (size_t n = 0; n < 8; ++n) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < n; ++i)
            bytes.push_back(uint8_t(i * 97 + 3));
        EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
    }
    // Four bytes are 32 bits, which take six characters of 6 bits and two padding signs, leaving 4
    // spare bits.
    EXPECT_EQ(EncodeBase64({'M', 'T', 'h', 'd'}), "TVRoZA==");
    // Refused in turn: one padding sign short, no padding, a blank, padding inside the text, spare
    // bits that are not zero (B where A belongs), and characters outside the alphabet.
    for (const char* bad : {"TVRoZA=", "TVRoZA", "TVRo ZA==", "TV=oZA==", "TVRoZB==", "@@@@"})
        EXPECT_FALSE(DecodeBase64(bad)) << bad;
}

}  // namespace
}  // namespace zv
