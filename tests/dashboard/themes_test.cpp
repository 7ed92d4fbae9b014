// Themes unlocking with wins, the badge counting them, the automatic rotation, and the list
// using one: saved, restarted, and shown as used.
#include "dashboard/themes.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "tests/core/profile_fixture.h"

namespace zv {
namespace {

// Position in the table matters more than the type: the win counts that open a theme and the
// rotation both go by index, and Auto sits at 0. n may be at most 8, the length of the types
// array.
std::vector<ThemeWorld> Table(int n) {
    std::vector<ThemeWorld> t;
    const ThemeType types[] = {ThemeType::Auto,   ThemeType::Default, ThemeType::Winter,
                               ThemeType::City,   ThemeType::Summer,  ThemeType::Space,
                               ThemeType::Golden, ThemeType::Neon};
    for (int i = 0; i < n; ++i) {
        ThemeWorld w;
        w.type = types[i];
        w.name = "Theme " + std::to_string(i);
        auto a = std::make_shared<WorldAttribute>();
        a->name = w.name;
        w.attribute = a;
        t.push_back(w);
    }
    return t;
}

TEST(Themes, WinsUnlockThemOneAfterAnother) {
    const auto t = Table(6);
    struct Case {
        // The first win opens two entries, then every fourth win opens one more: 7 wins give 2 +
        // 7/4 = 3, and 16 give 2 + 16/4 = 6, the whole table.
        int wins, unlocked;
    } cases[] = {{0, 0}, {1, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {12, 5}, {16, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(UnlockedThemeCount(t, c.wins), c.unlocked) << c.wins;
    EXPECT_EQ(LevelsToUnlock(t, ThemeType::City), 8);  // position 3
    EXPECT_EQ(UnlockText(LevelsToUnlock(t, ThemeType::City)), "WIN 8 LEVELS");
    EXPECT_FALSE(ThemeUnlocked(t, ThemeType::City, 7));
    EXPECT_TRUE(ThemeUnlocked(t, ThemeType::City, 8));
    // Progress is wins over the wins needed, 6/8 = 0.75, and it stops at 1 once the theme is open.
    EXPECT_FLOAT_EQ(ThemeProgress(t, ThemeType::City, 6), 0.75f);
    EXPECT_FLOAT_EQ(ThemeProgress(t, ThemeType::City, 20), 1.f);
}

TEST(Themes, AutoMovesOnEveryFourWinsOverTheOtherEntries) {
    WorldSet set;
    set.themes = Table(5);
    struct Case {
        // Entry 0 is Auto itself, so the rotation runs over the four others: 1 + (wins/4) % 4. At
        // 12 wins that is 1 + 3 = 4; at 16 it wraps to 1 + 0 = 1.
        int wins, entry;
    } cases[] = {{0, 1}, {3, 1}, {4, 2}, {7, 2}, {12, 4}, {15, 4}, {16, 1}, {19, 1}};
    for (const Case& c : cases) {
        WorldChoiceInput in;
        in.numberOfCompletes = c.wins;
        EXPECT_EQ(ChooseThemeIndex(set, in), c.entry) << c.wins;
    }
}

class ThemeList : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        engine = std::make_unique<Engine>();
        Screen::Set(1000, 2000, 160);
        EnsureEventSystem();
        canvas = &CreateCanvas("Canvas");
    }
    void TearDown() override {
        // Tweens go first, while the objects they may be moving still exist; the engine goes
        // before the base fixture's own teardown.
        tween::KillAll();
        engine.reset();
        FreshInstall::TearDown();
    }
    std::unique_ptr<Engine> engine;
    Canvas* canvas = nullptr;
};

TEST_F(ThemeList, TheBadgeCountsUnlockedThemesAndUsingOneSavesAndRestarts) {
    const auto table = Table(5);
    UserSettings& p = UserSettings::Instance();
    RectTransform& root = RectTransform::Of(canvas->gameObject());
    RectTransform& button = CreateUiObject("Themes", &root);
    button.gameObject().AddComponent<Image>();
    Button& opener = button.gameObject().AddComponent<Button>();
    ThemeListController& list = BuildThemeList(root, opener);
    auto* badge = opener.gameObject().GetComponent<ThemeNotifBadgeController>();
    ASSERT_NE(badge, nullptr);
    badge->table = &table;
    list.table = &table;
    int restarts = 0;
    // Counting takes the place of a real restart, so the list and its rows stay alive for the
    // checks after the press.
    list.restart = [&] { ++restarts; };
    engine->RunFrames(2);
    EXPECT_FALSE(badge->badge->activeSelf());  // no wins yet

    p.numberOfCompletes = 4;
    // No frame runs before the checks, so the refresh has to happen inside this call. Four wins
    // give 2 + 4/4 = 3 on the badge, Auto included.
    p.SetStars(p.Stars() + 3);  // a level's stars refresh the badge
    EXPECT_TRUE(badge->badge->activeSelf());
    EXPECT_EQ(badge->text->text, "3");

    opener.Press();
    engine->RunFrames(30);
    ASSERT_EQ(list.rows().size(), table.size());
    // Joins the label of each active marker, so a row showing two at once reads "useduse" and
    // matches none of the expected states.
    auto state = [&](size_t i) {
        const ThemeCellController& r = *list.rows()[i];
        return std::string(r.used->activeSelf() ? "used" : "") +
               (r.use->activeSelf() ? "use" : "") + (r.levelCount->activeSelf() ? "locked" : "");
    };
    EXPECT_EQ(state(0), "used");  // Auto, the default
    EXPECT_EQ(state(2), "use");
    EXPECT_EQ(state(3), "locked");
    EXPECT_EQ(list.rows()[3]->levelCountText->text, "WIN 8 LEVELS");

    list.rows()[2]->useButton->Press();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(p.activeTheme, ThemeType::Winter);
    // Drops the profile in memory, so the next Instance() has to find Winter in what the press
    // saved.
    UserSettings::Reset();
    EXPECT_EQ(UserSettings::Instance().activeTheme, ThemeType::Winter);  // saved
    // The same rows are read again with no frame run since the press, which must itself move the
    // mark from Auto to Winter.
    EXPECT_EQ(state(2), "used");
    EXPECT_EQ(state(0), "use");
    EXPECT_EQ(state(1), "use");
}

}  // namespace
}  // namespace zv
