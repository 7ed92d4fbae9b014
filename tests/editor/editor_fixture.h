// The editor controller headless on a real song: a camera, a finish flag, the two players,
// the local levels in the test's data folder, and levels opened through the import rules.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/base64.h"
#include "core/calendar.h"
#include "core/local_level_group.h"
#include "editor/level_editor_controller.h"
#include "editor/local_levels.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/midi/reader.h"
#include "platform/midi/song_player.h"
#include "platform/midi/stream_player.h"
#include "platform/tween/tween.h"
#include "tests/core/profile_fixture.h"

namespace zv::editor {

class EditorTest : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        LocalLevelGroup::Reset();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
        GameObject& cam = engine->CreateObject("Camera");
        camera = &cam.transform();
        GameObject& o = engine->CreateObject("Editor");
        editor = &o.AddComponent<LevelEditorController>();
        editor->cameraTransform = camera;
        editor->finishFlag = &engine->CreateObject("Flag");
        editor->midiFilePlayer = &player;
        editor->midiStreamPlayer = &stream;
    }
    void TearDown() override {
        tween::KillAll();
        engine.reset();
        LevelEditorController::externalLevelInfo.reset();
        LevelEditorController::LimitToMaxDuration = false;
        LocalLevelGroup::Reset();
        FreshInstall::TearDown();
    }
    // A level made from `bytes` by the import rules, opened.
    LevelInfo& Open(const std::vector<uint8_t>& bytes, const std::string& file = "song.mid") {
        ImportFile f = CheckImportBytes(bytes);
        EXPECT_TRUE(f.ok()) << f.detail;
        LevelInfo& l =
            AddLocalLevel(ImportLevelRecord(file, f, calendar::Now(), LocalLevelGroup::Instance()));
        editor->SetActiveLevelInfo(l);
        engine->Step();
        return l;
    }
    const LevelInfo& Stored() const { return *FindLocalLevel(editor->ActiveLevelInfo()->id); }
    // The note-ons of a level's saved song as (tick, key, length).
    static std::vector<std::tuple<int64_t, int, int>> SavedNotes(const LevelInfo& l) {
        auto r = midi::ReadSong(*DecodeBase64(l.dataString));
        std::vector<std::tuple<int64_t, int, int>> out;
        for (const midi::NoteEvent& e : r.song->events)
            if (e.Command == midi::kNoteOn && e.Velocity > 0)
                out.emplace_back(e.Tick, e.Value, e.Length);
        return out;
    }

    std::unique_ptr<Engine> engine;
    Transform* camera = nullptr;
    LevelEditorController* editor = nullptr;
    midi::SongPlayer player;
    midi::StreamPlayer stream;
};

}  // namespace zv::editor
