// Leaderboards: the rows drawn and the player's place, the name suggestions and entry, and
// the board on the end-of-run screen against the real service, offline and in preview.
#include "online/leaderboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "online_fixture.h"
#include "platform/engine/random.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/game_controller.h"
#include "play/in_level_screens.h"
#include "play/music_loop.h"
#include "play/play_hud.h"
#include "play/play_scene.h"
#include "track/note_plane.h"

namespace zv {
namespace {

// Works on three levels: the row and place functions on boards built by hand, the name generator
// with a seeded random source, and the panel on the win screen with a service running or stopped.
// Panel tests keep one order. The player's name and the level are set first, then WinBoard builds
// the play scene, writes the score and shows the screen, and by its return a submission can
// already be running. AwaitDone then steps the engine until that submission has left InProgress,
// and the outcome is read from the controller, its rows and the profile.
LeaderboardResponse Board(std::vector<std::pair<std::string, int>> entries, int globalCount,
                          int globalMin) {
    LeaderboardResponse b;
    for (auto& [name, score] : entries)
        b.leaderboard.push_back({name, score});
    b.count = int(entries.size());
    // Entries must be given best first, because max and min are read off the two ends: 900, 700,
    // 650 gives 900 and 650. An empty list gives zero for both, since it has no front or back to
    // read.
    b.max = entries.empty() ? 0 : entries.front().second;
    b.min = entries.empty() ? 0 : entries.back().second;
    b.globalCount = globalCount;
    b.globalMin = globalMin;
    return b;
}

TEST(LeaderboardRows, AShortBoardIsFilledWithBlankRows) {
    auto rows =
        LeaderboardRows(Board({{"Ann", 900}, {"Bob", 700}, {"Cid", 650}}, 3, 650), 700, "Bob");
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[1].username, "Bob");
    EXPECT_TRUE(rows[1].mine);
    // Three entries were given, so filling starts at index 3 and the ranks run on from 4 to 10.
    for (size_t i = 3; i < 10; ++i) {
        EXPECT_EQ(rows[i].rank, int(i) + 1);
        EXPECT_EQ(rows[i].username, "---");
        EXPECT_EQ(rows[i].score, 0);
        EXPECT_FALSE(rows[i].mine);
    }
    // The player's name is on the board, so exactly one row is marked and no eleventh row is
    // added.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](auto& r) { return r.mine; }), 1);
    // An empty answer draws ten blank rows.
    auto empty = LeaderboardRows(LeaderboardResponse{}, 0, "Bob");
    EXPECT_EQ(empty.size(), 10u);
    EXPECT_TRUE(
        std::all_of(empty.begin(), empty.end(), [](auto& r) { return r.username == "---"; }));
}

TEST(LeaderboardRows, APlaceBeyondTheBoardIsEstimatedIntoAnEleventhRow) {
    std::vector<std::pair<std::string, int>> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({"P" + std::to_string(i), 1400 - i * 100});  // ... down to 500
    const LeaderboardResponse b = Board(ten, 110, 100);
    // Ten of 110 scores are listed, which leaves indexes 10 to 109 for the rest. 300 lies half way
    // between 500 and 100, so the estimate lands half way through them at 59, and the row shows
    // index plus one, 60.
    EXPECT_EQ(PlaceIndex(b, 300, "Me"), 59);  // half way from min to globalMin
    auto rows = LeaderboardRows(b, 300, "Me");
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[10].rank, 60);
    EXPECT_EQ(rows[10].username, "Me");
    EXPECT_EQ(rows[10].score, 300);
    EXPECT_TRUE(rows[10].mine);
    // Scores at the lowest of the level rank last; equal to min right after the board only
    // when below it.
    EXPECT_EQ(PlaceIndex(b, 100, "Me"), 109);
    // A score below the level's lowest, 50 against 100, is held at the last index, 110 - 1 = 109,
    // and does not run past the count.
    EXPECT_EQ(PlaceIndex(b, 50, "Me"), 109);
    // Here min and globalMin are both 500, so there is no span to estimate along; the place is
    // still the last index of the count, 10 - 1 = 9.
    EXPECT_EQ(PlaceIndex(Board(ten, 10, 500), 400, "Me"), 9);
}

TEST(LeaderboardRows, AScoreEqualToMinIsFoundOnlyUnderThePlayersName) {
    const LeaderboardResponse b = Board({{"Ann", 900}, {"Bob", 500}}, 2, 500);
    // 500 is the board's lowest score but Zed is not listed, so there is no place to give. Without
    // a place no row is marked and no eleventh row is added.
    EXPECT_EQ(PlaceIndex(b, 500, "Zed"), std::nullopt);
    auto rows = LeaderboardRows(b, 500, "Zed");
    EXPECT_EQ(rows.size(), 10u);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](auto& r) { return r.mine; }));
    EXPECT_EQ(PlaceIndex(b, 500, "Bob"), 1);
    // The comparison is of the exact text, so key order and the lack of spaces are part of what is
    // fixed here.
    EXPECT_EQ(LeaderboardJson({{1, "Bob", 500, true}}),
              R"([{"rank":1,"username":"Bob","score":500,"mine":true}])");
}

TEST(UsernameGenerator, NamesAreAnAdjectiveOrColourThenAnAnimal) {
    EXPECT_EQ(UsernameGenerator::colors.size(), 44u);
    EXPECT_EQ(UsernameGenerator::adjectives.size(), 39u);
    EXPECT_EQ(UsernameGenerator::animals.size(), 37u);
    // The fixed seed makes the 200 names, and so the counts below, the same on every run.
    Random random(7);
    int adjectives = 0;
    for (int i = 0; i < 200; ++i) {
        const std::string name = UsernameGenerator::UserName(random);
        auto starts = [&](const std::vector<std::string>& words) {
            return std::any_of(words.begin(), words.end(),
                               [&](const std::string& w) { return name.rfind(w, 0) == 0; });
        };
        const bool adjective = starts(UsernameGenerator::adjectives);
        ASSERT_TRUE(adjective || starts(UsernameGenerator::colors)) << name;
        // Adjectives are tried first, so a name that could begin with a word from either list is
        // counted as an adjective.
        adjectives += adjective;
        ASSERT_TRUE(std::any_of(UsernameGenerator::animals.begin(),
                                UsernameGenerator::animals.end(),
                                [&](const std::string& a) {
                                    // The name must be longer than the animal: that leaves room
                                    // for a first word and keeps the unsigned subtraction from
                                    // wrapping round.
                                    return name.size() > a.size() &&
                                           name.compare(name.size() - a.size(), a.size(), a) == 0;
                                }))
            << name;
    }
    // An even choice between the two lists would give about 100 adjectives in 200 names; the band
    // of 61 to 139 leaves room for chance but catches a choice that leans heavily one way.
    EXPECT_GT(adjectives, 60);
    EXPECT_LT(adjectives, 140);
}

using testing::OnlineFixture;

struct LeaderboardPanel : OnlineFixture {
    void SetUp() override {
        OnlineFixture::SetUp();
        ResetPlay();
        UserSettings& p = UserSettings::Instance();
        for (int t = int(TutorialType::FirstPlay); t <= int(TutorialType::ZigZagMode); ++t)
            p.completedTutorials[TutorialType(t)] = true;
    }
    void TearDown() override {
        // Play state is cleared before the base fixture takes down what it set up, the reverse of
        // the order in SetUp.
        ResetPlay();
        OnlineFixture::TearDown();
    }
    // The play scene with its boards; the win screen is then shown as the run's end would.
    LeaderboardController& WinBoard(const LevelInfo& level, LevelControllerMode mode, int score) {
        PlayScene& s = BuildPlayScene(engine, PlayRequest{level, -1, mode});
        engine.Step();
        PlayHud* hud = engine.FindComponent<PlayHud>();
        EXPECT_NE(hud, nullptr);
        AttachLeaderboards(*hud);
        // The score has to be in place before the screen is shown, since a submission can be under
        // way as soon as this helper returns.
        s.level->_score = score;
        auto* board =
            hud->winResult->gameObject().GetComponentInChildren<LeaderboardController>(true);
        EXPECT_NE(board, nullptr);
        // The screen and the panels it sits in, as the end of a run shows them.
        for (Transform* t = &hud->winResult->transform(); t; t = t->parent())
            t->gameObject().SetActive(true);
        return *board;
    }
    // A level of the service's (it takes scores only for those): four notes, so at most 10.
    const LevelInfo& Published(const std::string& id) {
        AddLocalLevel(id, "Board Song");
        EXPECT_TRUE(Await(service().Publish(*Local(id))).ok);
        return *Local(id);
    }
    void AwaitDone(LeaderboardController& board) {
        // The wait ends on any status but InProgress, Idle included, and a failed ASSERT here
        // leaves only this helper. Callers therefore check the status they expect themselves.
        ASSERT_TRUE(engine.RunUntil(
            [&] { return board.submittingScore != LeaderboardController::Status::InProgress; },
            50'000'000));
        engine.RunFrames(10);
    }
};

TEST_F(LeaderboardPanel, AFinishedRunPostsItsScoreAndDrawsTheBoard) {
    UserSettings::Instance().creator = "Ann";
    LeaderboardController& board = WinBoard(Published("BRD001"), LevelControllerMode::Search, 9);
    EXPECT_TRUE(board.progressIndicator->activeSelf());
    AwaitDone(board);
    ASSERT_EQ(board.submittingScore, LeaderboardController::Status::Success);
    EXPECT_FALSE(board.progressIndicator->activeSelf());
    EXPECT_FALSE(board.error->activeSelf());
    // One score was posted, yet ten rows are drawn: the player's first and blanks after it.
    ASSERT_EQ(board.rowControllers.size(), 10u);
    EXPECT_EQ(board.rows[0].username, "Ann");
    EXPECT_EQ(board.rows[0].score, 9);
    EXPECT_TRUE(board.rows[0].mine);
    EXPECT_EQ(board.rowControllers[0]->username->text, "Ann");
    EXPECT_EQ(board.rowControllers[1]->username->text, "---");
    AwaitLogged("POST /submitScore ", 1);
}

TEST_F(LeaderboardPanel, OfflineTheBoardSaysSoAndShowsNoRows) {
    UserSettings::Instance().creator = "Ann";
    AddLocalLevel("OFF001", "Offline Song");
    // The service stops before the board is built, so the submission meets a refused connection
    // from the start. The level is only local, as publishing it would need the service.
    server->Stop();
    LeaderboardController& offline = WinBoard(*Local("OFF001"), LevelControllerMode::Search, 10);
    AwaitDone(offline);
    EXPECT_EQ(offline.submittingScore, LeaderboardController::Status::ConnectionError);
    EXPECT_TRUE(offline.error->activeSelf());
    EXPECT_TRUE(offline.rowControllers.empty());
}

TEST_F(LeaderboardPanel, TheEditorPreviewShowsNoBoard) {
    // With a name set, the board cannot be idle merely for want of one; only the preview mode
    // explains it.
    UserSettings::Instance().creator = "Ann";
    AddLocalLevel("PRV001", "Preview Song");
    LeaderboardController& board = WinBoard(*Local("PRV001"), LevelControllerMode::Preview, 10);
    // Thirty frames give a submission time to show itself before its absence is checked.
    engine.RunFrames(30);
    EXPECT_FALSE(board.gameObject().activeSelf());
    EXPECT_EQ(board.submittingScore, LeaderboardController::Status::Idle);
    EXPECT_EQ(server->Count("/submitScore"), 0);
}

TEST_F(LeaderboardPanel, WithoutANameTheBoardAsksForOneThenSubmits) {
    LeaderboardController& board = WinBoard(Published("NAM001"), LevelControllerMode::Search, 7);
    engine.Step();
    ASSERT_TRUE(board.namePanel->activeSelf());
    auto* entry = board.namePanel->GetComponent<UsernameController>();
    ASSERT_NE(entry, nullptr);
    // A suggestion such as BraveOtter417 is there to take.
    const std::string suggested = entry->usernameField->text();
    EXPECT_GE(suggested.size(), 6u);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(suggested.back()))) << suggested;

    // Blanks are trimmed to nothing, so the entry is refused with a message and the panel stays
    // open for another try.
    entry->usernameField->SetText("   ");
    entry->SetUsername();
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Username cannot be empty."});
    EXPECT_TRUE(board.namePanel->activeSelf());

    entry->usernameField->SetText("  Zed  ");
    entry->SetUsername();
    EXPECT_FALSE(board.namePanel->activeSelf());
    EXPECT_EQ(UserSettings::Instance().creator, "Zed");
    AwaitDone(board);
    ASSERT_EQ(board.submittingScore, LeaderboardController::Status::Success);
    EXPECT_EQ(board.rows[0].username, "Zed");
    EXPECT_EQ(board.rows[0].score, 7);
    // Dropping the settings in memory makes the next Instance read them back from storage.
    UserSettings::Reset();
    EXPECT_EQ(UserSettings::Instance().creator, "Zed");  // saved
}

TEST_F(LeaderboardPanel, ANameTakenByAnotherPlayerIsAskedAgainThenTheScoreGoesOut) {
    // A copy, not a reference into the local group, because Install below changes to another
    // player's data.
    const LevelInfo level = Published("OWN001");
    // This score claims the name Ann for the first player and leaves a 10 on the board, which the
    // later rows rely on.
    ASSERT_TRUE(Await(service().SubmitScore({level.id, "Ann", 10})).board);

    Install();  // another player who also calls themselves Ann
    UserSettings::Instance().creator = "Ann";
    ResetPlay();
    LeaderboardController& board = WinBoard(level, LevelControllerMode::Search, 5);
    AwaitDone(board);
    // A taken name is an outcome of its own: the panel asks for another name and shows neither
    // rows nor the error.
    EXPECT_TRUE(board.nameTaken);
    EXPECT_TRUE(board.rowControllers.empty());
    EXPECT_FALSE(board.error->activeSelf());
    ASSERT_TRUE(board.namePanel->activeSelf());
    auto* entry = board.namePanel->GetComponent<UsernameController>();
    EXPECT_EQ(entry->prompt->text, "Ann\nbelongs to another player.\nChoose another name");
    EXPECT_NE(entry->usernameField->text(), "Ann");
    EXPECT_TRUE(entry->refresh->gameObject().activeSelf());

    // The refused name is refused again here; another one goes out and is the player's.
    entry->usernameField->SetText("Ann");
    entry->SetUsername();
    EXPECT_EQ(messages.shown.back(), UsernameController::kTakenMessage);
    EXPECT_TRUE(board.namePanel->activeSelf());
    entry->usernameField->SetText("Anna");
    entry->SetUsername();
    AwaitDone(board);
    ASSERT_EQ(board.submittingScore, LeaderboardController::Status::Success);
    EXPECT_FALSE(board.nameTaken);
    // The first player's 10 stands above the new 5. Rows are matched by the name that was
    // accepted, so Ann's row is not marked although this player tried that name first.
    EXPECT_EQ(board.rows[0].username, "Ann");
    EXPECT_FALSE(board.rows[0].mine);
    EXPECT_EQ(board.rows[1].username, "Anna");
    EXPECT_TRUE(board.rows[1].mine);
    // Only the accepted name leaves a secret in the profile; the refused one must leave none.
    EXPECT_EQ(UserSettings::Instance().userSecrets.count("Anna"), 1u);
    EXPECT_EQ(UserSettings::Instance().userSecrets.count("Ann"), 0u);
}

}  // namespace
}  // namespace zv
