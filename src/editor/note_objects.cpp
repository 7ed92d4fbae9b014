/*
 * Builds the piano roll's note objects and turns touches on them into edits of the editor's song.
 * Create assembles the pieces and subscribes to their selection events, which set the held flags.
 * While a flag is set, Update reads the dragged position each frame and writes it to the song as
 * ticks and a key; on release the object is placed again from the song's values. The note is
 * looked up by its note-on id each time, so a note that has gone is skipped. The keyboard strip
 * and the ruler label at the end are independent of this.
 */
#include "editor/note_objects.h"

#include <cmath>
#include <cstdio>

#include "editor/level_editor_controller.h"
#include "platform/camera/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/material.h"
#include "platform/engine/mesh.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/os/haptics.h"
#include "platform/tween/tween.h"

namespace zv::editor {

// Drum names cover channel 9, notes 35 to 81: note 38 is entry 3, "Snare 1". Other notes on that
// channel fall through to pitch names. There 60 gives class 0 and octave 60 / 12 - 1 = 4, so "C4";
// values outside 0..127 are clamped first.
std::string NoteName(int note, int channel) {
    static const char* const kClasses[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                           "F#", "G",  "G#", "A",  "A#", "B"};
    // General MIDI kit names for the usual drum keys.
    static const char* const kDrums[] = {
        "Bass Drum 2",   "Bass Drum 1",     "Side Stick",     "Snare 1",     "Hand Clap",
        "Snare 2",       "Low Tom 2",       "Closed Hi-hat",  "Low Tom 1",   "Pedal Hi-hat",
        "Mid Tom 2",     "Open Hi-hat",     "Mid Tom 1",      "High Tom 2",  "Crash 1",
        "High Tom 1",    "Ride 1",          "Chinese",        "Ride Bell",   "Tambourine",
        "Splash",        "Cowbell",         "Crash 2",        "Vibraslap",   "Ride 2",
        "High Bongo",    "Low Bongo",       "Mute Conga",     "High Conga",  "Low Conga",
        "High Timbale",  "Low Timbale",     "High Agogo",     "Low Agogo",   "Cabasa",
        "Maracas",       "Short Whistle",   "Long Whistle",   "Short Guiro", "Long Guiro",
        "Claves",        "High Wood Block", "Low Wood Block", "Mute Cuica",  "Open Cuica",
        "Mute Triangle", "Open Triangle"};
    if (channel == 9 && note >= 35 && note < 35 + int(std::size(kDrums)))
        return kDrums[note - 35];
    note = std::clamp(note, 0, 127);
    return std::string(kClasses[note % 12]) + std::to_string(note / 12 - 1);
}

namespace {

// Each call makes a new material, so Paint can recolour one note without touching the others.
// Transparent blending is needed for the 0.3 alpha that SetDisabled sets.
MaterialPtr FlatMaterial(Color c) {
    auto m = std::make_shared<Material>();
    m->color = c;
    m->lit = false;
    m->fog = false;
    m->rim = 0;
    m->blend = BlendMode::Transparent;
    return m;
}

constexpr float kRowHeight = 0.86f;  // of one note row, a gap between neighbours

// Truncated like the position it comes from, but a snapped 3.6 held as 3.5999 is still 360.
int64_t WholeTicks(float units, int ticksPerUnit) {
    // At 100 ticks per unit, 3.6f is really about 3.5999999 and gives 359.99999; the added 0.001
    // lifts it to 360 before truncation. A true 359.9 still becomes 359.
    return int64_t(double(units) * ticksPerUnit + 1e-3);
}

}  // namespace

// The bar's left edge is the container's origin, so the container's position gives the note's
// start and key, and the handle's distance from it gives the length. The selection callbacks
// capture the component by reference and are held in its own bag_.
NoteContainerContoller& NoteContainerContoller::Create(GameObject& o, LevelEditorController& editor,
                                                       int noteOn, Color trackColor) {
    Engine& engine = o.engine();
    NoteContainerContoller& n = o.AddComponent<NoteContainerContoller>();
    n.editor = &editor;
    n.noteOnEvent = noteOn;
    n.defaultColor = trackColor;

    // The body: the container itself is selected and dragged, the bar is its child.
    TouchSelectable& bodySelect = o.AddComponent<TouchSelectable>();
    n.notePlaneDragTranslate = &o.AddComponent<DragTranslate>();
    GameObject& body = engine.CreateObject("Body", &o.transform());
    n.notePlaneController = &body.AddComponent<NotePlaneController>();
    // The selectable sits on the container while this controller sits on the body child. Scaling
    // the body therefore doesn't resize the touch box, and SetDuration and SetSizeX must set both.
    n.notePlaneController->selectable = &bodySelect;
    n.notePlaneController->note = &n;
    n.spriteRenderer =
        &body.AddComponent<MeshRenderer>(Mesh::SharedBox(), FlatMaterial(trackColor));

    GameObject& plane = engine.CreateObject("Handle Plane", &o.transform());
    n.handlePlane = &plane.AddComponent<DragSurface>();
    // The bounds themselves are set in SetDuration, which limits how far left the handle can go.
    n.handlePlane->bounded = true;
    GameObject& handle = engine.CreateObject("Handle", &o.transform());
    TouchSelectable& handleSelect = handle.AddComponent<TouchSelectable>();
    handleSelect.boxSize = Vec3(0.5f, kRowHeight, 0.4f);
    n.handleDragTranslate = &handle.AddComponent<DragTranslate>();
    n.handleDragTranslate->surface = n.handlePlane;
    n.noteResizeHandleController = &handle.AddComponent<NoteResizeHandleController>();
    n.noteResizeHandleController->selectable = &handleSelect;
    n.noteResizeHandleController->note = &n;
    // The visible bar is a scaled child, 0.16 wide, so the handle itself stays unscaled and keeps
    // its wider 0.5 touch box.
    GameObject& grip = engine.CreateObject("Grip", &handle.transform());
    grip.transform().localScale = Vec3(0.16f, kRowHeight * 0.7f, 0.1f);
    n.handleRenderer = &grip.AddComponent<MeshRenderer>(Mesh::SharedBox(),
                                                        FlatMaterial(Color::FromHex("#FFFFFF")));

    n.bag_ += bodySelect.onSelected.Subscribe([&n] {
        n.bodyHeld_ = true;
        n.OnTouchSelected();
    });
    n.bag_ += bodySelect.onDeselected.Subscribe([&n] {
        // The flag is cleared before the call because OnReleased returns early while Held() is
        // still true.
        n.bodyHeld_ = false;
        n.OnReleased();
    });
    n.bag_ += handleSelect.onSelected.Subscribe([&n] {
        n.handleHeld_ = true;
        n.OnTouchSelected();
    });
    n.bag_ += handleSelect.onDeselected.Subscribe([&n] {
        n.handleHeld_ = false;
        n.OnReleased();
    });
    // Without a matching event the text stays empty and the width keeps its default of 1; Start
    // then logs the error.
    const TrackEvent* on = editor.mfw.Find(noteOn);
    if (on) {
        n.noteText = NoteName(on->key, on->channel);
        n.SetDuration(editor.mfw.Length(*on));
    }
    n.Paint();
    return n;
}

void NoteContainerContoller::Start() {
    if (!editor || !editor->mfw.Find(noteOnEvent)) {
        log::Error("Note on event should be set");
        return;
    }
    Paint();
}

bool NoteContainerContoller::Held() const {
    return bodyHeld_ || handleHeld_;
}

void NoteContainerContoller::Paint() {
    if (spriteRenderer)
        spriteRenderer->material().color = selected ? selectedColor : defaultColor;
}

// The fade is stored in defaultColor, so a note that is selected at the time still shows
// selectedColor at full strength. The piece pointers are used unchecked, so Create must have run.
void NoteContainerContoller::SetDisabled(bool d) {
    disabled_ = d;
    notePlaneController->selectable->SetEnabled(!d);
    noteResizeHandleController->gameObject().SetActive(!d);
    defaultColor.a = d ? 0.3f : 1.f;
    Paint();
}

void NoteContainerContoller::OnTouchSelected() {
    selected = true;
    Paint();
    if (editor) {
        editor->SetActiveNoteContainer(this);
        editor->BeginGesture();
        editor->PlayOneNote(noteOnEvent);
    }
    StartBounceAnimation();
}

// Does nothing while the other piece, body or handle, is still held. EndGesture runs even when the
// note is no longer in the song, so the gesture is closed either way.
void NoteContainerContoller::OnReleased() {
    if (Held() || !editor)
        return;
    if (const TrackEvent* on = editor->mfw.Find(noteOnEvent)) {
        // The bar settles on its row and its exact length.
        Vec3 p = transform().position();
        // Dragging leaves the object between rows and ticks, so it goes back to the stored values:
        // tick 360 at 100 ticks per unit lands on x = 3.6. The z of the track is kept.
        p.y = float(on->key) / float(editor->notesPerUnit);
        p.x = float(on->tick) / float(editor->ticksPerUnit);
        transform().SetPosition(p);
        SetDuration(editor->mfw.Length(*on));
    }
    editor->EndGesture();
}

// Selection coming from the editor: unlike a touch, it neither reports back through
// SetActiveNoteContainer nor begins a gesture.
void NoteContainerContoller::OnEditorSelect() {
    selected = true;
    Paint();
    if (editor)
        editor->PlayOneNote(noteOnEvent);
    StartBounceAnimation();
}

void NoteContainerContoller::OnEditorDeselect() {
    selected = false;
    Paint();
}

void NoteContainerContoller::StartBounceAnimation() {
    // An earlier bounce may have stopped halfway, so it is ended and the scale reset; otherwise
    // the new punch would start from a distorted size.
    tween::KillTarget(&transform());
    transform().localScale = Vec3(1);
    const float w = std::max(width_, 0.01f);
    // Dividing by the width makes long and short notes bulge by the same 0.1 units: at width 4 the
    // scale rises by 0.025, and 4 x 0.025 = 0.1. The floor of 0.01 keeps a zero width from
    // dividing by zero.
    tween::PunchScale(transform(), Vec3(0.1f / w, 0.1f, 0.1f), 0.3, 1, 1).SetLink(gameObject());
}

void NoteContainerContoller::SetDuration(int64_t noteLength) {
    const float w = float(noteLength) / float(editor ? editor->ticksPerUnit : 100);
    width_ = w;
    Transform& body = notePlaneController->transform();
    body.localPosition = Vec3(w * 0.5f, 0.5f, 0);
    body.localScale = Vec3(w, kRowHeight, 0.2f);
    TouchSelectable& s = *notePlaneController->selectable;
    s.boxCenter = Vec3(w * 0.5f, 0.5f, 0);
    s.boxSize = Vec3(w, kRowHeight, 0.2f);
    Transform& handle = noteResizeHandleController->transform();
    handle.localPosition = Vec3(w, 0.5f, -0.5f);  // nearer the camera than the body
    const float tick = 1.f / float(editor ? editor->ticksPerUnit : 100);
    // The shortest length the handle allows is one tick or one snap step, whichever is larger, so
    // a drag can't reach zero. Equal y limits hold the handle to the middle of the row.
    handlePlane->minLocal = Vec2(std::max(tick, handlePlane->snapX), 0.5f);
    handlePlane->maxLocal = Vec2(1e6f, 0.5f);
}

// The dragging counterpart of SetDuration: it also writes the length to the song. The handle isn't
// moved here, because during a drag its position is where the width came from.
void NoteContainerContoller::SetSizeX(float units) {
    width_ = units;
    Transform& body = notePlaneController->transform();
    body.localPosition = Vec3(units * 0.5f, 0.5f, 0);
    body.localScale = Vec3(units, kRowHeight, 0.2f);
    notePlaneController->selectable->boxCenter = Vec3(units * 0.5f, 0.5f, 0);
    notePlaneController->selectable->boxSize = Vec3(units, kRowHeight, 0.2f);
    if (!editor)
        return;
    // A note-on without a paired note-off has no length to set, so only the drawing changes.
    if (const TrackEvent* on = editor->mfw.Find(noteOnEvent); on && on->pair >= 0)
        editor->mfw.SetLength(noteOnEvent, WholeTicks(units, editor->ticksPerUnit));
}

void NoteContainerContoller::SetNotePosition(Vec3 pos) {
    if (!editor)
        return;
    editor->mfw.MoveNote(noteOnEvent, WholeTicks(pos.x, editor->ticksPerUnit));
    // Rounding down fits rows that span y to y+1: with one note per unit, y = 60.7 is still note
    // 60. Negative positions also round down and are then clamped to 0.
    SetNoteValue(int(std::floor(pos.y * float(editor->notesPerUnit))));
}

// Update calls this each frame of a drag, so the early return on an unchanged key is what limits
// the sound and the haptic tap to actual row changes. The clamp comes before the narrowing to
// uint8_t, which would otherwise wrap.
void NoteContainerContoller::SetNoteValue(int n) {
    TrackEvent* on = editor ? editor->mfw.Find(noteOnEvent) : nullptr;
    n = std::clamp(n, 0, 127);
    if (!on || on->key == n)
        return;
    on->key = uint8_t(n);
    // The paired note-off takes the same key, as a MIDI note-off ends the note with its own key
    // number.
    if (TrackEvent* off = on->pair >= 0 ? editor->mfw.Find(on->pair) : nullptr)
        off->key = uint8_t(n);
    editor->PlayOneNote(noteOnEvent);
    noteText = NoteName(n, on->channel);
    os::Haptics::Instance().Play(os::HapticPreset::LightImpact);
}

// The body goes first: if both pieces are held, the note moves and its length is left alone.
void NoteContainerContoller::Update() {
    if (bodyHeld_)
        SetNotePosition(transform().position());
    else if (handleHeld_)
        // Measured in world units: the bounce may still be scaling the object.
        SetSizeX(noteResizeHandleController->transform().position().x - transform().position().x);
}

// ---------------------------------------------------------------- keyboard strip and ruler

void PianoRollController::Awake() {
    if (Camera* c = camera ? camera : Camera::main())
        screenAspect = float(c->pixelWidth()) / float(std::max(1, c->pixelHeight()));
}

// orthographicSize is half the view height. With size 5, aspect 1.6 and the camera at x = 12, the
// view is 16 wide and its left edge is 4; a threshold of 1 puts the strip at 3. At camera x = 6
// the result would be -3, so StripX holds it at -2.
void PianoRollController::LateUpdate() {
    Camera* c = camera ? camera : Camera::main();
    if (!c)
        return;
    screenAspect = float(c->pixelWidth()) / float(std::max(1, c->pixelHeight()));
    const float height = 2 * c->orthographicSize;
    const float left = c->transform().position().x - height * screenAspect * 0.5f;
    Vec3 p = transform().position();
    p.x = StripX(left, threshold);
    transform().SetPosition(p);
}

// Counts bars of four quarters from zero: x = 19.2 at 100 ticks per unit is 1920 ticks, with 480
// per quarter 4 quarters, and so "1.0". A zero ticksPerQuarter is treated as 1 to avoid dividing
// by zero.
std::string TimeTickController::Label(float x, int ticksPerUnit, int ticksPerQuarter) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f",
                  double(x) * ticksPerUnit / double(std::max(1, ticksPerQuarter)) * 0.25);
    return buf;
}

}  // namespace zv::editor
