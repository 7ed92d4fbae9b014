// The texts a player reads in the program picker (the play scene's and the editor's) and in
// the editor's panels, drawn in a landscape and a portrait window: every one comes out whole,
// shrunk or ended in an ellipsis where its box is short, never cut at the box's edge, and
// every panel's card lies inside the window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/level_group.h"
#include "core/local_level_group.h"
#include "core/user_settings.h"
#include "editor/file_browser_panel.h"
#include "editor/file_list.h"
#include "editor/level_editor_controller.h"
#include "editor/level_settings.h"
#include "editor/track_list.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/midi/writer.h"
#include "platform/os/file_picker.h"
#include "platform/render/sdl_window.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/game_controller.h"
#include "play/in_level_screens.h"
#include "play/instrument_selection.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "play/play_hud.h"
#include "shell/scene_controller.h"
#include "shell/shell_scenes.h"
#include "tests/dashboard/window/window_fixture.h"
#include "tests/track/song_fixture.h"
#include "track/note_plane.h"

namespace zv {
namespace {

// Runs the real play scene and level editor in a window, opens their panels with pushed clicks and
// key events, and checks the texts each panel drew. SetUp stores a profile and opens the window,
// and Start then builds the engine and scenes, so it has to come before any click, typed text or
// key. ExpectTextsFit is the shared check: it draws one frame and reads back the window's list of
// drawn texts. The constant sets both the clock's step and the length of waits, so half of it in
// frames is half a second of game time.
constexpr int kPanelTextsFps = 60;

using testing::WindowSize;

// A song whose melody starts on the piano, so its channel has an icon to open the picker.
LevelInfo PianoSong() {
    LevelInfo l;
    l.name = "Piano Song";
    l.localId = "piano-song";
    l.levelInfoType = LevelInfoType::Remote;
    midi::SongWriter w(480);
    midi::SongWriter::Track& t = w.AddTrack();
    t.Tempo(0, 120).Program(0, 0, 0);
    // Sixteen notes from tick 480, one every 480 ticks. At 120 BPM that is one each half second,
    // the last starting at tick 7680, 8 seconds in.
    for (const testing::Note& n : testing::NoteRun(16, 480, 480, {60, 64, 67, 64}))
        t.Note(n.tick, 0, n.key, n.velocity, n.length);
    l.file.bytes = std::make_shared<const std::vector<uint8_t>>(w.Bytes());
    l.activeTracks = {0};
    return l;
}

class PanelTexts : public testing::GameWindow, public ::testing::WithParamInterface<WindowSize> {
  protected:
    void SetUp() override {
        GameWindow::SetUp();
        ResetEditor();
        OpenWindow(GetParam().width, GetParam().height);
        UserSettings& p = UserSettings::Instance();
        p.onboarded = true;
        p.numberOfCompletes = 3;
        p.autopilot = true;
        p.completedTutorials[TutorialType::FirstPlay] = true;
        // The profile has to reach the disk before the cached one is dropped by the Reset that
        // follows. The game's first Instance() then loads these values just as a real start would.
        ASSERT_TRUE(p.Save());
        UserSettings::Reset();
    }
    void TearDown() override {
        GameWindow::TearDown();
        ResetEditor();
    }
    // These statics outlive an engine, so an open level, a list of local levels or a pending file
    // request left by one test would show up in the next. That is why both SetUp and TearDown call
    // this.
    static void ResetEditor() {
        editor::LevelEditorController::externalLevelInfo.reset();
        LocalLevelGroup::Reset();
        os::FilePicker::Reset();
    }

    // The game past start-up on a fixed clock, with the navigator.
    void Start() {
        LevelGroupController::levelGroup.levelInfos = {PianoSong()};
        // Each step moves the clock by exactly a sixtieth of a second, however long the frame took
        // to draw, so waits counted in frames come out the same on a slow machine.
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / kPanelTextsFps), 7);
        ShellScenes builders;
        // Start-up and the song list get empty builders: the tests go straight from an empty first
        // scene to the play scene or the editor through the navigator.
        builders.bootstrap = [](Engine&) {};
        builders.dashboard = [](Engine&) {};
        RegisterShellScenes(*engine, std::move(builders));
        DrawEveryFourthFrame();
        engine->LoadScene(scenes::kBootstrap);
        Frames(2);
        navigator = SceneController::instance();
        ASSERT_NE(navigator, nullptr);
    }
    using GameWindow::Click;
    // Clicks the middle of a named object's box on screen. The using-declaration above is needed
    // because this overload would otherwise hide the inherited ones, and it calls one of them with
    // a point.
    void Click(const std::string& name) {
        GameObject* o = engine->Find(name);
        ASSERT_NE(o, nullptr) << name;
        Click(RectTransform::Of(*o).screenRect().center());
    }
    void Type(const std::string& text) {
        // An SDL text event holds only a small fixed buffer, so the text goes in pieces of 16
        // bytes with a frame after each. A 40-letter name takes three events: 16, 16 and 8. The
        // pieces are cut by bytes, so pass plain ASCII.
        for (size_t at = 0; at < text.size(); at += 16) {
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            std::snprintf(e.text.text, sizeof e.text.text, "%s", text.substr(at, 16).c_str());
            SDL_PushEvent(&e);
            Frame();
        }
    }
    void Key(SDL_Keycode code) {
        SDL_Event e{};
        e.key.keysym.sym = code;
        // Press and release go into separate frames, so one call is one full keystroke and costs
        // two frames.
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            e.type = type;
            SDL_PushEvent(&e);
            Frame();
        }
    }

    bool Inside(const Rect& r) const {
        // Half a pixel of slack allows for rounding in the layout: in a window 720 wide a right
        // edge at 720.4 passes and one at 720.6 fails.
        return r.x >= -0.5f && r.y >= -0.5f && r.xMax() <= float(w) + 0.5f &&
               r.yMax() <= float(h) + 0.5f;
    }
    // Draws a frame (kept as a picture) and checks the texts drawn under `panel`: none cut at
    // its box, every box (as far as a list's view shows it) and the panel's card in the
    // window. Returns how the texts came out.
    std::vector<DrawnText> ExpectTextsFit(GameObject& panel, const std::string& what) {
        // Comes first because the loop below reads the texts this frame drew. The window size's
        // name is part of the file name, so the two sizes do not overwrite each other's pictures.
        Shot("fit_" + what + "_" + GetParam().name + ".png");
        std::vector<DrawnText> under;
        for (const DrawnText& d : window->drawnTexts()) {
            // The scene behind an open panel draws texts too, and those are left out here.
            if (!d.text->transform().IsChildOf(&panel.transform()))
                continue;
            under.push_back(d);
            const std::string which =
                what + ": \"" + d.text->text + "\" in " + d.text->gameObject().name;
            EXPECT_FALSE(d.cut) << which << " is cut";
            // A list row scrolled partly out of view has a box that reaches past the list. Only
            // the part left after clipping is seen, so only that part must lie in the window.
            Rect box = d.text->screenRect(), clip;
            if (d.text->clipRect(clip))
                box = box.Intersect(clip);
            EXPECT_TRUE(Inside(box)) << which << " is outside the window";
        }
        // Without a minimum of three texts, a panel that failed to open or drew nothing would pass
        // every check above.
        EXPECT_GT(under.size(), 2u) << what;
        if (Transform* card = panel.transform().Find("Card")) {
            EXPECT_TRUE(Inside(RectTransform::Of(card->gameObject()).screenRect())) << what;
        }
        return under;
    }
    // Finds the first text whose whole string matches, or null. The result points into the vector
    // passed in, so the caller has to keep that vector in a variable.
    static const DrawnText* Drawn(const std::vector<DrawnText>& texts, const std::string& text) {
        for (const DrawnText& d : texts)
            if (d.text->text == text)
                return &d;
        return nullptr;
    }

    SceneController* navigator = nullptr;
};

TEST_P(PanelTexts, ThePlaySceneProgramPickerFits) {
    Start();
    navigator->LoadLevel(LevelGroupController::levelGroup.levelInfos[0]);
    ASSERT_TRUE(Until([&] { return LevelController::instance && engine->FindComponent<PlayHud>(); },
                      4 * kPanelTextsFps));
    Frames(40);
    LevelController& level = *LevelController::instance;
    PlayHud& hud = *engine->FindComponent<PlayHud>();
    Click(*hud.start);
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, 2 * kPanelTextsFps));
    Frames(kPanelTextsFps / 2);
    // The song's notes are all on channel 0, so this icon must exist before at(0) is used below.
    ASSERT_EQ(level.channelInstrumentIcon.count(0), 1u);
    Click(RectTransform::Of(*level.channelInstrumentIcon.at(0)).screenRect().center());
    ASSERT_TRUE(hud.instruments->gameObject().activeInHierarchy());
    Frames(kPanelTextsFps / 2);  // scrolled to the marked program
    const std::vector<DrawnText> texts =
        ExpectTextsFit(hud.instruments->gameObject(), "play_picker");
    // The song starts on program 0, so its name among the drawn rows shows that the picker opened
    // at the song's own instrument.
    EXPECT_NE(Drawn(texts, "Acoustic Grand Piano"), nullptr);
}

TEST_P(PanelTexts, TheEditorsPanelsFit) {
    const std::filesystem::path songs =
        dir->path() / "A folder of songs with a rather long name" / "and the evening songs in it";
    std::filesystem::create_directories(songs);
    const auto bytes = testing::SongBytes({testing::NoteRun(6, 0, 480, {60, 64, 67})});
    std::ofstream(songs / "An evening song for the whole family to sing together.mid",
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Start();
    navigator->LoadLevelEditor();
    ASSERT_TRUE(
        Until([&] { return engine->activeScene() == scenes::kLevelEditor; }, 3 * kPanelTextsFps));
    Frames(40);
    auto* list = engine->FindComponent<editor::FileListController>();
    ASSERT_NE(list, nullptr);
    // Checked before any level exists; the same list is checked again at the end with a saved
    // level in it.
    ExpectTextsFit(list->gameObject(), "editor_files_empty");
    Click("New");
    Frames(5);
    editor::LevelEditorController& e = *editor::LevelEditorController::instance;
    ASSERT_TRUE(e.HasLevel());

    // The settings, with the longest name the field takes.
    const std::string name = "The Longest Night Of The Northern Winter";
    Click("Settings");
    auto& settings = *engine->FindComponent<editor::LevelEditorSettingsController>();
    Frames(3);
    Click(*settings.nameText);
    // A new level already has a name, so the field is emptied one letter at a time before typing.
    while (!settings.nameText->text().empty())
        Key(SDLK_BACKSPACE);
    Type(name);
    // The typed name must reach the open level whole, without a confirming key; a field that
    // dropped letters would make the fit check too easy.
    ASSERT_EQ(e.ActiveLevelInfo()->name, name);
    Frames(kPanelTextsFps / 2);
    ExpectTextsFit(settings.gameObject(), "editor_settings");
    settings.Validate();
    Frames(2);

    Click("Tracks");
    auto& tracks = *engine->FindComponent<editor::TrackListController>();
    Frames(3);
    ExpectTextsFit(tracks.gameObject(), "editor_tracks");
    tracks.Hide();
    Frames(2);

    Click("Instrument");
    auto& picker = *engine->FindComponent<InstrumentSelectionController>();
    Frames(kPanelTextsFps / 2);
    ExpectTextsFit(picker.gameObject(), "editor_picker");
    picker.Hide();
    Frames(2);

    // The list of levels, with that name.
    e.Save();
    Click("Files");
    Frames(3);
    const std::vector<DrawnText> rows = ExpectTextsFit(list->gameObject(), "editor_files");
    EXPECT_NE(Drawn(rows, name), nullptr);

    // The file browser, on folders and a file with long names.
    os::FilePicker::Instance().startFolder = songs;
    Click("Import");
    auto* browser = engine->FindComponent<editor::FileBrowserPanel>();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->panel->activeInHierarchy());
    Frames(3);
    const std::vector<DrawnText> browsed = ExpectTextsFit(*browser->panel, "editor_browser");
    // Too long for a phone held upright: drawn smaller.
    const DrawnText* folder = Drawn(browsed, songs.string());
    ASSERT_NE(folder, nullptr);
    // Only the portrait window is too narrow for this path at full size, so nothing is asked of
    // the scale in landscape.
    if (w < h) {
        EXPECT_LT(folder->scale, 1.f);
    }
}

// The size's name becomes the last part of the test's name, where GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, PanelTexts,
                         ::testing::Values(WindowSize{1280, 720, "landscape"},
                                           WindowSize{720, 1280, "portrait"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv
