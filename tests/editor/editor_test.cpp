// The editor headless: the level rules of imports and new levels, the editing operations on
// a real song through the controller, undo, and saving back into the local levels.
#include <gtest/gtest.h>

#include <fstream>

#include "core/base64.h"
#include "core/local_level_group.h"
#include "editor/editor_song.h"
#include "editor/level_editor_controller.h"
#include "editor/local_levels.h"
#include "editor/note_objects.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/midi/reader.h"
#include "platform/midi/writer.h"
#include "platform/tween/tween.h"
#include "tests/editor/editor_fixture.h"
#include "tests/track/song_fixture.h"

namespace zv::editor {
namespace {

using testing::Note;
using testing::SongBytes;

TEST(LocalLevelRules, CleansImportedFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"/music/Moon_Light-Sonata (Piano Cover).mid", "Moon Light Sonata"},
        {"intro_theme (1) (final).midi", "intro theme"},
        {"SONG.COM.mid", "SONG.COM"},
        {"best tune freemidi.org.mid", "best tune"},
        {"(only brackets).mid", ""},
        {"  spaced   out  .mid", "spaced out"},
    };
    for (const auto& [file, name] : cases)
        EXPECT_EQ(CleanFileName(file), name) << file;
}

TEST(LocalLevelRules, AsksAboutSongsLongerThan100Seconds) {
    // 120 BPM, 480 ticks: one second is 960 ticks.
    auto lasting = [](double seconds) {
        // A single note from tick 0 makes the song exactly as long as that note: 100.5 seconds is
        // 96480 ticks.
        return CheckImportBytes(SongBytes({{Note{0, 60, int64_t(seconds * 960)}}}));
    };
    EXPECT_TRUE(lasting(100.5).IsLong());
    EXPECT_FALSE(lasting(99).IsLong());
    // The limit itself is still allowed; only a song past 100 seconds raises the question.
    EXPECT_FALSE(lasting(100).IsLong());
    EXPECT_FALSE(CheckImportBytes({1, 2, 3}).ok());
    EXPECT_EQ(CheckImportBytes({1, 2, 3}).error, "This file is not valid. Try another one.");
    EXPECT_EQ(LongSongQuestion(),
              "THIS SONG IS LONG. LIMIT TO 100 SECONDS SO PLAYERS CAN FINISH IT?");
}

TEST(LocalLevelRules, PlayableTracksLeaveOutDrumsAndSilentTracks) {
    auto tracks = [](const std::vector<std::vector<Note>>& t) {
        return PlayableTracks(*midi::ReadSong(SongBytes(t)).song);
    };
    EXPECT_EQ(tracks({{Note{0, 36, 240, 100, 9}}}), std::vector<int>{});
    // Track 0 is empty and track 2 plays on channel 9, the drum channel counted from zero. The
    // result keeps the tracks' positions in the file, so the two left are 1 and 3, not renumbered.
    EXPECT_EQ(tracks({{}, {Note{0, 60}}, {Note{0, 36, 240, 100, 9}}, {Note{0, 64, 240, 100, 3}}}),
              (std::vector<int>{1, 3}));
}

TEST_F(EditorTest, NewLevelRecordFollowsTheRulesAndIdsStayUniqueInOneSecond) {
    UserSettings::Instance().creator = "ana";
    UserSettings::Instance().timeStamp = 1234;
    // Both records are kept as copies, because the group is reset below and they are still
    // compared after that.
    const LevelInfo a = AddLocalLevel(
        NewLevelRecord(SongBytes({{Note{0, 60}}}), calendar::Now(), LocalLevelGroup::Instance()));
    const LevelInfo b = AddLocalLevel(
        NewLevelRecord(SongBytes({{Note{0, 60}}}), calendar::Now(), LocalLevelGroup::Instance()));
    EXPECT_EQ(a.name, "My Song 03_07_2024_18_05");
    EXPECT_EQ(a.filename, "File_03_07_2024_18_05");
    EXPECT_EQ(a.createdAt, "2024-03-07T18:05:09");
    EXPECT_EQ(a.id, LevelCode(kNow));
    EXPECT_EQ(a.creator, "ana");
    EXPECT_EQ(a.creatorId, "1234");
    EXPECT_EQ(a.hardness, LevelDifficulty::Insane);
    EXPECT_EQ(a.levelInfoType, LevelInfoType::UserDefined);
    EXPECT_FALSE(a.published);
    // The second of the same second moves on to the next free id.
    EXPECT_EQ(b.id, LevelCode(kNow + 1));
    // Kept across a restart of the game.
    LocalLevelGroup::Reset();
    // After the reset the list has to come from the data folder, so two entries show that both
    // levels were stored when added.
    ASSERT_EQ(LocalLevelGroup::Instance().levelInfos.size(), 2u);
    EXPECT_EQ(LocalLevelGroup::Instance().levelInfos[1].id, b.id);
}

TEST_F(EditorTest, OpeningCompletesProgramTempoAndEndMarkerOnce) {
    Open(SongBytes({{Note{0, 60, 240}}}, 120));
    // The fixture's song keeps its own tempo; one without gets 140 BPM.
    EXPECT_NEAR(editor->Tempo(), 120, 0.01);
    midi::SongWriter w(480);
    // One note on channel 2, with no tempo and no program, so opening has to supply both.
    w.AddTrack().Note(0, 2, 64, 100, 480);
    const LevelInfo& bare = Open(w.Bytes());
    EXPECT_NEAR(editor->Tempo(), 140, 0.01);
    // The note ends at tick 480, but the end marker is never put before tick 1500.
    EXPECT_EQ(editor->EndTick(), 1500);
    EXPECT_EQ(editor->ActiveChannel(), 2);
    const TrackEvent* p = editor->mfw.Find(editor->GetTrackPatchChangeEvent(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->program, 0);
    EXPECT_EQ(p->tick, 0);
    // Copied, since Stored() returns a reference to the record itself and opening the level again
    // could rewrite it. The comparison would then be of a string with itself.
    const std::string saved = Stored().dataString;
    // Loading what was saved changes nothing more.
    editor->SetActiveLevelInfo(*FindLocalLevel(bare.id));
    EXPECT_EQ(Stored().dataString, saved);
}

TEST_F(EditorTest, EmptySongPutsTheFinishFlagAtItsMinimum) {
    midi::SongWriter w(480);
    w.AddTrack().Program(0, 0, 0);
    Open(w.Bytes());
    EXPECT_EQ(editor->EndTick(), 1500);
    // Tick 1500 is 15 units, so the flag stands 5.12 units past the end of the song.
    EXPECT_NEAR(editor->finishFlag->transform().position().x, 20.12f, 1e-4);
}

TEST_F(EditorTest, SnapCyclesThroughHalvesThenNoSnapThen64) {
    Open(SongBytes({{Note{0, 60}}}));
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
        editor->ToggleSnap();
        seen.push_back(editor->SnapX());
    }
    // The first step gives 8, so snapping starts at 16, and 0 stands for no snap. Eight steps go
    // once round the cycle and end on 16 again, which the width check below depends on.
    EXPECT_EQ(seen, (std::vector<int>{8, 4, 2, 1, 0, 64, 32, 16}));
    // 1/16 of a whole note at 480 ticks per quarter is 120 ticks, 1.2 units.
    EXPECT_NEAR(editor->SnapWidth(), 1.2f, 1e-5);
}

TEST_F(EditorTest, NewTrackTakesTheLowestFreeChannelSkippingDrums) {
    std::vector<std::vector<Note>> tracks;
    for (int c = 0; c < 16; ++c)
        if (c != 9 && c != 15)
            tracks.push_back({Note{0, 60, 240, 100, c}});
    Open(SongBytes(tracks));
    editor->AddTrack();
    EXPECT_EQ(editor->ActiveChannel(), 15);
    EXPECT_EQ(editor->ActiveTrack(), 14);
    editor->AddTrack();  // all used: channel 15 again
    EXPECT_EQ(editor->ActiveChannel(), 15);
    EXPECT_EQ(editor->ActiveLevelInfo()->activeTracks.back(), 15);
}

TEST_F(EditorTest, AddedNotesTakeTheirPitchFromTheCameraHeight) {
    Open(SongBytes({{Note{0, 60}}}));
    // A height halfway between two keys goes to the even one: 60.5 gives 60 and 61.5 gives 62.
    // Heights off the keyboard are held to 0 and 127.
    const std::pair<float, int> cases[] = {{60.5f, 60}, {61.5f, 62}, {130, 127}, {-4, 0}};
    for (const auto& [y, key] : cases) {
        camera->SetPosition(Vec3(3, y, 10));
        editor->OnTapAdd();
        ASSERT_NE(editor->ActiveNoteContainer(), nullptr);
        const TrackEvent* on = editor->mfw.Find(editor->ActiveNoteContainer()->noteOnEvent);
        EXPECT_EQ(on->key, key) << y;
        // Camera x 3 is tick 300. That is no multiple of the 120-tick default snap, so a note
        // added at the camera is not snapped.
        EXPECT_EQ(on->tick, 300);
        EXPECT_EQ(editor->mfw.Length(*on), 200);
    }
}

TEST_F(EditorTest, OnlyTheFirst2500EventsGetNoteObjectsButAllAreSaved) {
    Open(SongBytes({testing::NoteRun(1500, 0, 120, {60, 62, 64}, 100)}));
    // 1500 notes are 3000 note events, plus the tempo, program and end marker.
    int shown = 0;
    // The limit counts events, not notes. Each note ends before the next begins, so note-ons and
    // note-offs alternate and only about 1250 of the first 2500 events start a note.
    for (size_t i = 0; i < 2500; ++i)
        shown += editor->mfw.events[i].IsNoteOn();
    EXPECT_EQ(int(editor->Notes().size()), shown);
    EXPECT_LT(shown, 1500);
    EXPECT_EQ(SavedNotes(Stored()).size(), 1500u);
}

TEST_F(EditorTest, TempoChangeAtTick960TimesTick961ByTheSecondTempo) {
    midi::SongWriter w(480);
    // The first two quarters last 500 ms each and later ones 1000 ms, so tick 960 falls at 1000 ms
    // and tick 961 at about 1002.08 ms.
    w.AddTrack().Tempo(0, 120).Tempo(960, 60).Note(0, 0, 60, 100, 240);
    Open(w.Bytes());
    EXPECT_NEAR(editor->GetExactTimeAt(960), 1000, 1e-9);
    EXPECT_NEAR(editor->GetExactTimeAt(0), 0, 1e-9);
    // The first entry times 960 (so 1000 ms); 961 is one tick at 60 BPM past it.
    EXPECT_NEAR(editor->GetExactTimeAt(961), 1000 + 1000.0 / 480, 1e-9);
    EXPECT_NEAR(editor->GetExactTimeAt(480), 500, 1e-9);
}

TEST_F(EditorTest, ACutImportIsSavedCut) {
    // Notes every second for 120 s.
    LevelEditorController::LimitToMaxDuration = true;
    Open(SongBytes({testing::NoteRun(120, 0, 960, {60, 64}, 240)}), "long.mid");
    // Opening uses up the flag, so the next level opened is not cut as well.
    EXPECT_FALSE(LevelEditorController::LimitToMaxDuration);
    const auto notes = SavedNotes(Stored());
    // Notes start at 0, 1, 2 and so on up to 119 seconds. Those at 0 to 99 stay, and the one at
    // exactly 100 seconds goes.
    EXPECT_EQ(notes.size(), 100u);
    auto r = midi::ReadSong(*DecodeBase64(Stored().dataString));
    for (const midi::NoteEvent& e : r.song->events) {
        if (e.Command == midi::kNoteOn) {
            EXPECT_LT(e.RealTime, 100000);
        }
    }
}

TEST_F(EditorTest, DeletingSelectsThePreviousNoteOrNothingAfterTheFirst) {
    Open(SongBytes({{Note{0, 60}, Note{480, 62}}, {Note{240, 70, 100, 100, 1}}}));
    // The last track is active: its note's predecessor (tick 0) is on track 0, disabled.
    ASSERT_EQ(editor->ActiveTrack(), 1);
    NoteContainerContoller* second = nullptr;
    // Looks the note up by its tick, so the test does not depend on the order of Notes().
    for (NoteContainerContoller* n : editor->Notes())
        if (editor->mfw.Find(n->noteOnEvent)->tick == 240)
            second = n;
    ASSERT_NE(second, nullptr);
    editor->SetActiveNoteContainer(second);
    editor->OnTapRemoveNote();
    ASSERT_NE(editor->ActiveNoteContainer(), nullptr);
    // The previous note is the one before it in time across all tracks, so the selection may land
    // on a note of a track that is not active.
    EXPECT_EQ(editor->mfw.Find(editor->ActiveNoteContainer()->noteOnEvent)->tick, 0);
    EXPECT_TRUE(editor->ActiveNoteContainer()->Disabled());
    // The first note of the song has none before it.
    editor->OnTapRemoveNote();
    EXPECT_EQ(editor->ActiveNoteContainer(), nullptr);
    EXPECT_EQ(editor->Notes().size(), 1u);
    editor->Save();
    EXPECT_EQ(SavedNotes(Stored()).size(), 1u);
}

TEST_F(EditorTest, EditsUndoBackToTheOpenedLevelAndRedo) {
    Open(SongBytes({{Note{0, 60}}}));
    // A full copy of the song, since the edits below change mfw in place.
    const EditorSong opened = editor->mfw;
    camera->SetPosition(Vec3(5, 64, 10));
    editor->OnTapAdd();
    editor->OnTapDuplicate();
    editor->ToggleSnap();  // not an edit of the song
    // Program 40, counted from zero, is the violin in General MIDI.
    editor->UpdateChannelPreset(40);
    EXPECT_EQ(editor->InstrumentName(), "Violin");
    editor->OnTapRemoveNote();
    const EditorSong edited = editor->mfw;
    int undos = 0;
    while (editor->CanUndo()) {
        editor->Undo();
        ++undos;
    }
    // Adding, duplicating, changing the instrument and removing make one undo step each; the snap
    // change makes none.
    EXPECT_EQ(undos, 4);
    EXPECT_EQ(editor->mfw.events, opened.events);
    EXPECT_EQ(editor->Notes().size(), 1u);
    while (editor->CanRedo())
        editor->Redo();
    EXPECT_EQ(editor->mfw.events, edited.events);
    // One opened note, one added, one duplicated and one removed leave two.
    EXPECT_EQ(editor->Notes().size(), 2u);
    EXPECT_EQ(editor->ActiveProgram(), 40);
}

TEST_F(EditorTest, MinimisingTheGameSavesTheOpenLevel) {
    Open(SongBytes({{Note{0, 60}}}));
    camera->SetPosition(Vec3(5, 64, 10));
    editor->OnTapAdd();
    // The editor holds two notes by now but the stored level still has one: adding a note does not
    // save by itself.
    ASSERT_EQ(SavedNotes(Stored()).size(), 1u);
    // The pause is only queued here; the step that follows delivers it, and the save happens then.
    engine->input().InjectApplicationPause(true);
    engine->Step();
    EXPECT_EQ(SavedNotes(Stored()).size(), 2u);
    EXPECT_FALSE(editor->dirty());
}

TEST_F(EditorTest, DraggingAndResizingWriteTheNote) {
    Open(SongBytes({{Note{0, 60, 200}}}));
    NoteContainerContoller& n = *editor->Notes().front();
    EXPECT_NEAR(n.width(), 2, 1e-5);
    // The note's origin is its left edge: the resize handle sits at the right end, x 2, and the
    // plane is centred at x 1.
    EXPECT_NEAR(n.noteResizeHandleController->transform().localPosition.x, 2, 1e-5);
    EXPECT_NEAR(n.notePlaneController->transform().localPosition.x, 1, 1e-5);
    // Everything between BeginGesture and EndGesture is one undo step, so the single Undo below
    // takes back the move and the resize together.
    editor->BeginGesture();
    n.SetNotePosition(Vec3(4.8f, 62.4f, 0));
    n.SetSizeX(3.6f);
    editor->EndGesture();
    const TrackEvent& on = *editor->mfw.Find(n.noteOnEvent);
    EXPECT_EQ(on.tick, 480);
    EXPECT_EQ(on.key, 62);
    EXPECT_EQ(editor->mfw.Length(on), 360);
    EXPECT_EQ(n.noteText, "D4");
    editor->Undo();
    // Fetches the note again instead of using n or on, since an undo may replace the note objects
    // and events they refer to.
    EXPECT_EQ(editor->mfw.Find(editor->Notes().front()->noteOnEvent)->tick, 0);
}

TEST(PianoRoll, StripKeepsToTheLeftEdgeAndRulerReadsBars) {
    EXPECT_FLOAT_EQ(PianoRollController::StripX(10, 1), 9);
    // The strip stays one unit left of the given x but goes no further than -2: -5 would give -6
    // and is held at -2.
    EXPECT_FLOAT_EQ(PianoRollController::StripX(-5, 1), -2);
    EXPECT_EQ(TimeTickController::Label(19.2f, 100, 480), "1.0");
    // 3.84 units are 384 ticks, and a bar of four quarters has 1920, so the label is a fraction of
    // a bar, 0.2, not a beat number.
    EXPECT_EQ(TimeTickController::Label(3.84f, 100, 480), "0.2");
    EXPECT_EQ(NoteName(60, 0), "C4");
    // On channel 9 keys stand for drum sounds, so the name is the drum's and not the pitch.
    EXPECT_EQ(NoteName(38, 9), "Snare 1");
}

}  // namespace
}  // namespace zv::editor
