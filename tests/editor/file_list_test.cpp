// The file list through the real editor scene: rows newest first with their live or draft
// look, delete behind its question, the long-song question of an import, a dropped file,
// and edits kept when the scene goes without a save.
#include <gtest/gtest.h>

#include <fstream>

#include "core/base64.h"
#include "core/local_level_group.h"
#include "editor/editor_hooks.h"
#include "editor/editor_scene.h"
#include "editor/file_list.h"
#include "editor/level_editor_controller.h"
#include "editor/local_levels.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/midi/reader.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "play/hud_look.h"
#include "tests/core/profile_fixture.h"
#include "tests/track/song_fixture.h"

namespace zv::editor {
namespace {

// Stands in for the shell so that no dialog opens: each question is recorded and answered at once
// with autoAnswer.
class RecordingShell : public EditorShell {
  public:
    std::vector<std::string> asked;
    void Confirm(const std::string& text, std::function<void(bool)> onResult) override {
        asked.push_back(text);
        // The answer arrives inside the Confirm call, so a test can check its effect on the very
        // next line without stepping the engine.
        onResult(autoAnswer);
    }
};

// Builds the whole editor scene with no level open for each test. The shell has to be installed
// before the scene can ask anything, and it is a member, so it outlives the scene that uses it.
class FileListTest : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        LocalLevelGroup::Reset();
        EditorShell::Install(&shell);
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
        EnsureEventSystem();
        scene = BuildEditorScene(*engine);
        engine->Step();
    }
    void TearDown() override {
        tween::KillAll();
        // Destroying the engine takes the scene with it and may still store unsaved edits. That is
        // why the level group is reset only afterwards, and the profile goes last. If a test has
        // already closed the engine, this does nothing.
        engine.reset();
        EditorShell::Install(nullptr);
        // These are statics and outlive the scene; left set, they would carry over into the next
        // test.
        LevelEditorController::externalLevelInfo.reset();
        LevelEditorController::LimitToMaxDuration = false;
        LocalLevelGroup::Reset();
        FreshInstall::TearDown();
    }
    // Writes a song with one note per whole second, so 120 gives 120 notes and a cut can be
    // checked by counting what is left.
    std::filesystem::path WriteSong(const std::string& name, double seconds) {
        const auto path = dir->path() / name;
        const auto bytes =
            testing::SongBytes({testing::NoteRun(int(seconds), 0, 960, {60, 62}, 240)});
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed to an import.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    static int NoteCount(const LevelInfo& l) {
        auto r = midi::ReadSong(*DecodeBase64(l.dataString));
        int n = 0;
        // In MIDI a note-on with velocity 0 ends a note, so only those above 0 count.
        for (const midi::NoteEvent& e : r.song->events)
            n += e.Command == midi::kNoteOn && e.Velocity > 0;
        return n;
    }

    RecordingShell shell;
    std::unique_ptr<Engine> engine;
    EditorScene scene;
};

TEST_F(FileListTest, RowsAreNewestFirstWithTheirLiveOrDraftLook) {
    LocalLevelGroup& g = LocalLevelGroup::Instance();
    LevelInfo older = NewLevelRecord({}, calendar::Now(), g);
    older.published = true;
    older.name = "";
    older.hardness = LevelDifficulty::Easy;
    AddLocalLevel(older);
    // Generated names go down to the minute. 61 seconds takes 18_05 to 18_06, which gives the two
    // levels different names and a clear order.
    now += 61;
    AddLocalLevel(NewLevelRecord({}, calendar::Now(), g));
    FileListController& list = *scene.fileList;
    ASSERT_TRUE(list.shown());  // no level given: the list opens with the scene
    // The list was already showing before the levels were added, so its rows have to be built
    // again.
    list.Rebuild();
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0]->title->text, "My Song 03_07_2024_18_06");
    EXPECT_TRUE(list.rows[0]->draftText->activeSelf());
    EXPECT_FALSE(list.rows[0]->liveText->activeSelf());
    // No name: the row shows the file name; published: live and its id.
    EXPECT_EQ(list.rows[1]->title->text, "File_03_07_2024_18_05");
    EXPECT_TRUE(list.rows[1]->liveText->activeSelf());
    EXPECT_EQ(list.rows[1]->idText->text, "ID: " + older.id);
    // Each row shows its difficulty in the catalogue's colours; a new level is insane.
    EXPECT_EQ(list.rows[1]->difficultyText->text, "EASY");
    EXPECT_EQ(list.rows[1]->difficultyText->color,
              hud_look::DifficultyColor(LevelDifficulty::Easy));
    EXPECT_EQ(list.rows[0]->difficultyText->text, "INSANE");
    EXPECT_FALSE(list.closeButton->activeSelf());
    EXPECT_TRUE(list.exitButton->activeSelf());
}

TEST_F(FileListTest, DeleteAsksAndNoKeepsTheLevel) {
    LevelInfo live = NewLevelRecord({}, calendar::Now(), LocalLevelGroup::Instance());
    live.published = true;
    AddLocalLevel(live);
    FileListController& list = *scene.fileList;
    shell.autoAnswer = false;
    list.OnPressDeleteButton(live);
    EXPECT_EQ(LocalLevelGroup::Instance().levelInfos.size(), 1u);
    ASSERT_EQ(shell.asked.size(), 1u);
    EXPECT_EQ(shell.asked[0],
              "DELETE <b>PUBLISHED</b> LEVEL?\r\nCONTACT US IF YOU WANT TO DELETE FROM SERVER.");
    shell.autoAnswer = true;
    list.OnPressDeleteButton(live);
    EXPECT_TRUE(LocalLevelGroup::Instance().levelInfos.empty());
    // Dropping the group in memory makes the next Instance() load what was stored.
    LocalLevelGroup::Reset();
    EXPECT_TRUE(LocalLevelGroup::Instance().levelInfos.empty());  // on the device too
}

TEST_F(FileListTest, ALongImportAsksAndYesSavesItCut) {
    scene.fileList->ImportFile(WriteSong("Long_Song (live).mid", 120));
    ASSERT_EQ(shell.asked.size(), 1u);
    EXPECT_EQ(shell.asked[0], LongSongQuestion());
    ASSERT_TRUE(scene.editor->HasLevel());
    EXPECT_FALSE(scene.fileList->shown());
    const LevelInfo& stored = LocalLevelGroup::Instance().levelInfos.at(0);
    EXPECT_EQ(stored.name, "Long Song");
    // 120 notes went in, one a second; the cut leaves the first 100 seconds' worth.
    EXPECT_EQ(NoteCount(stored), 100);
    // A short one asks nothing; a file that is no MIDI adds nothing.
    scene.fileList->ImportFile(WriteSong("short.mid", 99));
    EXPECT_EQ(shell.asked.size(), 1u);
    std::ofstream(dir->path() / "bad.mid") << "not midi";
    scene.fileList->ImportFile(dir->path() / "bad.mid");
    // The long song and the short one; the bad file added no third record.
    EXPECT_EQ(LocalLevelGroup::Instance().levelInfos.size(), 2u);
}

TEST_F(FileListTest, ADroppedFileImportsAndUnsavedEditsSurviveTheScene) {
    engine->input().InjectDrop(WriteSong("dropped.mid", 4).string());
    // The drop is only queued by the injection; this step delivers it to the list.
    engine->Step();
    ASSERT_TRUE(scene.editor->HasLevel());
    EXPECT_EQ(scene.editor->ActiveLevelInfo()->name, "dropped");
    scene.editor->cameraTransform->SetPosition(Vec3(50, 70, -20));
    scene.editor->OnTapAdd();
    EXPECT_TRUE(scene.editor->dirty());
    engine.reset();  // the window closes
    LocalLevelGroup::Reset();
    // Four imported notes plus the one added, read back from storage though Save was never called.
    EXPECT_EQ(NoteCount(LocalLevelGroup::Instance().levelInfos.at(0)), 5);
}

}  // namespace
}  // namespace zv::editor
