// The editor in a window, driven by SDL events as the desktop sends them: a new level, three
// notes added, one dragged in time and pitch, one resized, one deleted and the delete undone
// and redone, saved; a second run on the same data folder finds exactly those notes, and the
// level's preview, played by the auto-pilot, is won and leads back into the editor. The
// track list, the program picker and the level settings (name, speed, difficulty, mode) are
// driven the same way.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>

#include "core/base64.h"
#include "core/local_level_group.h"
#include "core/user_settings.h"
#include "editor/editor_scene.h"
#include "editor/file_browser_panel.h"
#include "editor/file_list.h"
#include "editor/level_editor_controller.h"
#include "editor/level_settings.h"
#include "editor/note_objects.h"
#include "editor/theme_list_adapter.h"
#include "editor/track_list.h"
#include "platform/audio/sound_system.h"
#include "platform/camera/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/paths.h"
#include "platform/engine/time.h"
#include "platform/midi/reader.h"
#include "platform/os/file_picker.h"
#include "platform/render/sdl_window.h"
#include "platform/render/xvfb.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "play/game_controller.h"
#include "play/in_level_screens.h"
#include "play/instrument_selection.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "play/play_hud.h"
#include "shell/dialogs.h"
#include "shell/scene_controller.h"
#include "shell/shell_scenes.h"
#include "tests/core/profile_fixture.h"
#include "tests/platform/midi/recording_sink.h"
#include "tests/shell/window/window_test.h"
#include "tests/track/song_fixture.h"
#include "track/note_plane.h"

namespace zv::editor {
namespace {

constexpr int kW = 960, kH = 540, kFps = 60;
using Notes = std::vector<std::tuple<int64_t, int, int64_t>>;

// The stream synthesizer's commands, as the mixer would take them.
class RecordingSound : public audio::SoundSystem {
  public:
    RecordingSound() { Install(this); }
    ~RecordingSound() override { Install(nullptr); }
    midi::SynthSink* StreamSink() override { return &stream; }
    // The program last forced on `channel`, or -1.
    int ForcedProgram(int channel) const {
        int program = -1;
        for (const auto& s : stream.Of(midi::SynthCommand::Kind::ForcePreset))
            if (s.command.channel == channel && s.command.b != 0)
                program = s.command.a;
        return program;
    }
    midi::testing::RecordingSink stream{44100};
};

class EditorWindow : public testing::WindowTest {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        OpenWindow(kW, kH);
    }
    void ResetMore() override {
        LevelEditorController::externalLevelInfo.reset();
        LocalLevelGroup::Reset();
        os::FilePicker::Reset();
    }

    // A start of the game straight into the editor, as the dashboard's button opens it.
    void OpenEditor() {
        draw.Reset();
        engine.reset();
        ResetAll();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / kFps), 5);
        ShellScenes builders;
        builders.bootstrap = [](Engine&) {};
        builders.dashboard = [](Engine&) {};
        RegisterShellScenes(*engine, std::move(builders));
        DrawEveryFourthFrame();
        engine->LoadScene(scenes::kBootstrap);
        Frames(2);
        SceneController::instance()->LoadLevelEditor();
        ASSERT_TRUE(Until([&] { return engine->activeScene() == scenes::kLevelEditor; }, 3 * kFps));
        Frames(40);  // the fade clears
        editor = LevelEditorController::instance;
        ASSERT_NE(editor, nullptr);
        list = engine->FindComponent<FileListController>();
        ASSERT_NE(list, nullptr);
        camera = Camera::main();
        ASSERT_NE(camera, nullptr);
    }

    using WindowTest::Click;
    void Click(Button* b) {
        ASSERT_NE(b, nullptr);
        Click(b->gameObject());
    }
    Button* Named(const std::string& name) const {
        GameObject* o = engine->Find(name);
        return o ? o->GetComponent<Button>() : nullptr;
    }
    // A press at `from`, a move in steps to `to`, a release there, and a frame to settle.
    void Drag(Vec2 from, Vec2 to) {
        testing::PushDrag(from, to, 6, kH, [this] { Frame(); });
        Frame();
    }
    static void Key(SDL_Keycode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = code;
        SDL_PushEvent(&e);
    }
    void Press(SDL_Keycode code, SDL_Keycode modifier = 0) {
        if (modifier) {
            Key(modifier, true);
            Frame();
        }
        Key(code, true);
        Frame();
        Key(code, false);
        if (modifier)
            Key(modifier, false);
        Frame();
    }
    void Wheel(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = x;
        e.wheel.y = y;
        e.wheel.preciseX = float(x);
        e.wheel.preciseY = float(y);
        SDL_PushEvent(&e);
        Frame();
    }
    Vec2 ScreenOf(Vec3 world) const {
        const Vec3 s = camera->WorldToScreenPoint(world);
        return Vec2(s.x, s.y);
    }
    NoteContainerContoller* At(int64_t tick) const {
        for (NoteContainerContoller* n : editor->Notes())
            if (editor->mfw.Find(n->noteOnEvent)->tick == tick)
                return n;
        return nullptr;
    }
    Notes EditorNotes() const {
        Notes out;
        for (const TrackEvent& e : editor->mfw.events)
            if (e.IsNoteOn())
                out.emplace_back(e.tick, e.key, editor->mfw.Length(e));
        std::sort(out.begin(), out.end());
        return out;
    }
    LevelEditorController* editor = nullptr;
    FileListController* list = nullptr;
    Camera* camera = nullptr;
};

TEST_F(EditorWindow, EditsSurviveARestartAndTheirPreviewIsWon) {
    UserSettings& p = UserSettings::Instance();
    p.onboarded = true;
    p.autopilot = true;
    ASSERT_TRUE(p.Save());
    UserSettings::Reset();

    OpenEditor();
    ASSERT_TRUE(list->shown());
    Click(Named("New"));
    Frames(5);
    ASSERT_TRUE(editor->HasLevel());
    EXPECT_FALSE(list->shown());
    const size_t starting = editor->Notes().size();
    EXPECT_GT(starting, 0u);

    // Past the starting song, three notes a few steps apart; the wheel moves the view.
    Transform& cam = camera->transform();
    cam.SetPosition(Vec3(90, 66, cam.position().z));
    Frames(2);
    Click(Named("Add"));
    Wheel(2, 0);
    Click(Named("Add"));
    Wheel(2, 0);
    Click(Named("Add"));
    Frames(3);
    ASSERT_EQ(editor->Notes().size(), starting + 3);
    Shot("editor_three_notes.png");
    const int64_t t1 = 9000, t2 = 9360, t3 = 9720;
    ASSERT_NE(At(t1), nullptr);
    ASSERT_NE(At(t2), nullptr);
    ASSERT_NE(At(t3), nullptr);

    // The first: dragged later by about two snap steps and three keys up.
    NoteContainerContoller* first = At(t1);
    const Vec3 p1 = first->transform().position();
    Drag(ScreenOf(p1 + Vec3(1, 0.5f, 0)), ScreenOf(p1 + Vec3(1 + 2.4f, 3.6f, 0)));
    const TrackEvent& moved = *editor->mfw.Find(first->noteOnEvent);
    EXPECT_EQ(moved.tick, t1 + 240);
    EXPECT_EQ(moved.key, 69);
    // The second: its handle pulled onto the third snap step.
    NoteContainerContoller* second = At(t2);
    const Vec3 p2 = second->transform().position();
    Drag(ScreenOf(p2 + Vec3(2, 0.5f, -0.5f)), ScreenOf(p2 + Vec3(3.6f, 0.5f, -0.5f)));
    EXPECT_EQ(editor->mfw.Length(*editor->mfw.Find(second->noteOnEvent)), 360);

    // The third: selected by a click, deleted with the key, back with Ctrl+Z, gone with Ctrl+Y.
    const Vec3 p3 = At(t3)->transform().position();
    Click(ScreenOf(p3 + Vec3(1, 0.5f, 0)));
    ASSERT_EQ(editor->ActiveNoteContainer(), At(t3));
    Press(SDLK_DELETE);
    EXPECT_EQ(At(t3), nullptr);
    Press(SDLK_z, SDLK_LCTRL);
    EXPECT_NE(At(t3), nullptr);
    Press(SDLK_y, SDLK_LCTRL);
    EXPECT_EQ(At(t3), nullptr);
    Press(SDLK_s, SDLK_LCTRL);
    Shot("editor_edited.png");
    const Notes expected = EditorNotes();
    EXPECT_EQ(expected.size(), starting + 2);

    // Another start on the same data folder: the level is in the list with those notes.
    OpenEditor();
    ASSERT_TRUE(list->shown());
    ASSERT_EQ(list->rows.size(), 1u);
    Click(list->rows[0]->button);
    Frames(5);
    ASSERT_TRUE(editor->HasLevel());
    EXPECT_EQ(EditorNotes(), expected);

    // Its preview plays in the play scene; the auto-pilot wins it.
    Click(Named("Preview"));
    ASSERT_TRUE(Until([&] { return engine->activeScene() == scenes::kHome; }, 3 * kFps));
    Frames(40);
    ASSERT_NE(LevelController::instance, nullptr);
    EXPECT_EQ(LevelController::instance->mode(), LevelControllerMode::Preview);
    PlayHud* hud = engine->FindComponent<PlayHud>();
    ASSERT_NE(hud, nullptr);
    Click(hud->start->gameObject());
    bool started = Until([&] { return GameController::gameStarted; }, 3 * kFps);
    if (!started && hud->tutorial && hud->tutorial->button->gameObject().activeInHierarchy()) {
        Click(hud->tutorial->button->gameObject());
        started = Until([&] { return GameController::gameStarted; }, 3 * kFps);
    }
    ASSERT_TRUE(started);
    ASSERT_TRUE(Until([&] { return GameController::gameEnded; }, 60 * kFps));
    EXPECT_FALSE(GameController::failed);

    // The result screen's home leads back into the editor on the same level.
    ASSERT_TRUE(Until([&] { return hud->winResult->gameObject().activeInHierarchy(); }, 20 * kFps));
    Frames(2 * kFps);
    if (auto* review = engine->FindComponent<ConfirmController>())
        Click(review->cancelBtn);
    Frames(kFps);
    Click(hud->resultHome[1]);
    ASSERT_TRUE(Until([&] { return engine->activeScene() == scenes::kLevelEditor; }, 4 * kFps));
    Frames(40);
    editor = LevelEditorController::instance;
    ASSERT_TRUE(editor && editor->HasLevel());
    EXPECT_EQ(EditorNotes(), expected);
}

TEST_F(EditorWindow, ImportsThroughTheFileBrowserAndByDroppingAFile) {
    const auto songs = dir->path() / "songs";
    std::filesystem::create_directories(songs / "more");
    const auto bytes = testing::SongBytes({testing::NoteRun(6, 0, 480, {60, 64, 67})});
    for (const char* name : {"more/Night_Walk (demo).mid", "Drop-Me.midi"})
        std::ofstream(songs / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    OpenEditor();
    os::FilePicker::Instance().startFolder = songs;
    Click(Named("Import"));
    auto* browser = engine->FindComponent<FileBrowserPanel>();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->panel->activeInHierarchy());
    Shot("editor_browser.png");
    // The folder first, then the file that fits; into the folder, then the song.
    ASSERT_EQ(browser->rowButtons.size(), 2u);
    Click(browser->rowButtons[0]);
    ASSERT_EQ(browser->rowButtons.size(), 1u);
    Click(browser->rowButtons[0]);
    Frames(3);
    EXPECT_FALSE(browser->panel->activeInHierarchy());
    ASSERT_TRUE(editor->HasLevel());
    EXPECT_EQ(editor->ActiveLevelInfo()->name, "Night Walk");
    EXPECT_EQ(editor->Notes().size(), 6u);

    // A file dropped on the window opens as a level of its own.
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    const std::string path = (songs / "Drop-Me.midi").string();
    drop.drop.file = static_cast<char*>(SDL_malloc(path.size() + 1));
    std::memcpy(drop.drop.file, path.c_str(), path.size() + 1);
    SDL_PushEvent(&drop);
    Frames(2);
    EXPECT_EQ(editor->ActiveLevelInfo()->name, "Drop Me");
    EXPECT_EQ(LocalLevelGroup::Instance().levelInfos.size(), 2u);
}

TEST_F(EditorWindow, TracksAndProgramsAreChosenInTheirPanels) {
    RecordingSound sound;
    OpenEditor();
    Click(Named("New"));
    Frames(5);
    ASSERT_TRUE(editor->HasLevel());
    const int tracks = editor->NumberOfTracks();
    ASSERT_GE(tracks, 2);
    const std::vector<int> playable = editor->ActiveLevelInfo()->activeTracks;
    ASSERT_EQ(playable.front(), 0);

    // The list: the first track unticked, a track added, the first chosen for editing.
    Click(Named("Tracks"));
    auto* trackList = engine->FindComponent<TrackListController>();
    ASSERT_NE(trackList, nullptr);
    ASSERT_EQ(int(trackList->rows().size()), tracks);
    Shot("editor_tracks.png");
    Click(trackList->rows()[0]->background->gameObject());
    Frames(2);
    EXPECT_EQ(std::count(editor->ActiveLevelInfo()->activeTracks.begin(),
                         editor->ActiveLevelInfo()->activeTracks.end(), 0),
              0);
    Click(Named("AddTrack"));
    Frames(2);
    ASSERT_EQ(int(trackList->rows().size()), tracks + 1);
    EXPECT_EQ(editor->ActiveTrack(), tracks);
    Click(trackList->rows()[0]->selectButton->gameObject());
    Frames(2);
    EXPECT_FALSE(trackList->shown());
    EXPECT_EQ(editor->ActiveTrack(), 0);

    // The picker on the first track's channel: the next program after the marked one.
    const int channel = editor->ActiveChannel();
    const int program = (editor->ActiveProgram() + 1) % 128;
    Click(Named("Instrument"));
    auto* picker = engine->FindComponent<InstrumentSelectionController>();
    ASSERT_NE(picker, nullptr);
    Frames(kFps / 2);  // scrolled to the mark
    Shot("editor_instruments.png");
    Click(picker->buttons().at(size_t(program))->gameObject());
    EXPECT_EQ(sound.ForcedProgram(channel), program);
    EXPECT_EQ(editor->ActiveProgram(), program);
    // Escape closes the picker and asks nothing more.
    Press(SDLK_ESCAPE);
    Frames(2);
    EXPECT_FALSE(picker->gameObject().activeInHierarchy());
    auto* question = engine->FindComponent<ConfirmController>();
    EXPECT_TRUE(!question || !question->gameObject().activeInHierarchy());
    Press(SDLK_s, SDLK_LCTRL);

    // Kept with the level.
    const LevelInfo& stored = LocalLevelGroup::Instance().levelInfos.at(0);
    std::vector<int> expected(playable.begin() + 1, playable.end());
    expected.push_back(tracks);
    EXPECT_EQ(stored.activeTracks, expected);
    auto song = midi::ReadSong(*DecodeBase64(stored.dataString));
    ASSERT_TRUE(song.song);
    int programs = 0;
    for (const midi::NoteEvent& e : song.song->events) {
        if (e.Command == midi::kProgramChange && e.Channel == channel) {
            EXPECT_EQ(e.Value, program);
            ++programs;
        }
    }
    EXPECT_GT(programs, 0);
}

TEST_F(EditorWindow, SettingsSetTheNameSpeedAndModeOfTheSavedLevel) {
    OpenEditor();
    Click(Named("New"));
    Frames(5);
    ASSERT_TRUE(editor->HasLevel());
    Click(Named("Settings"));
    auto* settings = engine->FindComponent<LevelEditorSettingsController>();
    ASSERT_NE(settings, nullptr);
    Frames(3);

    // The name: cleared with Backspace and typed; Space and Delete stay the field's.
    Click(settings->nameText->gameObject());
    ASSERT_TRUE(settings->nameText->isFocused());
    while (!settings->nameText->text().empty())
        Press(SDLK_BACKSPACE);
    // A blank name cannot be confirmed: the message says so over the panel.
    Click(Named("Done"));
    EXPECT_TRUE(settings->shown());
    auto* message = engine->FindComponent<MessageController>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->infoText->text, LevelEditorSettingsController::kNameMissing);
    Frames(kFps / 2);
    Click(message->okBtn->gameObject());
    Frames(kFps / 2);
    Click(settings->nameText->gameObject());
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "Night Run");
    SDL_PushEvent(&text);
    Frames(2);
    EXPECT_EQ(editor->ActiveLevelInfo()->name, "Night Run");
    EXPECT_FALSE(editor->Playing());

    // The speed: a click at 60% of the slider, 0.5 + 0.6 x 2.5.
    const Rect bar = RectTransform::Of(settings->speedSlider->gameObject()).screenRect();
    Click(Vec2(bar.x + 0.6f * bar.width, bar.center().y));
    EXPECT_FLOAT_EQ(editor->ActiveLevelInfo()->speed, 2.f);
    EXPECT_EQ(settings->speedText->text, "2.0");

    // The mode: the Blocks card, centred, highlighted.
    ThemeListAdapter& modes = *settings->themeListAdapter;
    const int blocks = modes.IndexOf(LevelMode::Blocks);
    ASSERT_GE(blocks, 0);
    RectTransform* card = modes.list->GetRow(blocks);
    ASSERT_NE(card, nullptr);
    Click(card->gameObject());
    EXPECT_EQ(editor->ActiveLevelInfo()->mode, LevelMode::Blocks);
    EXPECT_EQ(modes.ActiveIndex(), blocks);
    // The difficulty: a new level is insane; the easy chip makes it easy.
    EXPECT_EQ(settings->markedDifficulty(), LevelDifficulty::Insane);
    Click(Named("Difficulty EASY"));
    EXPECT_EQ(editor->ActiveLevelInfo()->hardness, LevelDifficulty::Easy);
    EXPECT_EQ(settings->markedDifficulty(), LevelDifficulty::Easy);
    Frames(kFps / 2);
    Shot("editor_settings.png");
    Click(Named("Done"));
    EXPECT_FALSE(settings->shown());
    Press(SDLK_s, SDLK_LCTRL);
    // The list of levels shows it.
    Click(Named("Files"));
    ASSERT_TRUE(list->shown());
    ASSERT_EQ(list->rows.size(), 1u);
    EXPECT_EQ(list->rows[0]->difficultyText->text, "EASY");

    // What the device keeps.
    LocalLevelGroup::Reset();
    ASSERT_EQ(LocalLevelGroup::Instance().levelInfos.size(), 1u);
    const LevelInfo& stored = LocalLevelGroup::Instance().levelInfos[0];
    EXPECT_EQ(stored.name, "Night Run");
    EXPECT_FLOAT_EQ(stored.speed, 2.f);
    EXPECT_EQ(stored.mode, LevelMode::Blocks);
    EXPECT_EQ(stored.hardness, LevelDifficulty::Easy);
}

}  // namespace
}  // namespace zv::editor
