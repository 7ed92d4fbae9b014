/*
 * These tests drive the settings singleton through the FreshInstall fixture, which supplies a
 * temporary folder, recording devices and a clock that the tests move by hand. Most of them change
 * the profile, save it, call Restart() or Reset(), and take Instance() again, so the second read
 * has to come from the store and not from memory. Others write raw JSON under the profile's key
 * before Instance() loads it, which is how partial, out-of-range and unreadable profiles are made.
 * The event tests record what a subscriber sees while it is being notified, which pins the order
 * of storing, notifying and switching devices. Backups go the same way round, through an exported
 * file that is imported into a second install.
 */
#include "core/user_settings.h"
#include "core/messages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <sstream>

#include "core/local_level_group.h"
#include "platform/store/store.h"
#include "profile_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that the bytes compare exactly, with no newline translation on any
// platform.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Finds set-aside copies by the ".damaged-" marker anywhere in the file name, so the rest of the
// name may vary. Only the folder itself is searched, not its subfolders.
std::vector<fs::path> KeptAside(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".damaged-") != std::string::npos)
            out.push_back(e.path());
    return out;
}

using Profile = FreshInstall;

// Pins every default in one place. Other tests lean on these values, for example when fields
// missing from a stored profile are expected to fall back to characters 1 and 2.
TEST_F(Profile, FirstStartHasTheDefaults) {
    UserSettings& p = UserSettings::Instance();
    EXPECT_EQ(p.character, 1);
    EXPECT_EQ(p.catCharacter, 1);
    EXPECT_EQ(p.maxLevel, 1);
    EXPECT_EQ(p.sensitivity, 1.0f);
    EXPECT_EQ(p.playSpeed, 1.0f);
    EXPECT_TRUE(p.soundsEnabled);
    EXPECT_TRUE(p.vibrationEnabled);
    EXPECT_FALSE(p.autopilot || p.backgroundTracks || p.focusMode || p.onboarded);
    EXPECT_FALSE(p.CatMode());
    EXPECT_EQ(p.activeTheme, ThemeType::Auto);
    EXPECT_TRUE(p.defaultModeTooltip);
    EXPECT_EQ(p.unlockedCharacters, (std::vector<int>{1, 2}));
    EXPECT_EQ(p.unlockedCatCharacters, (std::vector<int>{1, 2}));
    EXPECT_TRUE(p.unlockedSongs.empty());
    EXPECT_TRUE(p.levelStarPairs.empty() && p.levelScorePairs.empty() &&
                p.levelDistancePairs.empty());
    EXPECT_TRUE(p.claimedGoals.empty() && p.completedTutorials.empty());
    EXPECT_TRUE(p.lastPlayedUserSongIds.empty());
    EXPECT_FALSE(p.creator.has_value());
    EXPECT_FALSE(p.lastPlayedSongId.has_value());
    EXPECT_EQ(p.Diamonds(), 0);
    EXPECT_EQ(p.Stars(), 0);
    EXPECT_EQ(p.lastAdShownTimestamp, 0.0);
    EXPECT_EQ(p.timeStamp, kNow + kOffset);  // the local clock's seconds
    EXPECT_TRUE(UserSettings::loadProblem().empty());
    EXPECT_EQ(&p, &UserSettings::Instance());
    // Instance() has been called twice by now, so a count of one shows that the second call does
    // not set up the devices again.
    EXPECT_EQ(devices->bankInits, 1);
}

TEST_F(Profile, SavedProfileLoadsBackAndKeepsItsFirstTimeStamp) {
    UserSettings& p = UserSettings::Instance();
    p.SetDiamonds(250);
    p.creator = "ada";
    p.completedTutorials[TutorialType::ZigZagMode] = true;
    p.lastPlayedUserSongIds = {"Z", "20"};
    p.activeTheme = ThemeType::Neon;
    ASSERT_TRUE(p.Save());

    // A day passes before the reload, so a time stamp taken afresh would be 86400 too high. The
    // last check passes only if the stored one is kept.
    now += 86400;
    Restart();
    UserSettings& q = UserSettings::Instance();
    EXPECT_EQ(q.Diamonds(), 250);
    EXPECT_EQ(q.creator, "ada");
    EXPECT_TRUE(q.completedTutorials.at(TutorialType::ZigZagMode));
    // The ids are kept in a std::set, so the order they were given in does not matter: "20" sorts
    // before "Z".
    EXPECT_EQ(q.lastPlayedUserSongIds, (std::set<std::string>{"20", "Z"}));
    EXPECT_EQ(q.activeTheme, ThemeType::Neon);
    EXPECT_EQ(q.timeStamp, kNow + kOffset);
}

// A failed save returns false each time, but the dialog appears only for the first failure in a
// row. A successful save arms it again.
TEST_F(Profile, AProfileThatCannotBeSavedIsToldOnceUntilSavingWorksAgain) {
    struct Recorder : MessageDialog {
        void ShowMessage(const std::string& text) override { shown.push_back(text); }
        std::vector<std::string> shown;
    } dialog;
    // The dialog is registered by raw pointer to a local, so it has to be unregistered before that
    // local dies. `cleared` is declared after `dialog` and is therefore destroyed first.
    SetMessageDialog(&dialog);
    // Cleared however the test ends, so no later test meets a dangling dialog.
    struct Cleared {
        ~Cleared() { SetMessageDialog(nullptr); }
    } cleared;
    // A folder where the store file goes: nothing can be written there, even by root.
    UserSettings& p = UserSettings::Instance();
    const std::filesystem::path blocker = dir->path() / Settings::Instance().Text("store.file");
    std::filesystem::remove_all(blocker);
    // The inner folder keeps the blocker from being empty, so a plain remove or a rename over it
    // fails as well as opening it for writing.
    std::filesystem::create_directories(blocker / "inside");
    // The count changes on every pass, so each save has something new to write.
    for (int i = 0; i < 3; ++i) {
        p.SetDiamonds(i + 1);
        EXPECT_FALSE(p.Save());
    }
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0], UserSettings::SaveFailedMessage());
    // The message has to name the folder, so the player can tell where saving failed.
    EXPECT_NE(dialog.shown[0].find(dir->path().string()), std::string::npos);

    // With the path free again one save succeeds, which ends the run of failures. Blocking it once
    // more then brings the second message, and the total goes from 1 to 2.
    std::filesystem::remove_all(blocker);
    EXPECT_TRUE(p.Save());
    std::filesystem::remove_all(blocker);
    std::filesystem::create_directories(blocker / "inside");
    EXPECT_FALSE(p.Save());
    EXPECT_EQ(dialog.shown.size(), 2u);
    std::filesystem::remove_all(blocker);
}

// Loading is tolerant both ways: absent members keep their defaults and unknown ones are ignored.
// Neither counts as a load problem, so older and newer profiles still open.
TEST_F(Profile, MembersMissingFromTheStoredProfileTakeTheirDefaults) {
    ASSERT_TRUE(store::Write(UserSettings::kStoreKey, R"({"_stars": 7, "unknownMember": 1})"));
    UserSettings& p = UserSettings::Instance();
    EXPECT_EQ(p.Stars(), 7);
    EXPECT_EQ(p.unlockedCharacters, (std::vector<int>{1, 2}));
    EXPECT_EQ(p.timeStamp, kNow + kOffset);
    EXPECT_TRUE(UserSettings::loadProblem().empty());
}

// Out-of-range values are clamped on load, not rejected: speed to 0.25 through 2 and sensitivity
// to 0.1 through 10. The last case lies inside both ranges and has to come through unchanged.
TEST_F(Profile, ValuesOutsideTheirRangeAreTakenBackToTheNearestAllowed) {
    struct Case {
        const char* stored;
        float speed, sensitivity;
    } cases[] = {
        {R"({"playSpeed": 0, "sensitivity": 0})", 0.25f, 0.1f},
        {R"({"playSpeed": -3, "sensitivity": -1})", 0.25f, 0.1f},
        {R"({"playSpeed": 1e30, "sensitivity": 1e30})", 2.f, 10.f},
        {R"({"playSpeed": 0.8, "sensitivity": 1.5})", 0.8f, 1.5f},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(store::Write(UserSettings::kStoreKey, c.stored));
        // The singleton is dropped after the write, so the next Instance() has to load this case's
        // JSON instead of returning the previous case's object.
        UserSettings::Reset();
        UserSettings& p = UserSettings::Instance();
        EXPECT_FLOAT_EQ(p.playSpeed, c.speed) << c.stored;
        EXPECT_FLOAT_EQ(p.sensitivity, c.sensitivity) << c.stored;
    }
}

// Subscribers are told the new count while the getter still returns the old one, so a handler can
// work out the difference. Setting an equal value sends nothing.
TEST_F(Profile, CountChangesNotifyOnceBeforeTheNewValueIsStored) {
    struct Case {
        const char* name;
        Event<int> UserSettings::*event;
        int (UserSettings::*get)() const;
        void (UserSettings::*set)(int);
    } cases[] = {
        {"diamonds", &UserSettings::onDiamondCountChange, &UserSettings::Diamonds,
         &UserSettings::SetDiamonds},
        {"stars", &UserSettings::onStarCountChange, &UserSettings::Stars, &UserSettings::SetStars},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting value is set before subscribing, so `seen` records only what follows.
        UserSettings& p = UserSettings::Instance();
        (p.*c.set)(5);
        std::vector<std::pair<int, int>> seen;  // (notified value, value read meanwhile)
        Subscription sub = (p.*c.event).Subscribe([&](int v) {
            seen.push_back({v, (p.*c.get)()});
        });
        (p.*c.set)(5);
        EXPECT_TRUE(seen.empty());
        (p.*c.set)(9);
        // Going from 5 to 9 gives the single pair {9, 5}: 9 was announced while the getter still
        // read 5.
        EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{9, 5}}));
        EXPECT_EQ((p.*c.get)(), 9);
    }
}

// The order is the reverse of the diamond and star counts: the mode is stored first, then
// subscribers run, and the SoundFont changes last.
TEST_F(Profile, CatModeStoresThenNotifiesThenSwitchesTheSoundFont) {
    struct Case {
        int soundFonts;
        int selectedWhenOn;
    } cases[] = {{1, 0}, {2, 1}};
    // Both cases share one settings object. Each ends with cat mode off, so the next starts from a
    // real change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soundFonts);
        devices->soundFonts = c.soundFonts;
        devices->selected = 0;
        devices->choiceSaves = 0;
        UserSettings& p = UserSettings::Instance();
        std::vector<std::pair<bool, int>> seen;  // (stored value, SoundFont) at the notification
        Subscription sub = p.onCatModeChange.Subscribe([&](bool on) {
            EXPECT_EQ(p.CatMode(), on);
            seen.push_back({on, devices->selected});
        });
        p.SetCatMode(true);
        EXPECT_EQ(devices->selected, c.selectedWhenOn);
        EXPECT_EQ(devices->choiceSaves, 1);
        p.SetCatMode(true);  // no change: nothing happens
        EXPECT_EQ(devices->choiceSaves, 1);
        p.SetCatMode(false);
        EXPECT_EQ(devices->selected, 0);
        EXPECT_EQ(devices->choiceSaves, 2);
        // Each entry holds the SoundFont from before the switch. With two fonts, turning on is
        // seen at 0 and turning off is seen at 1.
        EXPECT_EQ(seen, (std::vector<std::pair<bool, int>>{{true, 0}, {false, c.selectedWhenOn}}));
    }
}

TEST_F(Profile, LoadSyncsHapticsAndTheCatSoundFont) {
    devices->soundFonts = 2;
    UserSettings& p = UserSettings::Instance();
    p.vibrationEnabled = false;
    // Assigned directly instead of through SetCatMode(), which would notify and switch the
    // SoundFont here. That work is left for the load.
    p._catMode = true;
    ASSERT_TRUE(p.Save());
    EXPECT_FALSE(devices->haptics);  // a save syncs the switch too

    // The devices are put in the opposite state to the stored profile, so the values checked after
    // the restart can only come from loading.
    devices->haptics = true;
    devices->selected = 0;
    devices->choiceSaves = 0;
    Restart();
    UserSettings::Instance();
    EXPECT_FALSE(devices->haptics);
    EXPECT_EQ(devices->selected, 1);
    EXPECT_EQ(devices->choiceSaves, 1);

    // Already on the right SoundFont: the choice is left alone.
    Restart();
    UserSettings::Instance();
    EXPECT_EQ(devices->choiceSaves, 1);
}

// Unlike the counts, a claim is announced even when it changes nothing, so handlers have to cope
// with the same goal arriving again. The map still holds one entry per goal.
TEST_F(Profile, ClaimingAGoalTwiceNotifiesTwiceAndKeepsOneEntry) {
    UserSettings& p = UserSettings::Instance();
    std::vector<GoalType> seen;
    Subscription sub = p.onGoalClaimChange.Subscribe([&](GoalType g) {
        EXPECT_TRUE(p.claimedGoals.at(g));  // marked before the notification
        seen.push_back(g);
    });
    p.ClaimGoal(GoalType::VRMode);
    p.ClaimGoal(GoalType::VRMode);
    EXPECT_EQ(seen, (std::vector<GoalType>{GoalType::VRMode, GoalType::VRMode}));
    EXPECT_EQ(p.claimedGoals, (std::map<GoalType, bool>{{GoalType::VRMode, true}}));
}

// Follows a backup from one install to another. It has to carry the profile and the local levels,
// and be applied to the live object in place.
TEST_F(Profile, BackupRestoresProgressAndLocalLevelsOnAnotherInstall) {
    UserSettings& p = UserSettings::Instance();
    p.SetDiamonds(1234);
    p.SetStars(42);
    p.unlockedSongs = {"song-a", "song-b"};
    p.levelStarPairs = {{"song-a", 3}};
    p.levelScorePairs = {{"song-a", 9876}};
    p.levelDistancePairs = {{"song-a", 321}};
    ASSERT_TRUE(p.Save());
    LevelInfo mine;
    mine.name = "My Song";
    mine.id = "20";
    mine.levelInfoType = LevelInfoType::UserDefined;
    mine.dataString = "TVRoZA==";
    // The second level is left blank, so the round trip also shows that an entry with nothing
    // filled in is not dropped.
    LocalLevelGroup::Instance().levelInfos = {mine, LevelInfo{}};
    ASSERT_TRUE(LocalLevelGroup::Instance().Save());

    fs::path file = UserSettings::ExportAsFilePath();
    EXPECT_EQ(file, dir->path() / "ZorvaneBackup_03_07_2024_18_05_09.txt");
    // The player carries the file to another device.
    testing::TempDir elsewhere;
    // The file is copied out before Install() moves the profile to a new folder.
    fs::copy_file(file, elsewhere / file.filename().string());
    // An hour later the new install gets its own time stamp, 3600 above the first. This lets the
    // later check tell the imported stamp from the fresh one.
    now += 3600;
    Install(std::make_unique<testing::TempDir>());

    UserSettings& fresh = UserSettings::Instance();
    ASSERT_EQ(fresh.timeStamp, now + kOffset);
    // Importing replaces the count without raising the change event, so any notification here
    // fails the test. Screens that follow the event do not hear of an import.
    Subscription sub = fresh.onDiamondCountChange.Subscribe([](int) { ADD_FAILURE(); });
    UserSettings::ImportFromFilePath(elsewhere / file.filename().string());
    // The import fills the existing object, so references taken before it stay valid.
    EXPECT_EQ(&fresh, &UserSettings::Instance());
    EXPECT_EQ(fresh.Diamonds(), 1234);
    EXPECT_EQ(fresh.Stars(), 42);
    EXPECT_EQ(fresh.unlockedSongs, (std::vector<std::string>{"song-a", "song-b"}));
    EXPECT_EQ(fresh.levelStarPairs.at("song-a"), 3);
    EXPECT_EQ(fresh.levelScorePairs.at("song-a"), 9876);
    EXPECT_EQ(fresh.levelDistancePairs.at("song-a"), 321);
    EXPECT_EQ(fresh.timeStamp, kNow + kOffset);  // the identity of the first install
    const auto& levels = LocalLevelGroup::Instance().levelInfos;
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].name, "My Song");
    EXPECT_EQ(levels[0].id, "20");
    // localId is not set above, so the import has to carry over whatever value `mine` was
    // constructed with.
    EXPECT_EQ(levels[0].localId, mine.localId);
    EXPECT_EQ(levels[0].levelInfoType, LevelInfoType::UserDefined);
    EXPECT_EQ(levels[0].dataString, "TVRoZA==");

    // Nothing reaches the default store until the next save.
    EXPECT_FALSE(store::KeyExists(UserSettings::kStoreKey));
    ASSERT_TRUE(fresh.Save());
    Restart();
    EXPECT_EQ(UserSettings::Instance().Diamonds(), 1234);
}

// An import is all or nothing. Each bad file fails at a different stage, and each has to throw and
// leave both the profile and the levels as they were.
TEST_F(Profile, AnUnreadableBackupChangesNothing) {
    UserSettings& p = UserSettings::Instance();
    p.SetDiamonds(10);
    LocalLevelGroup::Instance().levelInfos.resize(1);
    store::StoreSettings otherPassword{dir->path() / "other.txt", "not the backup password"};
    ASSERT_TRUE(store::Write(UserSettings::kStoreKey, R"({"_diamonds": 99})", otherPassword));
    // This file has the right password and a readable profile, and only its level list is
    // malformed. It catches an import that applies the 99 diamonds before it has parsed the
    // levels.
    store::StoreSettings badLevels{dir->path() / "levels.txt",
                                   Settings::Instance().Text("backup.password")};
    ASSERT_TRUE(store::Write(UserSettings::kStoreKey, R"({"_diamonds": 99})", badLevels));
    ASSERT_TRUE(store::Write(LocalLevelGroup::keyName, R"({"levelInfos": 3})", badLevels));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    std::ofstream(dir->path() / "garbage.txt") << "hello";

    for (const char* name : {"other.txt", "levels.txt", "garbage.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(UserSettings::ImportFromFilePath(dir->path() / name), store::Error);
        EXPECT_EQ(UserSettings::Instance().Diamonds(), 10);
        EXPECT_EQ(LocalLevelGroup::Instance().levelInfos.size(), 1u);
    }
}

// A profile that cannot be loaded falls back to defaults, but its bytes must survive the next
// save. Both cases go through the same steps: one spoils the file itself, the other stores a
// readable entry of the wrong type.
TEST_F(Profile, AnUnreadableProfileIsKeptAsideNotOverwritten) {
    struct Case {
        const char* name;
        void (*damage)(const fs::path& storeFile);
    } cases[] = {
        {"damaged file",
         [](const fs::path& f) {
             std::string b = Bytes(f);
             // XOR with a non-zero value always changes the byte, so the damage cannot be a no-op.
             b[b.size() / 2] ^= 0x5a;
             std::ofstream(f, std::ios::binary | std::ios::trunc) << b;
         }},
        {"entry of the wrong shape",
         [](const fs::path&) {
             ASSERT_TRUE(store::Write(UserSettings::kStoreKey, R"({"_diamonds": "lots"})"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so a copy set aside by the first is not counted in the
        // second.
        Install(std::make_unique<testing::TempDir>());
        UserSettings::Instance().SetDiamonds(77);
        ASSERT_TRUE(UserSettings::Instance().Save());
        fs::path storeFile = store::FullPath(store::StoreSettings::Default());
        c.damage(storeFile);
        // Taken after the damage, because the copy set aside has to match the unreadable file and
        // not the good one before it.
        std::string damaged = Bytes(storeFile);

        Restart();
        UserSettings& p = UserSettings::Instance();
        EXPECT_FALSE(UserSettings::loadProblem().empty());
        EXPECT_EQ(p.Diamonds(), 0);
        p.SetDiamonds(5);
        ASSERT_TRUE(p.Save());

        auto aside = KeptAside(dir->path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(Bytes(aside[0]), damaged);
        // The replacement profile has to be loadable itself, so the player is not left on defaults
        // at every start.
        Restart();
        EXPECT_EQ(UserSettings::Instance().Diamonds(), 5);
    }
}

}  // namespace
}  // namespace zv
