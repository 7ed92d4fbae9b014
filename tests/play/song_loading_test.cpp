/*
 * Runs LevelController::LoadMidiFile on level records and checks what it leaves behind: the song's
 * notes, the start region, the title labels, the instrument icons and the presets forced on the
 * sink. Failed loads must report once and leave nothing that tiles could be built from. Each test
 * configures the controller first and then loads, since the load reads the HUD, request and player
 * set on it. The instruments chosen per level index sit in a static map, which is how one
 * controller's choice reaches the next.
 */
#include <gtest/gtest.h>

#include "level_fixture.h"
#include "platform/engine/log.h"
#include "platform/midi/writer.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

namespace zv {
namespace {

using testing::Note;
using testing::SongBytes;

class SongLoading : public testing::LevelFixture {};

// Three notes, no program change: enough to count events, and with no instrument for an icon.
std::vector<uint8_t> SimpleSong() {
    return SongBytes({{{0, 60}, {480, 64}, {960, 67}}});
}

// The start region is stored under -1, apart from the note indices, and leads to the first note.
// That note is at tick 0, so 0 - 10 is raised to 1 and the region keeps a positive end.
TEST_F(SongLoading, ACatalogueSongBecomesNotesAndAStartRegion) {
    LevelController& c = NewController(Catalogue(SimpleSong()));
    GameObject& intro = engine.CreateObject("Intro");
    // Hidden beforehand, so finding it active later proves that the load showed it.
    intro.SetActive(false);
    c.hud.introCanvas = &intro;
    c.LoadMidiFile();
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_EQ(c.song.simplifiedNoteEvents.size(), 3u);
    EXPECT_TRUE(intro.activeSelf());
    ASSERT_TRUE(c.layout.noteRegionMap.count(-1));
    const NoteRegion& start = c.layout.noteRegionMap.at(-1);
    EXPECT_EQ(start.endTicks, 1);  // max(first tick - 10, 1)
    EXPECT_EQ(start.nextIndex, c.song.simplifiedNoteEvents[0].Index);
    EXPECT_EQ(c.layout.activeRegion.index, -1);
    ASSERT_TRUE(c.layout.startSection);
    // With these numbers the plane lies at -1.5 - 2 = -3.5 and is 4 + 0.03 = 4.03 long.
    EXPECT_FLOAT_EQ(c.layout.startSection->planePosition.z, 0.015f * -100 - 2);
    EXPECT_FLOAT_EQ(c.layout.startSection->planeLength, 2 * 2 + 2 * 0.015f * 1);
}

// A user level carries its song as text in the record and not as file bytes, yet must yield the
// same three notes.
TEST_F(SongLoading, AUserLevelLoadsFromItsBase64Text) {
    LevelController& c = NewController(UserLevel(SimpleSong()));
    c.LoadMidiFile();
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_EQ(c.song.filteredNoteEvents.size(), 3u);
}

// Each bad record must produce exactly one message and leave the song and layout empty. Building
// tiles afterwards has to return false without creating planes, so a caller can go on after a
// failed load.
TEST_F(SongLoading, BadRecordsTellThePlayerAndBuildNothing) {
    struct Case {
        LevelInfo level;
        const char* message;
    };
    // The song itself is good here, so only the type value can cause the refusal.
    LevelInfo otherType = Catalogue(SimpleSong());
    otherType.levelInfoType = LevelInfoType(5);
    // Starts with the right header tag but ends inside the header, so checking the tag alone would
    // not catch it.
    LevelInfo junkBytes = Catalogue({'M', 'T', 'h', 'd', 1, 2, 3});
    LevelInfo noBytes = Catalogue({});
    LevelInfo badBase64 = UserLevel(SimpleSong());
    badBase64.dataString = "not base64!";
    const Case cases[] = {
        {otherType, LevelController::kInvalidTypeMessage},
        {junkBytes, LevelController::kUnreadableMessage},
        {noBytes, LevelController::kUnreadableMessage},
        {badBase64, LevelController::kUnreadableMessage},
    };
    for (const Case& k : cases) {
        // The dialog is shared by all cases, and an earlier message would break the exact
        // comparison.
        dialog.messages.clear();
        LevelController& c = NewController(k.level);
        c.LoadMidiFile();
        EXPECT_EQ(dialog.messages, std::vector<std::string>{k.message});
        EXPECT_TRUE(c.song.listEvents().empty());
        EXPECT_TRUE(c.layout.noteRegionMap.empty());
        EXPECT_FALSE(c.GenerateTilesNew());
        EXPECT_TRUE(c.layout.planes.empty());
    }
}

// A missing player is a setup problem and not a bad song, so the player of the game sees no
// dialog. The capture is created before the load, or it would miss the line.
TEST_F(SongLoading, WithoutAPlayerOnlyALogLineIsWritten) {
    log::Capture logged;
    LevelController& c = NewController(Catalogue(SimpleSong()));
    c.midiFilePlayer = nullptr;
    c.LoadMidiFile();
    EXPECT_TRUE(logged.Contains("no MIDI player"));
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_FALSE(c.song.loaded());
}

// A label with nothing to show has its object switched off instead of being left blank. The user
// level has an empty name but a code and a creator; the catalogue level is the reverse, so both
// states of the name and code labels are covered.
TEST_F(SongLoading, TitleLabelsShowNameCodeAndCreator) {
    auto label = [&](const char* name) { return &engine.CreateObject(name).AddComponent<Text>(); };
    LevelInfo user = UserLevel(SimpleSong());
    user.name = "";
    user.creator = "Ada";
    user.artist = "Trad.";
    LevelController& c = NewController(user);
    c.hud.songName = label("name");
    c.hud.songCode = label("code");
    c.hud.artistName = label("artist");
    c.LoadMidiFile();
    EXPECT_FALSE(c.hud.songName->gameObject().activeSelf());
    EXPECT_TRUE(c.hud.songCode->gameObject().activeSelf());
    EXPECT_EQ(c.hud.songCode->text, "(ABC12)");
    // Artist and creator share one label, joined by a line break, with markup around the creator.
    EXPECT_EQ(c.hud.artistName->text, "Trad.\n<b>Created by Ada </b>");

    LevelInfo catalogue = Catalogue(SimpleSong());
    LevelController& d = NewController(catalogue);
    d.hud.songName = label("name2");
    d.hud.songCode = label("code2");
    d.hud.artistName = label("artist2");
    d.LoadMidiFile();
    EXPECT_EQ(d.hud.songName->text, "Song");
    EXPECT_TRUE(d.hud.songName->gameObject().activeSelf());
    EXPECT_FALSE(d.hud.songCode->gameObject().activeSelf());
    EXPECT_FALSE(d.hud.artistName->gameObject().activeSelf());
}

// Channels 0..5 each with a program change (program 8 * channel + 1) and a note.
std::vector<uint8_t> SixChannelSong() {
    // Programs eight apart fall into different groups of eight, so each channel gets its own
    // family sprite: channel 2 has program 17, and 17 / 8 gives family 2.
    midi::SongWriter w;
    auto& t = w.AddTrack().Tempo(0, 120);
    for (int ch = 0; ch < 6; ++ch)
        t.Program(0, ch, 8 * ch + 1).Note(480 * ch, ch, 60 + ch, 100, 240);
    return w.Bytes();
}

// The row has room for five icons, and a sixth channel turns into a single "more" image. Only
// channels with an icon get their program forced on the sink.
TEST_F(SongLoading, SixInteractiveChannelsGiveFiveIconsAndTheMoreIcon) {
    LevelInfo level = Catalogue(SixChannelSong());
    level.interactiveChannels = {0, 1, 2, 3, 4, 5};
    LevelController& c = NewController(level);
    c.LoadMidiFile();
    const Transform& row = c.hud.instrumentIconContainer->transform();
    ASSERT_EQ(row.childCount(), 6u);
    EXPECT_TRUE(c.hud.instrumentIconContainer->activeSelf());
    for (int ch = 0; ch < 5; ++ch) {
        ASSERT_TRUE(c.channelInstrumentIcon.count(ch));
        EXPECT_EQ(c.channelInstrumentIcon[ch]->GetComponent<Image>()->sprite,
                  "family" + std::to_string(ch));
        EXPECT_EQ(sink.ForcedPreset(ch), 8 * ch + 1);
    }
    const Image* more = row.GetChild(5)->gameObject().GetComponent<Image>();
    EXPECT_EQ(more->sprite, "more");
    EXPECT_FLOAT_EQ(more->color.a, 0.5f);
    // The sixth channel has no icon and keeps the song's instrument, unforced.
    EXPECT_FALSE(c.channelInstrumentIcon.count(5));
    // Here -1 means that no preset was forced for the channel.
    EXPECT_EQ(sink.ForcedPreset(5), -1);
}

// The row is hidden as a whole, so no empty container stays on the HUD.
TEST_F(SongLoading, NoInteractiveProgramHidesTheIconRow) {
    LevelInfo level = Catalogue(SimpleSong());  // no program change at all
    LevelController& c = NewController(level);
    c.LoadMidiFile();
    EXPECT_FALSE(c.hud.instrumentIconContainer->activeSelf());
    EXPECT_EQ(c.hud.instrumentIconContainer->transform().childCount(), 0u);
}

// The first load stores the song's own programs under the level index, 8 * 1 + 1 = 9 and 8 * 2 + 1
// = 17. A later controller with the same index takes its programs from that entry, so the index
// must match for a choice to return.
TEST_F(SongLoading, ASecondBuildOfACatalogueLevelRestoresTheChosenInstruments) {
    LevelInfo level = Catalogue(SixChannelSong());
    level.interactiveChannels = {1, 2};
    {
        LevelController& c = NewController(level);
        c.request.levelIndex = 4;
        c.LoadMidiFile();
        ASSERT_EQ(LevelController::updatedChannels.at(4), (ChannelPrograms{{1, 9}, {2, 17}}));
    }
    // What the instrument change stores when the player picks program 40 for channel 2.
    LevelController::updatedChannels[4][2] = 40;

    LevelController& again = NewController(level);
    again.request.levelIndex = 4;
    again.LoadMidiFile();
    // channelPatchMap gives the position of a channel's program change in fileEvents, so this
    // checks that the event itself was rewritten, in addition to the preset forced on the sink.
    const auto& events = again.song.song().fileEvents;
    EXPECT_EQ(events[size_t(again.song.channelPatchMap.at(2))].patch, 40);
    EXPECT_EQ(events[size_t(again.song.channelPatchMap.at(1))].patch, 9);
    EXPECT_EQ(sink.ForcedPreset(2), 40);

    // A preview from the editor always starts from the song's own instruments.
    LevelController& preview = NewController(level);
    // Uses index 4 again on purpose: a stored choice exists, and preview mode must neither apply
    // it nor overwrite it.
    preview.request = {level, 4, LevelControllerMode::Preview};
    preview.LoadMidiFile();
    EXPECT_EQ(preview.song.song().fileEvents[size_t(preview.song.channelPatchMap.at(2))].patch, 17);
    EXPECT_EQ(LevelController::updatedChannels.at(4).at(2), 40);
}

// Channel 3 plays program 8 * 3 + 1 = 25, and that number must reach both the controller's active
// preset and the selection hook.
TEST_F(SongLoading, TappingAnIconSelectsItsChannelAndPausesTheSong) {
    LevelInfo level = Catalogue(SixChannelSong());
    level.interactiveChannels = {3};
    LevelController& c = NewController(level);
    int opened = -1;
    c.showInstrumentSelection = [&](int program) { opened = program; };
    c.LoadMidiFile();
    // The song has to be running, so that the pause seen at the end comes from the tap.
    songPlayer.Play();
    c.channelInstrumentIcon.at(3)->GetComponent<Button>()->Press();
    EXPECT_EQ(c.selectedChannel, 3);
    EXPECT_EQ(c.activePresetIndex, 25);
    EXPECT_EQ(opened, 25);
    EXPECT_TRUE(songPlayer.IsPaused());
}

}  // namespace
}  // namespace zv
