// The stand-in song list of the "Dashboard" scene: unlocked songs play, locked ones do not.
#include "shell/song_picker.h"

#include <gtest/gtest.h>

#include <memory>

#include "catalogue/level_button.h"
#include "catalogue/song_loader.h"
#include "core/calendar.h"
#include "core/user_settings.h"
#include "platform/ui/scroll_view.h"
#include "tests/platform/ui/ui_fixture.h"

namespace zv {
namespace {

// Builds the song picker on a UI fixture and taps its buttons to see which songs reach the loader.
// SetUp fixes the calendar, points SongLoader at a profile the fixture owns and swaps its level
// loading for a callback that records ids in `played`. Each test sets the unlocked ids before
// building the picker, steps the engine once and then reads positions or taps.
struct Picker : testing::UiFixture {
    void SetUp() override {
        UiFixture::SetUp();
        calendar::SetSource([] { return calendar::Instant{1709834709, 0}; });
        profile = std::make_unique<UserSettings>();
        SongLoader::profile = profile.get();
        SongLoader::services.loadLevel = [this](const LevelInfo& s) {
            played.push_back(s.localId);
        };
    }
    void TearDown() override {
        // SongLoader holds a raw pointer to `profile` and a callback capturing `this`, so both are
        // let go while the fixture still exists.
        SongLoader::Reset();
        calendar::SetSource({});
    }

    std::vector<LevelInfo> Songs(int n) {
        std::vector<LevelInfo> songs;
        for (int i = 0; i < n; ++i) {
            LevelInfo s;
            s.name = "Song " + std::to_string(i);
            s.localId = "id-" + std::to_string(i);
            songs.push_back(s);
        }
        return songs;
    }
    Vec2 Centre(Button* b) { return RectTransform::Of(b->gameObject()).screenRect().center(); }

    // No diamonds: a locked song only asks (and nobody answers here).
    std::unique_ptr<UserSettings> profile;
    std::vector<std::string> played;
};

TEST_F(Picker, UnlockedSongsPlayAndLockedOnesDoNot) {
    profile->unlockedSongs = {"id-0", "id-2"};
    SongPicker picker = BuildSongPicker(Root(), Songs(3));
    engine.Step();
    ASSERT_EQ(picker.buttons.size(), 3u);
    EXPECT_FALSE(picker.songs[1]->IsUnlocked());
    Tap(Centre(picker.buttons[1]));
    Tap(Centre(picker.buttons[2]));
    // Comparing the whole list also proves that the tap on locked id-1 loaded nothing.
    EXPECT_EQ(played, std::vector<std::string>{"id-2"});
}

TEST_F(Picker, ALongCatalogueScrollsToItsLastSong) {
    profile->unlockedSongs = {"id-39"};
    SongPicker picker = BuildSongPicker(Root(), Songs(40));
    engine.Step();
    Button* last = picker.buttons.back();
    EXPECT_LT(Centre(last).y, 0.f);  // below the screen
    // Position 0 is the bottom end of the scroll range, and the step afterwards lets the new
    // position take effect before it is measured.
    picker.scroll->SetVerticalNormalizedPosition(0);
    engine.Step();
    Vec2 c = Centre(last);
    ASSERT_GT(c.y, 0.f);
    Tap(c);
    EXPECT_EQ(played, std::vector<std::string>{"id-39"});
}

}  // namespace
}  // namespace zv
