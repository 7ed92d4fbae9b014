// The desktop sound system's SoundFonts: the General MIDI set first and the cat SoundFont
// second, so that the profile's cat mode switches the music to the cats and back.
#include "app/desktop_sound.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/core/profile_fixture.h"

namespace zv {
namespace {

class DesktopSound : public FreshInstall {};

TEST_F(DesktopSound, CatModeSwitchesTheMusicToTheCatsAndBack) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // no sound card needed
    std::unique_ptr<audio::SoundSystem> sound = app::OpenDesktopSound();
    if (!sound)
        GTEST_SKIP() << "no General MIDI SoundFont installed";
    const auto fonts = sound->SoundFonts();
    ASSERT_GE(fonts.size(), 2u);
    EXPECT_EQ(fonts[1].filename(), "cats.sf2");
    EXPECT_EQ(sound->SelectedSoundFont(), 0);

    UserSettings::SetDevices(app::MakeDesktopDevices(*sound));
    UserSettings& p = UserSettings::Instance();
    p.SetCatMode(true);
    EXPECT_EQ(sound->SelectedSoundFont(), 1);
    p.SetCatMode(false);
    EXPECT_EQ(sound->SelectedSoundFont(), 0);
    UserSettings::SetDevices(nullptr);
}

}  // namespace
}  // namespace zv
