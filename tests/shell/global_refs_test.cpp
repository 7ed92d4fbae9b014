// The shared services: the message, confirmation and loading dialogs as real widgets with
// their animation, the interface sounds and their volumes, the tutorial table and the
// scenes' sound switch.
#include "shell/global_refs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "shell/audio_controller.h"
#include "shell/dialogs.h"
#include "shell_fixture.h"

namespace zv {
namespace {

using SharedServices = Shell;

TEST_F(SharedServices, AMessagePopsInAndOkClosesIt) {
    Start();
    ShowMessage("Something went wrong.");  // the game's one way to tell the player
    auto* dialog = Find<MessageController>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->infoText->text, "Something went wrong.");
    // Read before any frame has run: the dialog must start invisible by itself, or it would flash
    // at full size before its tween begins.
    EXPECT_FLOAT_EQ(dialog->background->color.a, 0.f);
    EXPECT_FLOAT_EQ(dialog->container->transform().localScale.x, 0.f);

    // Only a lower bound is checked here because the scale may be past 1 at this point; the exact
    // end values are checked after 35 frames in all.
    engine->RunFrames(15);  // a quarter second: the box overshoots on its way in
    EXPECT_GT(dialog->container->transform().localScale.x, 0.5f);
    engine->RunFrames(20);
    EXPECT_NEAR(dialog->background->color.a, 0.8f, 1e-4);
    EXPECT_FLOAT_EQ(dialog->container->transform().localScale.x, 1.f);

    int results = 0;
    // OK adds 1 and a refusal adds 100, so a total of 1 can only mean a single OK. Two OKs would
    // give 2, and an OK with a refusal 101.
    dialog->onResult = [&](bool ok) { results += ok ? 1 : 100; };
    // Tells when the dialog is destroyed without touching the raw pointer, which dangles from then
    // on.
    std::weak_ptr<int> alive = dialog->lifetime();
    dialog->okBtn->Press();
    // The dialog does not count as hiding yet, so ignoring this tap cannot depend on hiding()
    // alone.
    dialog->okBtn->Press();  // a second tap in the same frame
    EXPECT_EQ(results, 1);
    EXPECT_FALSE(dialog->hiding());  // hides at the end of the frame
    engine->Step();
    EXPECT_TRUE(dialog->hiding());
    engine->RunFrames(40);
    EXPECT_TRUE(alive.expired());
}

TEST_F(SharedServices, AConfirmationAnswersOnceWithTheButtonTapped) {
    Start();
    for (bool yes : {true, false}) {
        // The callback holds this by reference, so the dialog has to be gone before the loop body
        // ends; the expiry check below makes sure of it.
        std::vector<bool> answers;
        ConfirmController* dialog =
            refs->ShowConfirm("Spend 100 diamonds?", [&](bool a) { answers.push_back(a); });
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->infoText->text, "Spend 100 diamonds?");
        engine->RunFrames(31);
        std::weak_ptr<int> alive = dialog->lifetime();
        (yes ? dialog->yesBtn : dialog->cancelBtn)->Press();
        (yes ? dialog->cancelBtn : dialog->yesBtn)->Press();
        // Both buttons are pressed in the same frame and the first one decides. The count is
        // checked again after the dialog is gone, as closing must not answer a second time.
        EXPECT_EQ(answers, std::vector<bool>{yes});
        engine->RunFrames(40);
        EXPECT_TRUE(alive.expired());
        EXPECT_EQ(answers.size(), 1u);
    }
}

TEST_F(SharedServices, HidingALoadingIndicatorThatIsNotThereDoesNothing) {
    Start();
    // With nothing open, hiding must neither fail nor create an indicator.
    refs->HideLoading();
    engine->Step();
    EXPECT_EQ(Find<LoadingController>(), nullptr);

    LoadingController* first = refs->ShowLoading();
    LoadingController* second = refs->ShowLoading();
    ASSERT_TRUE(first && second);
    std::weak_ptr<int> firstAlive = first->lifetime(), secondAlive = second->lifetime();
    // Three hides for two shows: both indicators must go and the extra call must change nothing.
    refs->HideLoading();
    refs->HideLoading();
    refs->HideLoading();
    engine->RunFrames(40);
    EXPECT_TRUE(firstAlive.expired());
    EXPECT_TRUE(secondAlive.expired());
}

TEST_F(SharedServices, InterfaceSoundsPlayAtTheirVolumesAndTheClaimsAreSilent) {
    Start();
    // A null clip marks a name that must stay silent; its scale is then unused.
    struct Case {
        AudioNames name;
        const SoundClip* clip;
        float scale;
    } cases[] = {
        {AudioNames::SongSelect, &refs->songSelect, 0.4f},
        {AudioNames::NotEnoughDiamonds, &refs->notEnoughDiamonds, 1.f},
        {AudioNames::SpendDiamonds, &refs->spendDiamonds, 1.5f},
        {AudioNames::EarnedStarUi, &refs->earnedStarUi, 1.f},
        {AudioNames::PickStar, &refs->pickStar, 0.3f},
        {AudioNames::MultiplyDiamond, &refs->multiplyDiamonds, 1.f},
        {AudioNames::PickDiamond, nullptr, 0},
        {AudioNames::ClaimGoal, nullptr, 0},
        {AudioNames::ClaimTheme, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.name));
        // Emptied for each name, so notes from the previous case are not counted again.
        sink.commands.clear();
        refs->PlayAudio(c.name);
        engine->RunFrames(60);  // long enough for every phrase to sound and end
        // A volume scales each note's velocity by its square root, capped at 127. A velocity of
        // 100 becomes 63 at 0.4 and 122 at 1.5, while 110 at 1.5 would be 135 and is held at 127.
        std::vector<int> expected;
        if (c.clip)
            for (const SoundNote& n : c.clip->notes)
                expected.push_back(
                    std::min(127, int(std::lround(n.velocity * std::sqrt(c.scale)))));
        EXPECT_EQ(sink.NoteOnVelocities(), expected);
        // Each note that started must also be released, or it would hang on the synthesizer.
        int offs = 0;
        for (const auto& cmd : sink.commands)
            offs += cmd.kind == midi::SynthCommand::Kind::NoteOff;
        EXPECT_EQ(offs, int(expected.size()));
    }
    EXPECT_FALSE(refs->pickDiamond.empty());  // the clip exists; the name plays nothing
}

TEST_F(SharedServices, TheSceneSoundSwitchFollowsTheProfile) {
    UserSettings::Instance().soundsEnabled = false;
    // Saved before Start, so the very first scene already comes up muted.
    UserSettings::Instance().Save();
    Start();
    EXPECT_EQ(masterVolumes.back(), 0.f);
    ASSERT_NE(AudioController::instance(), nullptr);

    // Changed in memory only; the new value is looked for after the next scene load.
    UserSettings::Instance().soundsEnabled = true;
    scenes->LoadHome();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(masterVolumes.back(), 1.f);
    EXPECT_FLOAT_EQ(ShellAudio::MasterVolume(), 1.f);

    sink.commands.clear();
    AudioController::PlaySelect();
    AudioController::PlayFinish();
    engine->RunFrames(60);
    // Both clips are started in the same frame and every note of each must sound, so neither may
    // cut the other off.
    EXPECT_EQ(sink.NoteOnVelocities().size(),
              AudioController::instance()->audioSelect.notes.size() +
                  AudioController::instance()->audioFinish.notes.size());
}

TEST_F(SharedServices, TutorialsComeFromTheTableAndOnlineListsCanBeForgotten) {
    Start();
    std::vector<std::string> shown;
    refs->showTutorialPanel = [&](const TutorialItem& t) { shown.push_back(t.name); };
    // Two rows share a type: the first one wins and is shown once. A type with no row returns
    // false and leaves the panel callback uncalled.
    refs->tutorials = {{TutorialType::PianoTiles, "Tiles", "Tap the tiles", ""},
                       {TutorialType::PianoTiles, "Tiles again", "", ""},
                       {TutorialType::ZigZagMode, "Zig", "", ""}};
    EXPECT_TRUE(refs->ShowTutorial(TutorialType::PianoTiles));
    EXPECT_FALSE(refs->ShowTutorial(TutorialType::VrMode));
    EXPECT_EQ(shown, std::vector<std::string>{"Tiles"});

    refs->userListCache[UserListType::New] = {LevelInfo{}};
    refs->userListCache[UserListType::Trending] = {LevelInfo{}};
    refs->ClearUserLevels(UserListType::New);
    // The entry itself is erased, not just emptied, and the other list stays as it was.
    EXPECT_EQ(refs->userListCache.count(UserListType::New), 0u);
    EXPECT_EQ(refs->userListCache.count(UserListType::Trending), 1u);

    EXPECT_EQ(refs->levelModes.size(), 9u);
    // A second copy met in a later scene leaves the first in place.
    GameObject& copy = engine->CreateObject("GlobalRefs");
    // The copy knows it is a duplicate as soon as it is added; after a frame the first must still
    // be both the instance and the message dialog.
    EXPECT_TRUE(copy.AddComponent<GlobalRefs>().duplicate());
    engine->Step();
    EXPECT_EQ(GlobalRefs::instance(), refs);
    EXPECT_EQ(GetMessageDialog(), refs);
}

}  // namespace
}  // namespace zv
