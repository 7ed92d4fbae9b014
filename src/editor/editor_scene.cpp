/*
 * Assembles the level editor: a 3D piano roll seen by an orthographic camera, and a canvas of
 * buttons, labels and panels over it. BuildEditorScene creates the controller first and passes it
 * to each builder, which fills in the scene's pointers and subscribes buttons to controller calls.
 * The button row must be built before the file list and the panels, because these look up their
 * opening buttons by name. In the roll one unit of y is one note number, and x is time in units of
 * ticksPerUnit ticks. Changes flow back through editor.refreshView, which rewrites the labels and
 * button states from the controller.
 */
#include "editor/editor_scene.h"

#include <cmath>

#include "core/local_level_group.h"
#include "core/messages.h"
#include "editor/editor_hooks.h"
#include "editor/editor_look.h"
#include "editor/file_browser_panel.h"
#include "editor/file_list.h"
#include "editor/level_editor_controller.h"
#include "editor/level_settings.h"
#include "editor/local_levels.h"
#include "editor/note_objects.h"
#include "editor/track_list.h"
#include "platform/audio/sound_system.h"
#include "platform/camera/camera.h"
#include "platform/engine/material.h"
#include "platform/engine/mesh.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/ui/back_action.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "play/instrument_selection.h"

namespace zv::editor {
using namespace look;
namespace {

// ---------------------------------------------------------------- look

constexpr const char* kNoPublishingMessage =
    "Publishing needs the online levels, which this game does not offer yet.";
// Where the import help screen's guide button leads.
constexpr const char* kGuideLink = "https://zorvane.org/editor";

// Each call makes its own material, unlit, without fog or rim, so a box shows exactly the colour
// it was given at any depth.
MaterialPtr Flat(Color c) {
    auto m = std::make_shared<Material>();
    m->color = c;
    m->lit = false;
    m->fog = false;
    m->rim = 0;
    return m;
}

// Position and scale are local to the parent. The mesh is shared by all boxes, so the size lives
// in the scale alone; pos is the centre.
GameObject& Box(Engine& e, const std::string& name, Transform* parent, Vec3 pos, Vec3 size,
                Color c) {
    GameObject& o = e.CreateObject(name, parent);
    o.transform().localPosition = pos;
    o.transform().localScale = size;
    o.AddComponent<MeshRenderer>(Mesh::SharedBox(), Flat(c));
    return o;
}

// ---------------------------------------------------------------- desktop input

// Keys, wheel and dropped files; touches and clicks reach the gestures and buttons.
class EditorDesktopInput : public Component {
  public:
    LevelEditorController* editor = nullptr;
    FileListController* fileList = nullptr;
    Camera* camera = nullptr;
    // Panels over the roll: while one is open, or was at the last frame, the keys and the
    // wheel are theirs. Escape goes through the screens' BackActions.
    std::vector<GameObject*> panels;

  protected:
    // Dropped files are taken before the panel check, so a drop imports even while the file list
    // covers the roll. Everything after that check acts on the roll only.
    void Update() override {
        const Input& in = engine().input();
        for (const std::string& path : in.drops())
            DropFile(path);
        const bool panelOpen = std::any_of(panels.begin(), panels.end(), [](GameObject* p) {
            return p && p->activeInHierarchy();
        });
        // The previous frame counts too: a key press that closes a panel would otherwise also
        // reach the roll in the same frame, depending on which component ran first.
        const bool blocked = panelOpen || panelWasOpen_;
        panelWasOpen_ = panelOpen;
        if (!editor || blocked)
            return;
        const bool ctrl = in.GetKey(Key::Ctrl), shift = in.GetKey(Key::Shift);
        if (in.GetKeyDown(Key::Delete))
            editor->OnTapRemoveNote();
        if (ctrl && in.GetKeyDown(Key::D))
            editor->OnTapDuplicate();
        if (ctrl && in.GetKeyDown(Key::S))
            editor->Save();
        // Redo is tested first, since Ctrl+Shift+Z also satisfies the plain Ctrl+Z test; in the
        // other order it would undo.
        if (ctrl && ((in.GetKeyDown(Key::Z) && shift) || in.GetKeyDown(Key::Y)))
            editor->Redo();
        else if (ctrl && in.GetKeyDown(Key::Z))
            editor->Undo();
        if (in.GetKeyDown(Key::Space))
            editor->TogglePlay();
        if (in.GetKeyDown(Key::Home))
            editor->JumpToStart();
        if (in.GetKeyDown(Key::End))
            editor->JumpToEnd();
        if (in.GetKeyDown(Key::Tab))
            editor->NextTrack();
        const Vec2 w = in.scrollDelta();
        if (camera && (w.x != 0 || w.y != 0)) {
            Transform& t = camera->transform();
            Vec3 p = t.position();
            // Zoom is by ratio, so each notch feels the same at any scale: one step up from 9
            // gives 8.1, one step down about 10. The limits 3 and 60 match those set on
            // CameraPanZoom in BuildPianoRoll.
            if (ctrl) {
                camera->orthographicSize =
                    std::clamp(camera->orthographicSize * std::pow(0.9f, w.y), 3.f, 60.f);
            } else if (shift) {
                // With Shift an ordinary wheel scrolls through time. A step is a fifth of
                // orthographicSize, so at 9 one notch moves 1.8 units, and the step grows as the
                // view zooms out.
                p.x = std::max(-2.f, p.x - w.y * camera->orthographicSize * 0.2f);
            } else {
                // Sideways scrolling moves through time and vertical scrolling moves two note rows
                // per notch. The bounds repeat the pan limits of CameraPanZoom: x from -2, y from
                // 0 to 127.
                p.x = std::max(-2.f, p.x + w.x * camera->orthographicSize * 0.2f);
                p.y = std::clamp(p.y + w.y * 2.f, 0.f, 127.f);
            }
            t.SetPosition(p);
        }
    }

  private:
    // Updated on every frame, even when input is blocked, so the block lasts exactly one frame
    // beyond the closing of the last panel.
    bool panelWasOpen_ = false;
    void DropFile(const std::string& path) {
        if (fileList)
            fileList->ImportFile(path);
    }
};

// The ruler's labels and the note names follow the camera.
class EditorOverlay : public Component {
  public:
    LevelEditorController* editor = nullptr;
    Camera* camera = nullptr;
    RectTransform* layer = nullptr;
    std::vector<Text*> ticks, names;

  protected:
    // Labels are placed from scratch each frame rather than moved, so panning, zooming and note
    // edits need no notice to this component. Working in LateUpdate lets it use the camera
    // position that this frame's Update left.
    void LateUpdate() override {
        if (!editor || !camera || !layer)
            return;
        // The spacing of ruler labels in world units: a fifth of four quarter notes. With 480
        // ticks a quarter and 120 ticks a unit, 1920 / 5 / 120 = 3.2 units. Both tick counts must
        // be above zero, or the loop below has no usable step.
        const float cell =
            float(4 * editor->mfw.ticksPerQuarter) / 5.f / float(editor->ticksPerUnit);
        // Half the visible width in world units; orthographicSize is half the height. At size 9
        // and 1600 x 900 pixels this is 16. The max keeps a zero-height view from dividing by
        // zero.
        const float half = camera->orthographicSize * float(camera->pixelWidth()) /
                           float(std::max(1, camera->pixelHeight()));
        const float x0 = camera->transform().position().x - half;
        // Rounds the left edge down to a multiple of the spacing, so labels stick to fixed times
        // while the camera moves: with an edge at 7 and a cell of 3.2 the first is 6.4.
        float first = std::floor(x0 / cell) * cell;
        size_t used = 0;
        // The limit of 200 bounds the work when the spacing is tiny against the view.
        for (float x = first; x < x0 + 2 * half && used < 200; x += cell) {
            // The camera may show a little of the space before the song; it gets no label and uses
            // up no slot.
            if (x < 0)
                continue;
            Text& t = Slot(ticks, used++, 12);
            const Vec3 s = camera->WorldToScreenPoint(Vec3(x, 0, 0));
            RectTransform& rt = RectTransform::Of(t.gameObject());
            // Only x comes from the world. The y is a fixed pixel height, so the ruler stays put
            // on screen while the roll scrolls vertically.
            rt.anchoredPosition =
                layer->ScreenToLocal(Vec2(s.x, float(camera->pixelHeight()) - 14)) + Vec2(3, 0);
            t.text =
                TimeTickController::Label(x, editor->ticksPerUnit, editor->mfw.ticksPerQuarter);
        }
        Hide(ticks, used);
        used = 0;
        for (NoteContainerContoller* n : editor->Notes()) {
            if (n->Disabled() || used >= 300)
                continue;
            const Vec3 p = n->transform().position();
            // Skips notes wholly left or right of the view. A note that starts before the left
            // edge but reaches into it still gets its name.
            if (p.x + n->width() < x0 || p.x > x0 + 2 * half)
                continue;
            // Just inside the note's left end and half a row up, which is the middle of its row.
            const Vec3 s = camera->WorldToScreenPoint(p + Vec3(0.1f, 0.5f, 0));
            Text& t = Slot(names, used++, 11);
            RectTransform& rt = RectTransform::Of(t.gameObject());
            rt.anchoredPosition = layer->ScreenToLocal(Vec2(s.x, s.y)) + Vec2(3, 0);
            t.text = n->noteText;
        }
        Hide(names, used);
    }

  private:
    // Returns the label at index i, growing the pool when needed and switching the label on. The
    // size counts only when a label is created, so one pool must keep to one size.
    Text& Slot(std::vector<Text*>& pool, size_t i, float size) {
        while (pool.size() <= i) {
            RectTransform& rt = CreateUiObject("Label", layer);
            rt.anchorMin = rt.anchorMax = Vec2(0.5f);
            rt.pivot = Vec2(0, 0.5f);
            rt.sizeDelta = Vec2(60, 16);
            pool.push_back(&Label(rt, "", size, TextAnchor::MiddleLeft));
        }
        pool[i]->gameObject().SetActive(true);
        return *pool[i];
    }
    // Labels beyond those used this frame are switched off, not destroyed, so the next frame can
    // take them again without creating objects.
    static void Hide(std::vector<Text*>& pool, size_t from) {
        for (size_t i = from; i < pool.size(); ++i)
            pool[i]->gameObject().SetActive(false);
    }
};

// The scene's players, advanced by the editor.
class EditorPlayers : public Component {
  public:
    // The controller holds plain pointers to both players. They sit on the same root object as it
    // does, and their sinks are set before the controller gets them.
    midi::SongPlayer song;
    midi::StreamPlayer stream;

  protected:
    bool wantsUpdate() const override { return false; }
};

// ---------------------------------------------------------------- piano roll

void BuildPianoRoll(Engine& engine, LevelEditorController& editor, EditorScene& scene) {
    Transform* root = &editor.transform();
    GameObject& camObject = engine.CreateObject("Editor Camera");
    camObject.tag = "MainCamera";
    Camera& cam = camObject.AddComponent<Camera>();
    cam.orthographic = true;
    cam.orthographicSize = 9;
    // Depth is counted from here: the playhead's local z of 19.5 is -0.5 in the world, keys at -3
    // are nearer still, and the rows at 20 lie furthest back.
    cam.backgroundColor = kBackdrop;
    // The camera looks along +z: the roll lies in front of it, nearer objects drawn over.
    camObject.transform().SetPosition(Vec3(6, 60, -20));
    scene.camera = &cam;
    editor.cameraTransform = &camObject.transform();
    CameraPanZoom& pan = camObject.AddComponent<CameraPanZoom>();
    pan.camera = &cam;
    pan.minOrthographicSize = 3;
    pan.maxOrthographicSize = 60;
    pan.boundPan = true;
    // Leaves two units before the song's start within reach; the vertical limits follow the note
    // numbers. EditorDesktopInput clamps the wheel to the same lower and vertical bounds, so
    // change them together.
    pan.minPosition = Vec2(-2, 0);
    pan.maxPosition = Vec2(1e6f, 127);
    EnsureGestureSystem();

    // The playhead rides with the camera.
    Box(engine, "Playhead", &camObject.transform(), Vec3(0, 0, 19.5f), Vec3(0.06f, 400, 0.05f),
        Color::FromHex("#FF5252"));

    GameObject& surface = engine.CreateObject("Note Plane", root);
    editor.notePlane = &surface.AddComponent<DragSurface>();

    // Rows of the twelve-tone keyboard in the background: darker for the black keys.
    GameObject& rows = engine.CreateObject("Rows", root);
    // Note n fills the row from y = n to n + 1, hence the centre at n + 0.5. Only black-key rows
    // get a box; the others are the camera's background colour.
    for (int n = 0; n < 128; ++n) {
        // The place within the octave, 0 being C: note 61 gives 1, C sharp, a black key, and note
        // 60 gives 0, where the octave line is drawn.
        const int pc = n % 12;
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        if (black)
            Box(engine, "Row", &rows.transform(), Vec3(5000, float(n) + 0.5f, 20),
                Vec3(10000, 1, 0.05f), kRowDark);
        // The line lies on the lower edge of the C row, at z 19.9, a little in front of the rows
        // so it is not hidden by them.
        if (pc == 0)
            Box(engine, "Octave", &rows.transform(), Vec3(5000, float(n), 19.9f),
                Vec3(10000, 0.04f, 0.05f), Color::FromHex("#3B4270"));
    }

    GameObject& strip = engine.CreateObject("Keyboard", root);
    PianoRollController& keys = strip.AddComponent<PianoRollController>();
    keys.camera = &cam;
    for (int n = 0; n < 128; ++n) {
        const int pc = n % 12;
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        // Both kinds start at x = 0: a white key is 2 wide around 1, a black one 1.6 wide around
        // 0.8. Black keys lie slightly nearer the camera. The height of 0.92 leaves a thin gap
        // between neighbours.
        Box(engine, "Key", &strip.transform(),
            Vec3(black ? 0.8f : 1.f, float(n) + 0.5f, black ? -3.1f : -3),
            Vec3(black ? 1.6f : 2.f, 0.92f, 0.1f),
            black ? Color::FromHex("#20202A") : Color::FromHex("#F2F2F6"));
    }

    GameObject& flag = engine.CreateObject("Finish Flag", root);
    // The flag object's origin is the middle of the finish zone, so the pole at minus half the
    // width marks where the zone begins. It is nearer the camera than the zone, which in turn
    // covers the rows. Both use finishWidth as it is at this call.
    Box(engine, "Pole", &flag.transform(), Vec3(-editor.finishWidth * 0.5f, 64, 18),
        Vec3(0.12f, 128, 0.05f), Color::FromHex("#FFD54F"));
    Box(engine, "Zone", &flag.transform(), Vec3(0, 64, 19), Vec3(editor.finishWidth, 128, 0.05f),
        Color::FromHex("#242A4A"));
    editor.finishFlag = &flag;
}

// ---------------------------------------------------------------- buttons

void BuildButtons(LevelEditorController& editor, EditorScene& scene, RectTransform& root,
                  Bindings& bind) {
    // The bar stretches along the bottom edge, 96 high. Its buttons are anchored by fractions of
    // its width, so they spread out with the window.
    RectTransform& bar = CreateUiObject("Bar", &root);
    bar.anchorMin = Vec2(0, 0);
    bar.anchorMax = Vec2(1, 0);
    bar.pivot = Vec2(0.5f, 0);
    bar.sizeDelta = Vec2(0, 96);
    Image& fill = bar.gameObject().AddComponent<Image>();
    fill.color = kBar;

    struct Def {
        const char* name;
        const char* label;
        std::function<void()> action;
    };
    // The actions outlive this function, so they capture the controller's pointer by value and not
    // the local reference.
    LevelEditorController* e = &editor;
    // Names are the keys of scene.buttons, which Refresh and the later builders use; labels are
    // only the visible text and can change freely.
    const std::vector<Def> lower = {
        {"Add", "+ Note", [e] { e->OnTapAdd(); }},
        {"Duplicate", "Duplicate", [e] { e->OnTapDuplicate(); }},
        {"Delete", "Delete", [e] { e->OnTapRemoveNote(); }},
        {"Undo", "Undo", [e] { e->Undo(); }},
        {"Redo", "Redo", [e] { e->Redo(); }},
        {"Snap", "1 / 16", [e] { e->ToggleSnap(); }},
        {"Play", "Play", [e] { e->TogglePlay(); }},
        {"Start", "|<", [e] { e->JumpToStart(); }},
        {"End", ">|", [e] { e->JumpToEnd(); }},
    };
    // A null action means the button is wired later: Files in BuildFileList, Tracks and Settings
    // in BuildPanels, once the things they open exist.
    const std::vector<Def> upper = {
        {"Tracks", "Tracks", nullptr},
        {"Instrument", "Instrument", [e] { e->OnTapInstrument(); }},
        {"Settings", "Settings", nullptr},
        {"Save", "Save", [e] { e->Save(); }},
        {"Preview", "Preview", [e] { e->Preview(); }},
        {"Export", "Export", [e] { e->ExportMidi(); }},
        {"Publish", "Publish",
         [e] {
             if (e->HasLevel()) {
                 // Saving comes before the level info is copied for the shell. The shell answers
                 // false when it has no publish flow, and then the player gets a message instead.
                 e->Save();
                 LevelInfo l = *e->ActiveLevelInfo();
                 if (!EditorShell::Current().Publish(l))
                     ShowMessage(kNoPublishingMessage);
             }
         }},
        {"Files", "Files", nullptr},
        {"Exit", "Exit", [e] { e->GoBackToDashboardScreen(); }},
    };
    auto row = [&](const std::vector<Def>& defs, float y) {
        // Each button is centred in an equal share of the bar: with nine, the first sits at 0.5 /
        // 9, about 5.6% of the width, and the fifth at exactly half.
        const float w = 1.f / float(defs.size());
        for (size_t i = 0; i < defs.size(); ++i) {
            Button& b = TextButton(bar, defs[i].name, defs[i].label, Vec2(w * (float(i) + 0.5f), 0),
                                   Vec2(0, y), Vec2(84, 36));
            scene.buttons[defs[i].name] = &b;
            if (defs[i].action)
                bind.bag += b.onClick.Subscribe(defs[i].action);
        }
    };
    // With buttons 36 high, centres at 24 and 70 give rows from 6 to 42 and from 52 to 88, inside
    // the bar's 96.
    row(lower, 24);
    row(upper, 70);
    // Relies on TextButton naming its text child "Label"; the result of Find is used unchecked, so
    // renaming that child breaks this and the Play label in Refresh.
    scene.snapText = scene.buttons["Snap"]
                         ->gameObject()
                         .transform()
                         .Find("Label")
                         ->gameObject()
                         .GetComponent<Text>();

    RectTransform& info = At(root, "Info", Vec2(0, 1), Vec2(200, -46), Vec2(280, 30));
    scene.trackLabel = &Label(info, "TRACK 1", 18, TextAnchor::MiddleLeft);
    RectTransform& inst = At(root, "InstrumentName", Vec2(0, 1), Vec2(214, -72), Vec2(252, 24));
    scene.instrumentText = &Label(inst, "", 14, TextAnchor::MiddleLeft);
    scene.instrumentIcon = &Icon(root, "", Vec2(0, 1), Vec2(72, -72), 20);
    RectTransform& tempo = At(root, "TempoText", Vec2(1, 1), Vec2(-110, -46), Vec2(200, 30));
    scene.tempoText = &Label(tempo, "", 16, TextAnchor::MiddleRight);
    RectTransform& tip = At(root, "Missing Name", Vec2(1, 1), Vec2(-190, -74), Vec2(360, 24));
    Label(tip, "Choose a user name before you publish", 13, TextAnchor::MiddleRight).color =
        Color::FromHex("#FFD54F");
    tip.gameObject().SetActive(false);
    GameObject* tipObject = &tip.gameObject();
    // The tip starts hidden and the controller decides when it shows; it only receives this switch
    // and knows nothing of the canvas.
    editor.showMissingNameTooltip = [tipObject](bool on) { tipObject->SetActive(on); };
}

// Copies the controller's state into the view and changes nothing in the controller. It needs the
// editor, the labels and the buttons named here to exist already, since the map lookup yields null
// for a name that was never built.
void Refresh(EditorScene& s) {
    LevelEditorController& e = *s.editor;
    const bool selected = e.ActiveNoteContainer() != nullptr;
    s.buttons["Duplicate"]->SetInteractable(selected);
    s.buttons["Delete"]->SetInteractable(selected);
    s.buttons["Undo"]->SetInteractable(e.CanUndo());
    s.buttons["Redo"]->SetInteractable(e.CanRedo());
    if (s.snapText) {
        // A snap of 0 means off and is shown faded; any other value n reads as 1 / n, so 16 gives
        // "1 / 16".
        s.snapText->text =
            e.SnapX() == 0 ? std::string("No Snap") : "1 / " + std::to_string(e.SnapX());
        s.snapText->color.a = e.SnapX() == 0 ? 0.3f : 1.f;
    }
    if (Text* play = s.buttons["Play"]
                         ->gameObject()
                         .transform()
                         .Find("Label")
                         ->gameObject()
                         .GetComponent<Text>())
        play->text = e.Playing() ? "Pause" : "Play";
    // Without an open level these texts are emptied and the controller is not asked for track or
    // tempo.
    s.trackLabel->text = e.HasLevel() ? e.TrackLabel() : "";
    s.instrumentText->text = e.HasLevel() ? e.InstrumentName() : "";
    s.instrumentIcon->sprite = e.HasLevel() ? e.InstrumentIcon() : "";
    // Rounded to the nearest whole number for display: a tempo of 119.6 reads "120 BPM".
    s.tempoText->text = e.HasLevel() ? std::to_string(int(std::lround(e.Tempo()))) + " BPM" : "";
}

// ---------------------------------------------------------------- file list

void BuildFileList(LevelEditorController& editor, EditorScene& scene, RectTransform& root,
                   Bindings& bind) {
    RectTransform& panel = CreateUiObject("File List", &root);
    panel.Stretch();
    Image& dim = panel.gameObject().AddComponent<Image>();
    dim.color = Color(0.06f, 0.07f, 0.14f, 0.96f);
    FileListController& list = panel.gameObject().AddComponent<FileListController>();
    list.editor = &editor;
    scene.fileList = &list;

    RectTransform& heading = At(panel, "Heading", Vec2(0.5f, 1), Vec2(0, -40), Vec2(600, 50));
    Label(heading, "MY LEVELS", 30, TextAnchor::MiddleCenter);
    Button& add = TextButton(panel, "New", "New level", Vec2(0.5f, 1), Vec2(-160, -100),
                             Vec2(150, 44), Color::FromHex("#2E7D5B"));
    Button& import = TextButton(panel, "Import", "Import MIDI", Vec2(0.5f, 1), Vec2(0, -100),
                                Vec2(150, 44), Color::FromHex("#2E5E8D"));
    Button& close =
        TextButton(panel, "Close", "Close", Vec2(0.5f, 1), Vec2(160, -100), Vec2(150, 44));
    Button& exit =
        TextButton(panel, "ListExit", "Exit", Vec2(0.5f, 1), Vec2(160, -100), Vec2(150, 44));
    scene.buttons["New"] = &add;
    scene.buttons["Import"] = &import;
    scene.buttons["Close"] = &close;
    scene.buttons["ListExit"] = &exit;
    // Close and Exit occupy the same spot. The list controller gets both objects so it can switch
    // between them, and the back action below follows by checking whether Close is active.
    list.closeButton = &close.gameObject();
    list.exitButton = &exit.gameObject();
    FileListController* l = &list;
    LevelEditorController* e = &editor;
    bind.bag += add.onClick.Subscribe([l] { l->OnPressNew(); });
    bind.bag += import.onClick.Subscribe([l] { l->OnPressImport(); });
    bind.bag += close.onClick.Subscribe([l] { l->Hide(); });
    bind.bag += exit.onClick.Subscribe([e] { e->GoBackToDashboardScreen(); });
    // The list closes to the level, or leaves when there is none to close to.
    BackAction::Runs(panel.gameObject(),
                     [c = &close, x = &exit] { (c->gameObject().activeSelf() ? c : x)->Press(); });
    // Needs BuildButtons to have run, as it put "Files" in the map without an action.
    bind.bag += scene.buttons["Files"]->onClick.Subscribe([l] { l->Show(); });

    Button& help = TextButton(panel, "Help", "?", Vec2(1, 1), Vec2(-40, -40), Vec2(44, 44));
    scene.buttons["Help"] = &help;
    RectTransform& helpPanel = CreateUiObject("Import Help", &panel);
    helpPanel.Stretch();
    Image& helpDim = helpPanel.gameObject().AddComponent<Image>();
    helpDim.color = Color(0.06f, 0.07f, 0.14f, 0.98f);
    ImportMidiScreenController& screen =
        helpPanel.gameObject().AddComponent<ImportMidiScreenController>();
    RectTransform& helpText = At(helpPanel, "Text", Vec2(0.5f, 0.5f), Vec2(0, 40), Vec2(620, 160));
    // Label sets bold text by default; this longer paragraph is put back to normal weight through
    // the returned reference.
    Label(helpText,
          "Import a Standard MIDI File (.mid or .midi) from your folders with Import MIDI, or drop "
          "one onto the window. Each track with notes that is not a drum track becomes playable; "
          "change them in the editor. Songs over 100 seconds can be cut so players can finish.",
          16, TextAnchor::MiddleCenter)
        .fontStyle = FontStyle::Normal;
    Button& site = TextButton(helpPanel, "Website", "Open the guide", Vec2(0.5f, 0.5f),
                              Vec2(-90, -80), Vec2(160, 44), Color::FromHex("#2E5E8D"));
    Button& back =
        TextButton(helpPanel, "HelpBack", "Back", Vec2(0.5f, 0.5f), Vec2(90, -80), Vec2(160, 44));
    GameObject* helpObject = &helpPanel.gameObject();
    ImportMidiScreenController* screenPtr = &screen;
    bind.bag += help.onClick.Subscribe([helpObject] { helpObject->SetActive(true); });
    bind.bag += back.onClick.Subscribe([helpObject] { helpObject->SetActive(false); });
    // Back on the help screen presses its own Back button, so it closes the help and leaves the
    // list open.
    BackAction::Presses(helpPanel.gameObject(), back);
    bind.bag += site.onClick.Subscribe([screenPtr] { screenPtr->OpenWebsite(kGuideLink); });
    helpPanel.gameObject().SetActive(false);

    RectTransform& rows = CreateUiObject("Rows", &panel);
    rows.Stretch();
    // Leaves 20 free at each side. With a centred pivot the top gap is 75 + 65 = 140, clear of the
    // buttons that end at 122, and the bottom gap is 10.
    rows.sizeDelta = Vec2(-40, -150);
    rows.anchoredPosition = Vec2(0, -65);
    list.rowContainer = &rows;
    // The rows were created after the help panel and would draw over it, so the help moves to the
    // end of the sibling order.
    helpObject->transform().SetAsLastSibling();
    editor.showFileList = [l] { l->Show(); };
    // Hidden once everything is in place; the Files button and the controller's showFileList both
    // open it through Show.
    panel.gameObject().SetActive(false);
}

// The track list and the program picker over the roll.
void BuildPanels(LevelEditorController& editor, EditorScene& scene, RectTransform& root,
                 Bindings& bind) {
    // Each panel is built first and its opening button subscribed afterwards. The buttons must
    // already be in the map, so BuildButtons has to come earlier.
    TrackListController& tracks = BuildTrackList(root, editor);
    scene.trackList = &tracks;
    TrackListController* t = &tracks;
    bind.bag += scene.buttons["Tracks"]->onClick.Subscribe([t] { t->Show(); });

    InstrumentSelectionController& picker = BuildInstrumentSelection(root);
    scene.instruments = &picker;
    editor.instrumentSelectionController = &picker;
    LevelEditorController* e = &editor;
    // The picker only reports the chosen preset; this link is what makes the controller apply it
    // to the channel.
    bind.bag += picker.OnUpdateChannelPreset.Subscribe([e](int p) { e->UpdateChannelPreset(p); });

    LevelEditorSettingsController& settings = BuildLevelSettings(root, editor);
    scene.settings = &settings;
    LevelEditorSettingsController* s = &settings;
    // Settings belong to a level, so the button does nothing while none is open.
    bind.bag += scene.buttons["Settings"]->onClick.Subscribe([e, s] {
        if (e->HasLevel())
            s->Show();
    });
}

}  // namespace

// Rebuilds the list from the stored levels, newest first, dropping the old rows instead of
// updating them. Without a container it returns and leaves the rows as they are.
void BuildFileRows(FileListController& list) {
    if (!list.rowContainer)
        return;
    Engine& engine = list.engine();
    // Deferred: the row whose button got here may still be running.
    for (FileButtonController* r : list.rows) {
        // Hidden at once because the destruction comes later; otherwise old and new rows would
        // show on top of each other until then.
        r->gameObject().SetActive(false);
        engine.Destroy(r->gameObject());
    }
    // The pointers must go now, before the objects behind them are destroyed.
    list.rows.clear();
    constexpr float kRow = 44, kGap = 6;
    int i = 0;
    for (const LevelInfo* level : LevelsNewestFirst(LocalLevelGroup::Instance())) {
        RectTransform& row = CreateUiObject("Level " + std::to_string(i), list.rowContainer);
        row.anchorMin = Vec2(0.5f, 1);
        row.anchorMax = Vec2(0.5f, 1);
        row.pivot = Vec2(0.5f, 1);
        row.sizeDelta = Vec2(560, kRow);
        // Rows hang from the container's top edge, 50 apart: the third, with i = 2, starts 100
        // below it.
        row.anchoredPosition = Vec2(0, -float(i) * (kRow + kGap));
        Image& face = row.gameObject().AddComponent<Image>();
        face.color = kFace;
        face.cornerRadius = 10;
        FileButtonController& b = row.gameObject().AddComponent<FileButtonController>();
        RectTransform& title = At(row, "Title", Vec2(0, 0.5f), Vec2(135, 0), Vec2(250, kRow));
        b.title = &Label(title, "", 16, TextAnchor::MiddleLeft);
        RectTransform& grade = At(row, "Difficulty", Vec2(0, 0.5f), Vec2(302, 0), Vec2(76, 20));
        b.difficultyText = &Label(grade, "", 12, TextAnchor::MiddleCenter);
        // The status texts share one column. LIVE sits above the middle with room for the id below
        // it, while DRAFT takes the middle.
        RectTransform& live = At(row, "Live", Vec2(1, 0.5f), Vec2(-170, 8), Vec2(60, 18));
        Label(live, "LIVE", 12, TextAnchor::MiddleCenter).color = Color::FromHex("#69F0AE");
        b.liveText = &live.gameObject();
        RectTransform& draft = At(row, "Draft", Vec2(1, 0.5f), Vec2(-170, 0), Vec2(60, 18));
        Label(draft, "DRAFT", 12, TextAnchor::MiddleCenter).color = Color::FromHex("#B0B6D8");
        b.draftText = &draft.gameObject();
        RectTransform& id = At(row, "Id", Vec2(1, 0.5f), Vec2(-170, -10), Vec2(90, 16));
        b.idText = &Label(id, "", 11, TextAnchor::MiddleCenter);
        b.button = &row.gameObject().AddComponent<Button>();
        b.deleteButton = &TextButton(row, "Delete", "Delete", Vec2(1, 0.5f), Vec2(-50, 0),
                                     Vec2(80, 32), Color::FromHex("#8D2E3E"));
        // Called once the row's texts exist, as they are created empty and get their content from
        // the level here.
        b.Show(*level);
        FileListController* l = &list;
        FileButtonController* self = &b;
        auto& bag = row.gameObject().AddComponent<Bindings>().bag;
        // The level is read from the row when pressed, not captured here, so the handler acts on
        // what the row holds at that time.
        bag += b.button->onClick.Subscribe([l, self] { l->OnPressLevelButton(self->levelInfo); });
        bag += b.deleteButton->onClick.Subscribe(
            [l, self] { l->OnPressDeleteButton(self->levelInfo); });
        // Listed so that the next call can find and remove this row.
        list.rows.push_back(&b);
        ++i;
    }
}

// Builds in dependency order: players, controller, roll, input, then the canvas and its panels.
// The returned struct holds plain pointers into the created objects and owns none of them.
EditorScene BuildEditorScene(Engine& engine) {
    EditorScene scene;
    GameObject& root = engine.CreateObject("Level Editor");
    EditorPlayers& players = root.AddComponent<EditorPlayers>();
    audio::SoundSystem& sound = audio::SoundSystem::Current();
    players.song.SetSink(sound.SongSink());
    players.stream.SetSink(sound.StreamSink());

    LevelEditorController& editor = root.AddComponent<LevelEditorController>();
    scene.editor = &editor;
    // The players are passed on after their sinks are set, so whatever the controller plays
    // already has somewhere to go.
    editor.midiFilePlayer = &players.song;
    editor.midiStreamPlayer = &players.stream;
    editor.initialMidi = StartingSongBytes();
    BuildPianoRoll(engine, editor, scene);

    EditorDesktopInput& desk = root.AddComponent<EditorDesktopInput>();
    desk.editor = &editor;
    desk.camera = scene.camera;
    // Without an event system no button could be pressed, so only the roll and the key input are
    // built. The UI pointers in the returned scene stay unset and refreshView is not assigned.
    if (!EventSystem::current())
        return scene;

    Canvas& canvas = CreateCanvas("EditorCanvas", 5);
    RectTransform& ui = RectTransform::Of(canvas.gameObject());
    Bindings& bind = canvas.gameObject().AddComponent<Bindings>();
    // Under every panel: back leaves the editor.
    LevelEditorController* leave = &editor;
    BackAction::Runs(canvas.gameObject(), [leave] { leave->GoBackToDashboardScreen(); });
    // The first child of the canvas, so the button bar and the panels made later draw over the
    // ruler and note labels.
    RectTransform& labels = CreateUiObject("Labels", &ui);
    labels.Stretch();
    EditorOverlay& overlay = canvas.gameObject().AddComponent<EditorOverlay>();
    overlay.editor = &editor;
    overlay.camera = scene.camera;
    overlay.layer = &labels;
    BuildButtons(editor, scene, ui, bind);
    BuildFileList(editor, scene, ui, bind);
    // From here on dropped files are imported; before this the pointer is null and they are
    // ignored.
    desk.fileList = scene.fileList;
    BuildPanels(editor, scene, ui, bind);
    // Set after BuildPanels because it needs all four panels. While one of these is open,
    // EditorDesktopInput leaves keys and wheel alone.
    desk.panels = {&scene.fileList->gameObject(), &scene.trackList->gameObject(),
                   &scene.instruments->gameObject(), &scene.settings->gameObject()};
    FileBrowserPanel::Build(ui);
    // Copied only after the builders have filled in every pointer. The callback owns this copy, so
    // it stays valid after the function returns and its local scene is gone.
    auto shared = std::make_shared<EditorScene>(scene);
    editor.refreshView = [shared] { Refresh(*shared); };
    // A first run by hand, so labels and button states match the controller before its first
    // change.
    Refresh(*shared);
    return scene;
}

}  // namespace zv::editor
