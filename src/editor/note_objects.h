// The piano roll's pieces: a note object (body and resize handle, selected, dragged in time
// and pitch, resized through the platform's gestures), the keyboard strip that keeps to the
// view's left edge, and the time ruler's labels. World units: x = ticks / ticksPerUnit,
// y = note number / notesPerUnit (a note's row spans y..y+1), z = unitsPerTrack x track.
#pragma once
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/object.h"
#include "platform/ui/gestures.h"

namespace zv {
class MeshRenderer;
class Camera;
}  // namespace zv

namespace zv::editor {

class LevelEditorController;

// "C4" for 60; the percussion name on channel 9.
std::string NoteName(int note, int channel);

class NoteContainerContoller;

class NotePlaneController : public Component {
  public:
    TouchSelectable* selectable = nullptr;
    NoteContainerContoller* note = nullptr;

  protected:
    bool wantsUpdate() const override { return false; }
};

class NoteResizeHandleController : public Component {
  public:
    TouchSelectable* selectable = nullptr;
    NoteContainerContoller* note = nullptr;

  protected:
    bool wantsUpdate() const override { return false; }
};

class NoteContainerContoller : public Component {
  public:
    LevelEditorController* editor = nullptr;
    int noteOnEvent = -1;  // the note-on's id in the editor's song
    NotePlaneController* notePlaneController = nullptr;
    DragTranslate* notePlaneDragTranslate = nullptr;
    DragSurface* handlePlane = nullptr;
    NoteResizeHandleController* noteResizeHandleController = nullptr;
    DragTranslate* handleDragTranslate = nullptr;
    MeshRenderer* spriteRenderer = nullptr;
    MeshRenderer* handleRenderer = nullptr;
    std::string noteText;
    Color defaultColor = Color::White();
    Color selectedColor = Color::FromHex("#FFE066");
    bool selected = false;

    bool Disabled() const { return disabled_; }
    void SetDisabled(bool d);
    void OnEditorSelect();
    void OnEditorDeselect();
    void StartBounceAnimation();
    void SetDuration(int64_t noteLength);
    void SetSizeX(float units);
    void SetNotePosition(Vec3 pos);
    void SetNoteValue(int note);
    // Width in world units of the shown length.
    float width() const { return width_; }
    // Body or handle held by a finger.
    bool Held() const;

    // Builds a note object's pieces under `object` (the editor sets the rest).
    static NoteContainerContoller& Create(GameObject& object, LevelEditorController& editor,
                                          int noteOn, Color trackColor);

  protected:
    void Start() override;
    void Update() override;

  private:
    void Paint();
    void OnTouchSelected();
    void OnReleased();
    bool disabled_ = false;
    bool bodyHeld_ = false, handleHeld_ = false;
    float width_ = 1;
    SubscriptionBag bag_;
};

// The keyboard strip: keeps to the view's left edge, never left of x = -2.
class PianoRollController : public Component {
  public:
    Camera* camera = nullptr;
    float threshold = 1;
    float screenAspect = 16.f / 9.f;
    // The strip's x for a view whose left edge is at `leftEdge`.
    static float StripX(float leftEdge, float threshold) {
        return leftEdge - threshold > -2 ? leftEdge - threshold : -2;
    }

  protected:
    void Awake() override;
    void LateUpdate() override;
};

// A time ruler label: its position as a bar number, one decimal.
class TimeTickController : public Component {
  public:
    std::string text;
    static std::string Label(float x, int ticksPerUnit, int ticksPerQuarter);

  protected:
    bool wantsUpdate() const override { return false; }
};

}  // namespace zv::editor
