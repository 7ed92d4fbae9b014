// The dashboard in a window, landscape and portrait: rows drawn with their prices, stars and
// locks, the wheel scrolling the list, a section cell filtering it, typing into the search
// field narrowing it, and a click on an affordable locked song buying and opening it. Events
// go through the window's queue as the desktop sends them.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "catalogue/level_button.h"
#include "catalogue/midi_preview_player.h"
#include "catalogue/settings_controller.h"
#include "core/messages.h"
#include "dashboard/song_list.h"
#include "dashboard/song_row.h"
#include "platform/engine/paths.h"
#include "platform/engine/time.h"
#include "platform/midi/song_player.h"
#include "platform/os/settings.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/score_controller.h"
#include "shell/animated_panel.h"
#include "shell/dialogs.h"
#include "window_fixture.h"

namespace zv {
namespace {

struct Size {
    int w, h;
};

class DashboardWindow : public testing::GameWindow, public ::testing::WithParamInterface<Size> {
  protected:
    void SetUp() override {
        GameWindow::SetUp();
        OpenWindow(GetParam().w, GetParam().h);
    }

    // A returning player on the shipped catalogue: start-up opens the dashboard.
    void Start() {
        UserSettings& p = UserSettings::Instance();
        p.onboarded = true;
        p.SetDiamonds(1000);
        p.SetStars(5);
        p.levelStarPairs[std::string(kFirstSong)] = 2;
        p.unlockedSongs = {kFirstSong};
        ASSERT_TRUE(p.Save());
        UserSettings::Reset();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
        ShellScenes builders;
        builders.home = [](Engine&) {};
        builders.dashboard = [this](Engine& e) { ui = BuildDashboardScene(e); };
        RegisterGameScenes(*engine, std::move(builders));
        DrawEveryFourthFrame();
        engine->LoadScene("Bootstrap");
        ASSERT_TRUE(Until([&] { return engine->activeScene() == "Dashboard"; }, 600));
        Frames(60);  // the fade clears
        ASSERT_NE(ui.adapter, nullptr);
    }
    // Draws a frame, saves it and reads it back.
    void Snap(const std::string& name) {
        Shot(name);
        ASSERT_TRUE(window->ReadPixels(pixels, pw, ph));
    }
    int CountNear(Rect r, Color c) const {
        int n = 0;
        for (int y = std::max(0, int(r.y)); y < std::min(ph, int(r.yMax())); ++y)
            for (int x = std::max(0, int(r.x)); x < std::min(pw, int(r.xMax())); ++x) {
                size_t i = (size_t(ph - 1 - y) * size_t(pw) + size_t(x)) * 4;
                if (std::abs(pixels[i] - c.r * 255) < 40 &&
                    std::abs(pixels[i + 1] - c.g * 255) < 40 &&
                    std::abs(pixels[i + 2] - c.b * 255) < 40)
                    ++n;
            }
        return n;
    }
    void Wheel(Vec2 at, int lines) {
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.x = int(at.x);
        m.motion.y = h - 1 - int(at.y);
        SDL_PushEvent(&m);
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = lines;
        e.wheel.preciseY = float(lines);
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
        Frames(2);
    }
    // Wholly in the list and below the pinned section bar.
    bool InView(const SongRowView& r) const {
        const Rect row = RectTransform::Of(r.gameObject()).screenRect();
        const Rect view = RectTransform::Of(ui.adapter->list().gameObject()).screenRect();
        return row.y >= view.y && row.yMax() <= view.yMax() - 112;
    }
    std::vector<SongRowView*> Rows() const {
        std::vector<SongRowView*> rows;
        for (const ListView::Row& r : ui.adapter->list().VisibleRows())
            if (auto* v = r.rect->gameObject().GetComponent<SongRowView>())
                rows.push_back(v);
        return rows;
    }

    static constexpr const char* kFirstSong = "0ba3d1ef-0b46-543c-8caf-dac9d4be95c0";
    DashboardScene ui;
    std::vector<uint8_t> pixels;
    int pw = 0, ph = 0;
};

TEST_P(DashboardWindow, RowsScrollFilterNarrowAndALockedSongIsBoughtAndOpened) {
    Start();
    const std::string tag = std::to_string(w) + "x" + std::to_string(h);
    ListView& list = ui.adapter->list();
    // The player's totals: diamonds on the top bar, stars on the list's banner.
    Snap("dashboard_top_" + tag + ".png");
    EXPECT_EQ(ui.controller->diamondsText->text, "1000");
    EXPECT_EQ(ui.controller->totals->starsText->text, "5");
    const Rect stars =
        RectTransform::Of(ui.controller->totals->starsText->transform().parent()->gameObject())
            .screenRect();
    EXPECT_GT(CountNear(stars, song_row::kStar), 40);
    EXPECT_GT(CountNear(stars, Color::White()), 30);  // the digit
    // Bring the first songs under the section bar.
    list.SetScrollOffset(list.ItemOffset(ui.adapter->headerCount()) - 112);
    Frames(4);
    Snap("dashboard_" + tag + ".png");

    // Drawn: the played song's gold stars, and on a locked one its price and lock.
    std::vector<SongRowView*> rows = Rows();
    ASSERT_GE(rows.size(), 2u);
    SongRowView* first = rows[0];
    ASSERT_EQ(first->button->levelInfo()->localId, kFirstSong);
    EXPECT_GT(CountNear(RectTransform::Of(first->button->starImages[0]->gameObject()).screenRect(),
                        song_row::kStar),
              40);
    SongRowView* locked = nullptr;
    for (SongRowView* r : rows)
        if (!r->button->IsUnlocked() && !r->button->levelInfo()->discordUnlock && InView(*r))
            locked = r;
    ASSERT_NE(locked, nullptr);
    const Rect price =
        RectTransform::Of(locked->button->spendDiamondsButton->gameObject()).screenRect();
    EXPECT_GT(CountNear(price, song_row::kPricePill), 300);
    EXPECT_GT(CountNear(price, song_row::kPrice), 30);  // the digits and the gem
    EXPECT_GT(
        CountNear(RectTransform::Of(*locked->button->lockedObject).screenRect(), song_row::kLock),
        30);

    // The wheel moves the list under the pointer.
    const Vec2 middle = RectTransform::Of(list.gameObject()).screenRect().center();
    const float before = list.scrollOffset();
    Wheel(middle, -2);
    EXPECT_GT(list.scrollOffset(), before);
    Wheel(middle, 5);
    EXPECT_LT(list.scrollOffset(), before + 1);

    // A section cell filters: the pinned bar stays in reach at the top.
    list.SetScrollOffset(0);
    Frames(3);
    Button* classical = ui.sections->CellButton(MusicSection::Classical);
    ASSERT_NE(classical, nullptr);
    Click(*classical);
    Frames(30);
    const size_t all = LevelGroupController::levelGroup.levelInfos.size();
    ASSERT_LT(ui.adapter->songs().size(), all);
    for (const LevelInfo& l : ui.adapter->songs())
        EXPECT_TRUE(HasFlags(l.genres, MusicSection::Classical)) << l.name;
    Snap("dashboard_classical_" + tag + ".png");

    // Typing into the search field narrows the list (across sections).
    list.SetScrollOffset(0);
    Frames(3);
    Click(*ui.search);
    ASSERT_TRUE(ui.search->isFocused());
    const std::string word = "french round";
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", word.c_str());
    SDL_PushEvent(&text);
    Frames(3);
    EXPECT_EQ(ui.search->text(), word);
    ASSERT_EQ(ui.adapter->songs().size(), 1u);
    EXPECT_EQ(ui.adapter->songs()[0].localId, kFirstSong);
    Snap("dashboard_search_" + tag + ".png");

    // Back to every song; a click on an affordable locked one buys it and opens it.
    ui.search->SetText("");
    Frames(3);
    list.SetScrollOffset(list.ItemOffset(ui.adapter->headerCount()) - 112);
    Frames(3);
    locked = nullptr;
    for (SongRowView* r : Rows())
        if (!r->button->IsUnlocked() && !r->button->levelInfo()->discordUnlock &&
            r->button->levelInfo()->scaledDiamondsToUnlock <= 1000 && InView(*r))
            locked = r;
    ASSERT_NE(locked, nullptr);
    const LevelInfo song = *locked->button->levelInfo();
    Click(*locked->face);
    EXPECT_EQ(UserSettings::Instance().Diamonds(), 1000 - song.scaledDiamondsToUnlock);
    Frames(20);  // the total counts down while the song opens
    const int shown = std::stoi(ui.controller->diamondsText->text);
    EXPECT_LT(shown, 1000);
    EXPECT_GE(shown, 1000 - song.scaledDiamondsToUnlock);
    SceneController* nav = SceneController::instance();
    ASSERT_TRUE(Until([&] { return nav->loading(); }, 120));
    EXPECT_EQ(nav->playRequest().level->localId, song.localId);
    ASSERT_TRUE(Until([&] { return engine->activeScene() == "Home"; }, 240));
    UserSettings::Reset();
    const auto& unlocked = UserSettings::Instance().unlockedSongs;
    EXPECT_NE(std::find(unlocked.begin(), unlocked.end(), song.localId), unlocked.end());
}

TEST_P(DashboardWindow, ARowsPreviewButtonStartsItsSongAndASecondClickStopsIt) {
    Start();
    ASSERT_NE(MidiPreviewPlayer::instance, nullptr);
    ListView& list = ui.adapter->list();
    list.SetScrollOffset(list.ItemOffset(ui.adapter->headerCount()) - 112);
    Frames(4);
    std::vector<SongRowView*> rows = Rows();
    ASSERT_GE(rows.size(), 2u);
    LevelButtonControllerNew& row = *rows[1]->button;
    ASSERT_NE(row.songPrevButtonController, nullptr);
    const LevelInfo song = *row.levelInfo();
    Click(RectTransform::Of(row.songPrevButtonController->gameObject()));
    Frames(30);
    MidiPreviewPlayer& preview = *MidiPreviewPlayer::instance;
    EXPECT_TRUE(preview.IsPreviewing(song));
    EXPECT_TRUE(preview.playing());
    EXPECT_TRUE(preview.Player().IsClockRunning());
    EXPECT_TRUE(row.songPrevButtonController->Playing());
    Click(RectTransform::Of(row.songPrevButtonController->gameObject()));
    Frames(2);
    EXPECT_FALSE(preview.playing());
    EXPECT_TRUE(preview.Player().IsPaused());
    EXPECT_FALSE(row.songPrevButtonController->Playing());
}

// Back on the dashboard's screens, pressed as the desktop sends it: a dialog, a pop-up, the
// settings, the online tab, the search field and the editor each give way to what was under.
class DashboardBack : public DashboardWindow {};

TEST_P(DashboardBack, EscapeLeavesEachScreenForTheOneUnderIt) {
    Start();
    ShowMessage("Something to read");
    Frames(30);
    MessageController* message = engine->FindComponent<MessageController>();
    ASSERT_NE(message, nullptr);
    Escape();
    Frames(40);
    EXPECT_EQ(engine->FindComponent<MessageController>(), nullptr);

    GameObject& offer = ui.freeDiamonds->gameObject();
    ui.freeDiamonds->panel->Show();
    Frames(30);
    Escape();
    Frames(60);
    EXPECT_FALSE(offer.activeSelf());

    Click(*ui.settings);
    Frames(2);
    SettingsController* settings = OpenedSettingsScreen();
    ASSERT_NE(settings, nullptr);
    // A data folder that cannot take the profile: the first switch says so, once.
    const std::filesystem::path store = paths::DataDir() / Settings::Instance().Text("store.file");
    std::filesystem::remove_all(store);
    std::filesystem::create_directories(store / "blocked");
    Click(*settings->sound);
    Frames(30);
    message = engine->FindComponent<MessageController>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->infoText->text, UserSettings::SaveFailedMessage());
    Shot("save_failed.png");
    Escape();
    Frames(40);
    EXPECT_EQ(engine->FindComponent<MessageController>(), nullptr);
    Click(*settings->sound);
    Frames(30);
    EXPECT_EQ(engine->FindComponent<MessageController>(), nullptr);
    std::filesystem::remove_all(store);
    Escape();
    Frames(2);
    EXPECT_EQ(OpenedSettingsScreen(), nullptr);

    Click(*ui.userLevelsTab);
    ASSERT_EQ(DashboardController::LastSelectedTabMode, DashboardTabMode::UserLevels);
    Escape();
    EXPECT_EQ(DashboardController::LastSelectedTabMode, DashboardTabMode::Levels);
    EXPECT_TRUE(ui.controller->levels->activeSelf());

    // A focused search field lets go of the key first; the song list is the top.
    Click(*ui.search);
    ASSERT_TRUE(ui.search->isFocused());
    Escape();
    EXPECT_FALSE(ui.search->isFocused());
    Escape();
    Frames(30);
    EXPECT_EQ(engine->activeScene(), scenes::kDashboard);

    ui.controller->OpenEditor();
    ASSERT_TRUE(Until([&] { return engine->activeScene() == scenes::kLevelEditor; }, 120));
    Frames(30);
    Shot("editor_from_dashboard.png");
    // The editor asks before it leaves: back again says no, yes leaves.
    auto asking = [&] { return engine->FindComponent<ConfirmController>(); };
    Escape();
    ASSERT_TRUE(Until([&] { return asking() != nullptr; }, 30));
    Frames(40);
    Escape();
    ASSERT_TRUE(Until([&] { return asking() == nullptr; }, 60));
    EXPECT_EQ(engine->activeScene(), scenes::kLevelEditor);
    Escape();
    ASSERT_TRUE(Until([&] { return asking() != nullptr; }, 30));
    Frames(40);
    Click(*asking()->yesBtn);
    EXPECT_TRUE(Until([&] { return engine->activeScene() == scenes::kDashboard; }, 120));
}

INSTANTIATE_TEST_SUITE_P(Landscape, DashboardBack, ::testing::Values(Size{1280, 720}));

INSTANTIATE_TEST_SUITE_P(Sizes, DashboardWindow,
                         ::testing::Values(Size{1280, 720}, Size{720, 1280}), [](const auto& info) {
                             return std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h);
                         });

}  // namespace
}  // namespace zv
