// Two players and the real level service, through the zorvane commands: one publishes, the
// other finds the level in New, plays it by code and the play is counted; the second cannot
// republish the first one's level; with the service stopped each command says so.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/calendar.h"
#include "core/local_level_group.h"
#include "core/profile_devices.h"
#include "core/user_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/os/settings.h"
#include "tests/support/levels_server.h"
#include "tests/support/temp_dir.h"

namespace zv {
namespace {

// The outcome of one command. The code stays -1 when the command could not be started or did not
// exit by itself.
struct ProgramRun {
    int code = -1;
    std::string out, err;
};

// 24 quarter notes at 120 bpm: twelve seconds of song, past the first play report.
std::string SongBase64() {
    // Each pass adds 9 bytes, a note on and its note off, so 24 notes and the 4-byte end marker
    // make a track of 24 * 9 + 4 = 220 bytes. The pitches climb from 60 to 71 twice.
    std::string track;
    for (int i = 0; i < 24; ++i) {
        const char note = char(60 + i % 12);
        // The length is passed explicitly because the bytes begin with a zero, which would
        // otherwise end the string. The zero is the delta time, so each note starts the moment the
        // one before it ends.
        track += std::string("\x00\x90", 2) + note + '\x64';
        // 83 60 is a variable-length delta time: 3 * 128 + 96 = 480 ticks, one quarter note at the
        // division in the header.
        track += std::string("\x83\x60\x80", 3) + note + '\x00';
    }
    track += std::string("\x00\xff\x2f\x00", 4);
    // A standard MIDI header: a body of 6 bytes, format 0, one track, and a division of 01 e0,
    // which is 480 ticks to the quarter note. No tempo is set, so the MIDI default of 120 bpm
    // applies.
    std::string file = std::string("MThd\0\0\0\6\0\0\0\1\1\xe0", 14) + "MTrk";
    const uint32_t n = uint32_t(track.size());
    // The chunk length is big-endian whatever the machine's byte order is. For 220 bytes the four
    // characters are 00 00 00 dc.
    file += char(n >> 24);
    file += char(n >> 16);
    file += char(n >> 8);
    file += char(n);
    file += track;
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Base64 by hand: three bytes become four characters of 6 bits each, so the opening "MTh"
    // gives "TVRo". The file is 14 + 4 + 4 + 220 = 242 bytes, which leaves two bytes for the last
    // group and ends the text with one "=".
    for (size_t i = 0; i < file.size(); i += 3) {
        // The cast to uint8_t comes first because char may be signed, and a byte such as 0x90
        // would then spread ones over the upper bits.
        uint32_t v = uint32_t(uint8_t(file[i])) << 16;
        if (i + 1 < file.size())
            v |= uint32_t(uint8_t(file[i + 1])) << 8;
        if (i + 2 < file.size())
            v |= uint32_t(uint8_t(file[i + 2]));
        out += k[(v >> 18) & 63];
        out += k[(v >> 12) & 63];
        out += i + 1 < file.size() ? k[(v >> 6) & 63] : '=';
        out += i + 2 < file.size() ? k[v & 63] : '=';
    }
    return out;
}

// Each player is a data folder. The tests write and read those folders in this process but let the
// zorvane program do the online work, so what one player knows of the other has to come through
// the service.
struct OnlineCommands : ::testing::Test {
    void SetUp() override {
        log::SetStderr(false);
        // Fixes the clock of the test process only. The programs it starts are separate processes
        // and do not see this source.
        calendar::SetSource([] { return calendar::Instant{1709834709, 0}; });
        // A new service for each test, so levels, play counts and boards start empty and one test
        // may not rely on another.
        server = std::make_unique<testing::LevelsServer>(ZV_LEVELS_PROGRAM);
    }
    void TearDown() override {
        // The helpers below point process-wide state at one player's folder, so it is cleared here
        // before another test in the same process can meet it.
        LocalLevelGroup::Reset();
        Settings::Reset();
        calendar::SetSource({});
        log::SetStderr(true);
    }

    // A data folder pointed at the service.
    void Prepare(const testing::TempDir& folder) {
        // The service's address is known only once it runs, so this must follow SetUp. The helpers
        // load the same file before they touch a folder, so the test and the program work with the
        // same settings.
        nlohmann::json s = {{"levels.baseUrl", server->url()},
                            {"storage.objectUrl", server->url("/o/")},
                            {"store.kdfIterations", 1000}};
        std::ofstream(folder / "settings.json") << s.dump();
    }
    // Writes the player's local levels into `folder` as the game keeps them.
    void SaveLevels(const testing::TempDir& folder, const std::vector<LevelInfo>& levels) {
        // The folder and its settings are switched before the group is used, and the group is
        // reset on both sides, so nothing held for one player is written into the other's folder.
        paths::SetDataDir(folder.path());
        Settings::Load(folder / "settings.json");
        LocalLevelGroup::Reset();
        LocalLevelGroup group;
        group.levelInfos = levels;
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(group.Save());
        LocalLevelGroup::Reset();
    }
    LocalLevelGroup LoadLevels(const testing::TempDir& folder) {
        paths::SetDataDir(folder.path());
        Settings::Load(folder / "settings.json");
        LocalLevelGroup::Reset();
        // Held by value, so the levels remain usable after the reset and after a switch to the
        // other folder.
        LocalLevelGroup group = LocalLevelGroup::Load();
        LocalLevelGroup::Reset();
        return group;
    }
    // The player's user name in `folder`'s profile.
    void SetUserName(const testing::TempDir& folder, const std::string& name) {
        paths::SetDataDir(folder.path());
        Settings::Load(folder / "settings.json");
        UserSettings::Reset();
        // The headless devices are set before Instance is first called after the reset, and
        // removed again once the profile is saved. The name has to be saved, since the program
        // reads it from the folder.
        UserSettings::SetDevices(std::make_shared<HeadlessProfileDevices>());
        UserSettings::Instance().creator = name;
        ASSERT_TRUE(UserSettings::Instance().Save());
        UserSettings::Reset();
        UserSettings::SetDevices(nullptr);
    }
    // The level service's secrets `folder`'s profile keeps, by user name.
    std::map<std::string, std::string> UserSecrets(const testing::TempDir& folder) {
        paths::SetDataDir(folder.path());
        Settings::Load(folder / "settings.json");
        UserSettings::Reset();
        UserSettings::SetDevices(std::make_shared<HeadlessProfileDevices>());
        // Copied out before the reset, so the caller's map does not depend on a profile that is
        // gone.
        std::map<std::string, std::string> secrets = UserSettings::Instance().userSecrets;
        UserSettings::Reset();
        UserSettings::SetDevices(nullptr);
        return secrets;
    }
    // A local level that has never been published: the published mark and the verification id keep
    // their defaults, for the publish command to fill in.
    LevelInfo Draft(const std::string& id, const std::string& name) {
        LevelInfo l;
        l.id = id;
        l.name = name;
        l.artist = "E2E";
        l.creator = "Ann";
        l.levelInfoType = LevelInfoType::UserDefined;
        l.dataString = SongBase64();
        return l;
    }

    // The arguments go to the shell as written, so a caller must quote what the shell should not
    // split. Standard output comes through the pipe, and standard error goes to a file in the
    // player's folder that each run overwrites.
    ProgramRun Zorvane(const testing::TempDir& folder, const std::string& args) {
        const std::string errFile = (folder / "stderr.txt").string();
        // In a build with AddressSanitizer this turns off leak detection in the program, so a leak
        // report cannot change the exit code under test.
        const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 ") + ZV_PROGRAM +
                                " --data-dir '" + folder.path().string() + "' " + args + " 2>'" +
                                errFile + "'";
        ProgramRun r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p)
            return r;
        char buf[4096];
        size_t got;
        // Reads to the end before closing, since a program with more output than the pipe holds
        // would otherwise be cut off.
        while ((got = fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, got);
        // Waits for the program to end, so the error file is complete when it is read below.
        const int status = pclose(p);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream err(errFile);
        r.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
        return r;
    }
    // The New list as the second player's command prints it.
    nlohmann::json New(const testing::TempDir& folder) {
        ProgramRun r = Zorvane(folder, "online new --json");
        EXPECT_EQ(r.code, 0) << r.err;
        // With exceptions off, malformed output gives a discarded value here instead of throwing.
        return nlohmann::json::parse(r.out, nullptr, false);
    }

    std::unique_ptr<testing::LevelsServer> server;
    // The folders belong to the fixture, so what a player saved lasts from one command to the next
    // within a test.
    testing::TempDir first{"zorvane-first"}, second{"zorvane-second"};
};

TEST_F(OnlineCommands, PublishedFindPlayedCountedAndNotRepublishedByAnother) {
    Prepare(first);
    Prepare(second);
    SaveLevels(first, {Draft("E2E001", "Shared Song")});

    // The id is typed in lower case although the level is stored as E2E001, so the command must
    // find it regardless of case.
    ProgramRun pub = Zorvane(first, "publish e2e001 --json");
    ASSERT_EQ(pub.code, 0) << pub.err;
    nlohmann::json answer = nlohmann::json::parse(pub.out);
    EXPECT_EQ(answer["id"], "E2E001");
    EXPECT_EQ(answer["message"], "Level E2E001 published.");
    // Publishing writes back to the player's folder: the level is marked published and now has the
    // verification id that the draft lacked.
    LocalLevelGroup kept = LoadLevels(first);
    ASSERT_EQ(kept.levelInfos.size(), 1u);
    EXPECT_TRUE(kept.levelInfos[0].published);
    EXPECT_FALSE(kept.levelInfos[0].verificationId.empty());

    nlohmann::json list = New(second);
    ASSERT_EQ(list["levelInfos"].size(), 1u);
    EXPECT_EQ(list["levelInfos"][0]["id"], "E2E001");
    // The list comes without the song data. Playing the level therefore has to fetch it by its
    // code.
    EXPECT_EQ(list["levelInfos"][0]["dataString"], "");
    EXPECT_EQ(list["levelInfos"][0]["playCount"], 0);

    // The inner quotes carry the spaces through the shell, so this also covers a code typed with
    // stray spaces and in lower case.
    ProgramRun play = Zorvane(second, "play --code ' e2e001 ' --headless --json --autopilot");
    ASSERT_EQ(play.code, 0) << play.err;
    nlohmann::json run = nlohmann::json::parse(play.out);
    EXPECT_EQ(run["won"], true) << play.out;
    EXPECT_EQ(New(second)["levelInfos"][0]["playCount"], 1);

    // The second player holds a copy marked published with a token that is not the owner's.
    LevelInfo copy = Draft("E2E001", "Taken Over");
    copy.published = true;
    copy.verificationId = "guessed";
    SaveLevels(second, {copy});
    ProgramRun refused = Zorvane(second, "publish E2E001");
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("403"), std::string::npos) << refused.err;
    // The refusal must leave both sides alone: the service keeps the first player's name for the
    // level, and the second player's copy keeps its own token.
    EXPECT_EQ(New(second)["levelInfos"][0]["name"], "Shared Song");
    EXPECT_EQ(LoadLevels(second).levelInfos[0].verificationId, "guessed");
}

TEST_F(OnlineCommands, TwoPlayersFinishingALevelSeeEachOtherOnItsBoard) {
    Prepare(first);
    Prepare(second);
    SaveLevels(first, {Draft("BOARD1", "Board Song")});
    ASSERT_EQ(Zorvane(first, "publish BOARD1").code, 0);
    // The names are set before anyone plays, because a finished run is entered on the board under
    // the name in the profile.
    SetUserName(first, "Ann");
    SetUserName(second, "Bob");

    // Ann steers onto every note; Bob keeps to the middle and scores less.
    ProgramRun ann = Zorvane(first, "play --code BOARD1 --headless --json");
    ASSERT_EQ(ann.code, 0) << ann.err;
    ProgramRun bob = Zorvane(second, "play --code BOARD1 --headless --json --steer centre");
    ASSERT_EQ(bob.code, 0) << bob.err;
    nlohmann::json a = nlohmann::json::parse(ann.out);
    // Plain json sorts its keys, so the check on the last key needs the ordered kind, which keeps
    // them as printed.
    nlohmann::ordered_json b = nlohmann::ordered_json::parse(bob.out);
    // The scores must differ strictly, or the ranks checked below would not be certain.
    ASSERT_GT(a["score"].get<int>(), b["score"].get<int>()) << ann.out << bob.out;
    // The board is the last key; the run's keys before it are unchanged.
    EXPECT_EQ(std::prev(b.end()).key(), "leaderboard");
    EXPECT_TRUE(b.contains("reviveOffered"));
    const nlohmann::ordered_json& board = b["leaderboard"];
    // The board has ten rows even with two players. Rows without a player are filled with "---".
    ASSERT_EQ(board.size(), 10u) << bob.out;
    EXPECT_EQ(board[0]["username"], "Ann");
    EXPECT_EQ(board[0]["score"].get<int>(), a["score"].get<int>());
    EXPECT_EQ(board[0]["mine"], false);
    EXPECT_EQ(board[1]["username"], "Bob");
    EXPECT_EQ(board[1]["rank"], 2);
    EXPECT_EQ(board[1]["mine"], true);
    EXPECT_EQ(board[2]["username"], "---");
    // Ann saw only herself; without a name there is no board.
    EXPECT_EQ(a["leaderboard"][1]["username"], "---");
    testing::TempDir nameless("zorvane-nameless");
    Prepare(nameless);
    ProgramRun none = Zorvane(nameless, "play --code BOARD1 --headless --json");
    ASSERT_EQ(none.code, 0) << none.err;
    EXPECT_TRUE(nlohmann::json::parse(none.out)["leaderboard"].is_null());

    // Each name is its first user's: the profiles keep their secrets, which nothing prints,
    // and a third player calling themselves Ann gets no board and is told why.
    const std::string annSecret = UserSecrets(first)["Ann"], bobSecret = UserSecrets(second)["Bob"];
    EXPECT_EQ(annSecret.size(), 32u);
    EXPECT_EQ(bobSecret.size(), 32u);
    EXPECT_EQ(UserSecrets(second).count("Ann"), 0u);
    testing::TempDir impostor("zorvane-impostor");
    Prepare(impostor);
    SetUserName(impostor, "Ann");
    ProgramRun taken = Zorvane(impostor, "play --code BOARD1 --headless --json");
    ASSERT_EQ(taken.code, 0) << taken.err;
    EXPECT_TRUE(nlohmann::json::parse(taken.out)["leaderboard"].is_null());
    EXPECT_NE(taken.err.find("The user name Ann belongs to another player"), std::string::npos)
        << taken.err;
    // The refused player must not keep a secret for a name that is not theirs.
    EXPECT_TRUE(UserSecrets(impostor).empty());
    // The first Ann plays again after the attempt, which shows that her stored secret still gives
    // her the name.
    ProgramRun again = Zorvane(first, "play --code BOARD1 --headless --json");
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(nlohmann::json::parse(again.out)["leaderboard"][0]["username"], "Ann");
    // The refused run is searched too, so its error message may name the player but must not
    // reveal the secret.
    for (const ProgramRun* r : {&ann, &bob, &taken, &again})
        for (const std::string* secret : {&annSecret, &bobSecret}) {
            EXPECT_EQ(r->out.find(*secret), std::string::npos);
            EXPECT_EQ(r->err.find(*secret), std::string::npos);
        }
    for (const testing::TempDir* folder : {&first, &second}) {
        std::ifstream logFile(*folder / "zorvane.log");
        const std::string logged((std::istreambuf_iterator<char>(logFile)),
                                 std::istreambuf_iterator<char>());
        // Without this, a log that was never written would pass the two searches below.
        EXPECT_FALSE(logged.empty());
        EXPECT_EQ(logged.find(annSecret), std::string::npos);
        EXPECT_EQ(logged.find(bobSecret), std::string::npos);
    }
}

TEST_F(OnlineCommands, WithTheServiceStoppedEachCommandSaysSoAndTheDraftIsKept) {
    Prepare(first);
    SaveLevels(first, {Draft("DRAFT9", "Kept")});
    // Stopped only after the folder is prepared, so the settings still hold an address, but
    // nothing answers there.
    server->Stop();

    ProgramRun pub = Zorvane(first, "publish DRAFT9 --json");
    EXPECT_EQ(pub.code, 1);
    EXPECT_NE(pub.err.find("Unable to publish level (ConnectionError)"), std::string::npos)
        << pub.err;
    // Read back from disk: a failed publish must not leave the draft marked as published.
    EXPECT_FALSE(LoadLevels(first).levelInfos[0].published);

    ProgramRun list = Zorvane(first, "online trending");
    EXPECT_EQ(list.code, 1);
    EXPECT_NE(list.err.find("could not be fetched"), std::string::npos) << list.err;

    // The level lies in this player's own folder, yet playing by code still fails while the
    // service is down.
    ProgramRun play = Zorvane(first, "play --code DRAFT9 --headless --json");
    EXPECT_EQ(play.code, 1);
    EXPECT_NE(play.err.find("Unable to load level. Please check level id and try again."),
              std::string::npos)
        << play.err;
}

}  // namespace
}  // namespace zv
