// The editor's level settings and its mode cards headless, in the scene's look: the panel
// filled from the open level, each change written into it at once, the blank name that keeps
// the panel open, the user name that becomes the profile's, and the cards' highlight and
// centring.
#include "editor/level_settings.h"

#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/user_settings.h"
#include "editor/theme_list_adapter.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/hud_look.h"
#include "tests/editor/editor_fixture.h"
#include "tests/track/song_fixture.h"

namespace zv::editor {
namespace {

using testing::Note;
using testing::SongBytes;

struct Messages : MessageDialog {
    void ShowMessage(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

// The shared table as the shell holds it, recorded music among the modes.
std::vector<LevelModeData> Modes() {
    return {{"Classic", "mode_default", LevelMode::Default},
            {"Piano Tiles", "mode_piano_tiles", LevelMode::PianoTiles},
            {"Real Music", "mode_real_music", LevelMode::RealMusic},
            {"Blocks", "mode_blocks", LevelMode::Blocks},
            {"Rails", "mode_rails", LevelMode::Rails},
            {"Star Trail", "mode_star_trail", LevelMode::StarTrail},
            {"Platformer", "mode_platformer", LevelMode::Platformer},
            {"Zig-Zag", "mode_zig_zag", LevelMode::ZigZag}};
}

class LevelSettingsTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        SetMessageDialog(&messages);
        RectTransform& root = RectTransform::Of(CreateCanvas("Canvas").gameObject());
        panel = &BuildLevelSettings(root, *editor);
        panel->themeListAdapter->modes = Modes();
        editor->showMissingNameTooltip = [this](bool on) { tooltip = on; };
    }
    void TearDown() override {
        SetMessageDialog(nullptr);
        EditorTest::TearDown();
    }
    LevelInfo& OpenSong() { return Open(SongBytes({{Note{0, 60}, Note{480, 64}}}, 128.6)); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine->Step();
    }
    ThemeListAdapter& cards() const { return *panel->themeListAdapter; }
    // The card showing item `i`, once the list has laid it out.
    MyListItemViewsHolder* Card(int i) const {
        RectTransform* r = cards().list->GetRow(i);
        return r ? r->gameObject().GetComponent<MyListItemViewsHolder>() : nullptr;
    }

    Messages messages;
    LevelEditorSettingsController* panel = nullptr;
    bool tooltip = false;
};

TEST(LevelSettingsFormat, RoundsHalvesAwayAndGroupsThousands) {
    const std::tuple<double, int, const char*> cases[] = {
        {128.6, 0, "129"}, {1.5, 1, "1.5"}, {2, 1, "2.0"},        {0.25, 1, "0.3"},
        {140, 0, "140"},   {0.4, 0, "0"},   {1234.5, 0, "1,235"}, {1234567.25, 1, "1,234,567.3"},
    };
    for (const auto& [v, d, text] : cases)
        EXPECT_EQ(LevelEditorSettingsController::FormatNumber(v, d), text) << v;
}

TEST_F(LevelSettingsTest, ShowingFillsThePanelFromTheLevelAndHighlightsItsMode) {
    LevelInfo& opened = OpenSong();
    LevelInfo& l = *editor->ActiveLevelInfo();
    l.artist = "Ana";
    l.creator = "ana";
    l.speed = 1.5f;
    l.mode = LevelMode::Rails;
    l.hardness = LevelDifficulty::Hard;
    panel->Show();
    Frames(2);
    EXPECT_EQ(panel->nameText->text(), opened.name);
    EXPECT_EQ(panel->artistText->text(), "Ana");
    EXPECT_EQ(panel->creatorText->text(), "ana");
    EXPECT_EQ(panel->tempoText->text, "129");
    EXPECT_EQ(panel->speedText->text, "1.5");
    EXPECT_FLOAT_EQ(panel->speedSlider->value(), 1.5f);
    // One chip per difficulty the catalogue uses; the level's is the one lit.
    ASSERT_EQ(panel->difficultyChips.size(), 4u);
    EXPECT_EQ(panel->markedDifficulty(), LevelDifficulty::Hard);
    for (const auto& chip : panel->difficultyChips) {
        EXPECT_EQ(chip.label->text, DifficultyName(chip.difficulty));
        EXPECT_EQ(chip.face->color == hud_look::DifficultyColor(chip.difficulty),
                  chip.difficulty == LevelDifficulty::Hard)
            << chip.label->text;
    }
    // Recorded music has no card; Rails is the fourth.
    ASSERT_EQ(cards().Data().size(), 7u);
    for (const LevelModeData& m : cards().Data())
        EXPECT_NE(m.levelMode, LevelMode::RealMusic);
    EXPECT_EQ(cards().ActiveIndex(), 3);
    ASSERT_NE(Card(3), nullptr);
    EXPECT_TRUE(Card(3)->backgroundImage->enabled());
    EXPECT_EQ(Card(3)->title->text, "Rails");
    EXPECT_EQ(Card(3)->icon->sprite, "mode_rails");
    EXPECT_GT(Card(3)->picture->transform().childCount(), 0u);  // the world's picture
    ASSERT_NE(Card(0), nullptr);
    EXPECT_FALSE(Card(0)->backgroundImage->enabled());
    // Centred at once: the card's middle is the view's.
    ListView& list = *cards().list;
    EXPECT_NEAR(list.ItemOffset(3) + cards().cardWidth / 2 - list.scrollOffset(),
                list.viewportExtent() / 2, 1);
    // Showing wrote nothing back.
    EXPECT_FALSE(editor->dirty());
}

TEST_F(LevelSettingsTest, ALevelInRecordedMusicHasNoHighlightedCard) {
    OpenSong();
    editor->ActiveLevelInfo()->mode = LevelMode::RealMusic;
    panel->Show();
    Frames(2);
    EXPECT_EQ(cards().ActiveIndex(), -1);
    for (int i = 0; i < 7; ++i)
        if (MyListItemViewsHolder* c = Card(i)) {
            EXPECT_FALSE(c->backgroundImage->enabled()) << i;
        }
}

TEST_F(LevelSettingsTest, EachChangeGoesIntoTheOpenLevelAtOnce) {
    OpenSong();
    panel->Show();
    Frames(2);
    panel->nameText->SetText("Night Run");
    panel->artistText->SetText("The Pixels");
    panel->creatorText->SetText("runner7");
    panel->linkText->SetText("https://example.org");
    panel->speedSlider->SetValue(1.54f);
    panel->tempoSlider->SetValue(100);
    const LevelInfo& l = *editor->ActiveLevelInfo();
    EXPECT_EQ(l.name, "Night Run");
    EXPECT_EQ(l.artist, "The Pixels");
    EXPECT_EQ(l.creator, "runner7");
    EXPECT_EQ(UserSettings::Instance().creator.value_or(""), "runner7");
    EXPECT_FLOAT_EQ(l.speed, 1.5f);
    EXPECT_EQ(panel->speedText->text, "1.5");
    EXPECT_NEAR(editor->Tempo(), 100, 0.01);
    EXPECT_EQ(panel->tempoText->text, "100");

    // A card: the level's mode, then the highlight, scrolled to the middle in 0.2 s.
    std::vector<LevelMode> reported;
    Subscription s = cards().onClick.Subscribe([&](const LevelModeData& m) {
        reported.push_back(m.levelMode);
        EXPECT_NE(cards().ActiveIndex(), 5);  // raised before the highlight moves
    });
    ASSERT_NE(Card(5), nullptr);
    Card(5)->button->Press();
    EXPECT_EQ(reported, std::vector<LevelMode>{LevelMode::Platformer});
    EXPECT_EQ(l.mode, LevelMode::Platformer);
    EXPECT_EQ(cards().ActiveIndex(), 5);
    EXPECT_TRUE(Card(5)->backgroundImage->enabled());
    EXPECT_FALSE(Card(0)->backgroundImage->enabled());
    ListView& list = *cards().list;
    const float centred = list.ItemOffset(5) + cards().cardWidth / 2 - list.viewportExtent() / 2;
    const float end = list.contentSize() - list.viewportExtent();  // the last card stops it
    EXPECT_LT(list.scrollOffset(), 1);
    Frames(15);
    EXPECT_NEAR(list.scrollOffset(), std::min(centred, end), 1);

    // A difficulty chip.
    panel->difficultyChips.front().button->Press();
    EXPECT_EQ(l.hardness, LevelDifficulty::Easy);
    EXPECT_EQ(panel->markedDifficulty(), LevelDifficulty::Easy);

    // Nothing is buffered: the editor's save stores all of it.
    panel->Validate();
    EXPECT_FALSE(panel->shown());
    editor->Save();
    const LevelInfo& stored = Stored();
    EXPECT_EQ(stored.name, "Night Run");
    EXPECT_EQ(stored.artist, "The Pixels");
    EXPECT_FLOAT_EQ(stored.speed, 1.5f);
    EXPECT_EQ(stored.mode, LevelMode::Platformer);
    EXPECT_EQ(stored.hardness, LevelDifficulty::Easy);
    // The tempo's moves while the panel was open undo in one step.
    editor->Undo();
    EXPECT_NEAR(editor->Tempo(), 128.6, 0.01);
}

TEST_F(LevelSettingsTest, ABlankNameKeepsThePanelOpen) {
    OpenSong();
    panel->Show();
    panel->nameText->SetText("   ");
    panel->Validate();
    EXPECT_TRUE(panel->shown());
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Please enter a song name"});
    panel->nameText->SetText(" Tune ");
    panel->Validate();
    EXPECT_FALSE(panel->shown());
}

TEST_F(LevelSettingsTest, AUserNameHidesTheTooltipOnClosingAndAuthorsTheNextLevel) {
    OpenSong();
    ASSERT_FALSE(UserSettings::Instance().creator);
    tooltip = true;
    panel->Show();
    panel->creatorText->SetText("mira");
    EXPECT_TRUE(tooltip);  // until the panel closes
    panel->Validate();
    EXPECT_FALSE(tooltip);
    // Saved with the profile.
    UserSettings::Reset();
    EXPECT_EQ(UserSettings::Instance().creator.value_or(""), "mira");
    const LevelInfo next =
        NewLevelRecord(SongBytes({{Note{0, 60}}}), calendar::Now(), LocalLevelGroup::Instance());
    EXPECT_EQ(next.creator, "mira");
}

}  // namespace
}  // namespace zv::editor
