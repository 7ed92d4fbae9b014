// The online section: its tabs and their cached lists, the rows' looks, and a row's play
// reading the level again by its code.
#include "online/user_levels.h"

#include <gtest/gtest.h>

#include "online_fixture.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "tests/shell/loopback_answers.h"

namespace zv {
namespace {

using testing::OnlineFixture;

// The last chosen tab lives in a static that outlives a test, so both ends of each test put it
// back to Trending. Otherwise a test that presses New would make the next one's section open on
// New.
struct UserLevelsTest : OnlineFixture {
    void SetUp() override {
        OnlineFixture::SetUp();
        UserSongListController::LastSelectedUserListType = UserListType::Trending;
    }
    void TearDown() override {
        UserSongListController::LastSelectedUserListType = UserListType::Trending;
        OnlineFixture::TearDown();
    }
    // Publishes levels from a first install, then moves to a second player's.
    void PublishFromAnotherPlayer(const std::vector<std::pair<std::string, std::string>>& levels) {
        // The reference from AddLocalLevel points into the group's vector, and the next call may
        // reallocate it, so each level is changed and published before another is added. The
        // creator is set after the local save, so only the copy in memory and the published one
        // carry it; an empty creator is allowed.
        for (const auto& [id, creator] : levels) {
            LevelInfo& l = AddLocalLevel(id, "Song " + id);
            l.creator = creator;
            ASSERT_TRUE(Await(service().Publish(l)).ok);
        }
        // Emptying the local levels only after the last publish leaves them on the service alone.
        // A failed assertion above returns from this helper before the move, while the calling
        // test carries on.
        Install();
    }
    OnlineTab Build() { return BuildOnlineTab(RectTransform::Of(canvas->gameObject())); }
    void AwaitLoaded(UserLevelsListAdapter* list) {
        // loaded() also turns true when the fetch has failed, so a caller that needs rows must
        // still check failed() or Data.
        ASSERT_TRUE(engine.RunUntil([&] { return list->loaded(); }, 50'000'000));
        engine.Step();  // the list binds its rows
    }
};

TEST_F(UserLevelsTest, TheSectionOpensOnTrendingAndSwitchingBackShowsTheCachedNewList) {
    PublishFromAnotherPlayer({{"NEW001", "Ann"}});
    OnlineTab tab = Build();
    EXPECT_EQ(tab.tabs->Type(), UserListType::Trending);
    EXPECT_TRUE(tab.tabs->trendingContainer->activeInHierarchy());
    EXPECT_FALSE(tab.tabs->newContainer->activeInHierarchy());
    EXPECT_FLOAT_EQ(tab.tabs->trendingBg->color.a, 1.f);
    EXPECT_FLOAT_EQ(tab.tabs->newBg->color.a, 0.f);
    AwaitLoaded(tab.tabs->lists[size_t(UserListType::Trending)]);

    tab.tabs->tabButtons[size_t(UserListType::New)]->Press();
    UserLevelsListAdapter* fresh = tab.tabs->lists[size_t(UserListType::New)];
    AwaitLoaded(fresh);
    ASSERT_EQ(fresh->Data.size(), 1u);
    EXPECT_EQ(fresh->Data[0].id, "NEW001");
    // Waiting for the log line here settles the count at 1. Without it the count at the end could
    // still read 0, and it is that count which shows that the second section made no request.
    AwaitLogged("GET /recent ", 1);
    EXPECT_EQ(UserSongListController::LastSelectedUserListType, UserListType::New);

    // A section built anew (the scene again) opens on New and shows it from memory.
    tab.root->SetActive(false);
    // The first section is only hidden, so the new one has its own adapters and can share a list
    // with it only through what the service and the static keep.
    OnlineTab again = Build();
    EXPECT_EQ(again.tabs->Type(), UserListType::New);
    // A single step instead of AwaitLoaded: a cached list has to be ready without waiting for the
    // network.
    engine.Step();
    EXPECT_TRUE(again.tabs->lists[size_t(UserListType::New)]->loaded());
    EXPECT_EQ(again.tabs->lists[size_t(UserListType::New)]->Data.size(), 1u);
    EXPECT_EQ(server->Count("GET /recent "), 1);
}

TEST_F(UserLevelsTest, AListThatCannotBeFetchedSaysSoAndIsAskedAgainWhenShownAgain) {
    // Stopped before the section is built, so its very first fetch already fails.
    server->Stop();
    OnlineTab tab = Build();
    UserLevelsListAdapter* trending = tab.tabs->lists[size_t(UserListType::Trending)];
    AwaitLoaded(trending);
    EXPECT_TRUE(trending->failed());
    EXPECT_TRUE(trending->note->gameObject().activeInHierarchy());
    EXPECT_EQ(trending->note->text, UserLevelsListAdapter::kFailedNote);

    // The service is back: an empty New says it is empty; Trending shown again is fetched.
    testing::LoopbackAnswers peer(
        {R"({"levelInfos":[]})", R"({"levelInfos":[{"id":"BACK01","name":"Back"}]})"});
    // The peer gives its answers in order, so New has to be pressed before Trending: the empty
    // list goes to /recent and BACK01 to /popular.
    PointAt(peer.url(), peer.url("/o/"));
    tab.tabs->tabButtons[size_t(UserListType::New)]->Press();
    UserLevelsListAdapter* fresh = tab.tabs->lists[size_t(UserListType::New)];
    AwaitLoaded(fresh);
    EXPECT_FALSE(fresh->failed());
    EXPECT_EQ(fresh->note->text, UserLevelsListAdapter::kEmptyNote);
    EXPECT_TRUE(fresh->note->gameObject().activeInHierarchy());
    tab.tabs->tabButtons[size_t(UserListType::Trending)]->Press();
    // The failed attempt already left loaded() true, so the wait is for failed() to clear.
    ASSERT_TRUE(engine.RunUntil([&] { return !trending->failed(); }, 50'000'000));
    engine.Step();
    ASSERT_EQ(trending->Data.size(), 1u);
    EXPECT_EQ(trending->Data[0].id, "BACK01");
    EXPECT_FALSE(trending->note->gameObject().activeSelf());
    // One request each: the failure was not kept as Trending's cached list, and New was not asked
    // twice.
    EXPECT_EQ(peer.lines,
              (std::vector<std::string>{"GET /recent HTTP/1.1", "GET /popular HTTP/1.1"}));
}

TEST_F(UserLevelsTest, RowsShowPlaysCreatorAndTheOpenedOnceLook) {
    PublishFromAnotherPlayer({{"ROW001", "Ann"}, {"ROW002", ""}});
    // Set before Build, which reads it to choose the opening tab, so no tab press is needed.
    UserSongListController::LastSelectedUserListType = UserListType::New;
    // One play of the first level, as the service counts it.
    ASSERT_TRUE(Await(service().SearchLevelId("ROW001")));
    // The search above handed ROW001 to the shell, so the last opened level is the one just read
    // from the service.
    service().SendPlayRequest(opened.levels.back());
    ASSERT_TRUE(engine.RunUntil([&] { return http.activeTransfers() == 0; }, 50'000'000));
    AwaitLogged("POST /play?file=ROW001 ", 1);
    // Drops any New list held in memory, so that the section fetches one with the play counted.
    service().ClearUserLevels(UserListType::New);

    OnlineTab tab = Build();
    UserLevelsListAdapter* list = tab.tabs->lists[size_t(UserListType::New)];
    AwaitLoaded(list);
    ASSERT_EQ(list->Data.size(), 2u);
    UserLevelButtonController* unplayed = list->RowAt(0);
    UserLevelButtonController* played = list->RowAt(1);
    ASSERT_TRUE(unplayed && played);
    // The order of two levels published back to back is not part of this check, so the rows are
    // told apart by id.
    if (unplayed->levelInfo().id != "ROW002")
        std::swap(unplayed, played);
    EXPECT_EQ(unplayed->idText->text, "ROW002");
    EXPECT_FALSE(unplayed->playCountPanel->activeSelf());
    EXPECT_FALSE(unplayed->creatorPanel->activeSelf());
    EXPECT_FLOAT_EQ(unplayed->rootCanvasGroup->alpha, 1.f);

    EXPECT_EQ(played->idText->text, "ROW001");
    EXPECT_TRUE(played->playCountPanel->activeSelf());
    EXPECT_EQ(played->playCount->text, "1 PLAYS");
    EXPECT_TRUE(played->creatorPanel->activeSelf());
    EXPECT_EQ(played->creatorName->text, "Ann");
    // This player opened ROW001 by its code above but never ROW002, whose row therefore keeps an
    // alpha of 1.
    EXPECT_FLOAT_EQ(played->rootCanvasGroup->alpha, UserLevelButtonController::kOpenedAlpha);
    EXPECT_FALSE(played->levelModeButton->activeSelf());
}

TEST_F(UserLevelsTest, ARowsPlayReadsTheLevelAgainAndOpensItInSearchMode) {
    PublishFromAnotherPlayer({{"PLAY01", "Ann"}});
    UserSongListController::LastSelectedUserListType = UserListType::New;
    OnlineTab tab = Build();
    UserLevelsListAdapter* list = tab.tabs->lists[size_t(UserListType::New)];
    AwaitLoaded(list);
    // Listed levels come without their song data, which is why a row cannot open its own entry and
    // has to read the level first.
    ASSERT_TRUE(list->Data[0].dataString.empty());
    UserLevelButtonController* row = list->RowAt(0);
    ASSERT_TRUE(row);
    row->playButton->Press();
    ASSERT_TRUE(engine.RunUntil([&] { return !opened.levels.empty(); }, 50'000'000));
    EXPECT_EQ(opened.levels.size(), 1u);
    EXPECT_EQ(opened.levels.back().id, "PLAY01");
    EXPECT_FALSE(opened.levels.back().dataString.empty());
    AwaitLogged("GET /read?file=PLAY01 ", 1);
}

TEST_F(UserLevelsTest, TheSearchFieldOpensTheTypedCode) {
    PublishFromAnotherPlayer({{"AB12CD", "Ann"}});
    OnlineTab tab = Build();
    // Blanks around the code and lower case letters must not matter: this still has to find
    // AB12CD.
    tab.search->levelSearchTextField->SetText(" ab12cd ");
    tab.searchButton->Press();
    ASSERT_TRUE(engine.RunUntil([&] { return !opened.levels.empty(); }, 50'000'000));
    EXPECT_EQ(opened.levels.back().id, "AB12CD");
    tab.search->levelSearchTextField->SetText("");
    tab.searchButton->Press();
    engine.Step();
    // Comparing the whole list also shows that the successful search before it put up no message.
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Please enter level ID."});
}

}  // namespace
}  // namespace zv
