// Pointer and touch routing for the widget trees: each frame the event system hit-tests
// the touches against the canvases (topmost first), sends press, release, click and drag
// to the widget under the point, and tells scene code whether a point is over the UI so
// that blocked touches never reach the 3D scene.
#pragma once
#include <map>
#include <vector>

#include "platform/engine/input.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace zv {

class Graphic;

struct PointerEventData {
    int pointerId = 0;
    Vec2 position{0};
    Vec2 pressPosition{0};
    Vec2 delta{0};  // since the last event of this pointer
    bool dragging = false;
    // Wheel lines for OnScroll; a handler that moves sets `used`, else its parents get them.
    Vec2 scrollDelta{0};
    bool used = false;
};

// Mixed into components that take pointer events. The event system walks up from the
// hit graphic to the first handler that takes the kind of event.
class PointerHandler {
  public:
    enum : unsigned { kPress = 1, kDrag = 2, kScroll = 4 };
    virtual ~PointerHandler() = default;
    // Which events this handler takes right now (kPress: down, up, click; kDrag).
    virtual unsigned pointerEvents() const { return kPress; }
    virtual void OnPointerDown(PointerEventData&) {}
    virtual void OnPointerUp(PointerEventData&) {}
    virtual void OnPointerClick(PointerEventData&) {}
    virtual void OnBeginDrag(PointerEventData&) {}
    virtual void OnDrag(PointerEventData&) {}
    virtual void OnEndDrag(PointerEventData&) {}
    virtual void OnScroll(PointerEventData&) {}
};

class EventSystem : public Component {
  public:
    // Movement in pixels before a press becomes a drag.
    float dragThreshold = 10.f;

    ~EventSystem() override;
    // The enabled event system of the current engine; null when none.
    static EventSystem* current();

    // Graphics under a screen point, topmost first: only those that take hits (raycast
    // targets in canvases with a raycaster, groups that block raycasts).
    std::vector<Graphic*> RaycastAll(Vec2 screenPoint) const;
    Graphic* RaycastTop(Vec2 screenPoint) const;
    // True when a widget would take a touch at this point: scene code skips it.
    bool IsPointerOverUI(Vec2 screenPoint) const { return RaycastTop(screenPoint) != nullptr; }
    bool IsTouchOverUI(int fingerId) const;

    // The widget with keyboard focus (an input field), if any.
    GameObject* selectedGameObject() const;
    void SetSelectedGameObject(GameObject* object);

    // A focused field took this frame's back press: no screen's BackAction runs for it.
    void UseBackPress();

    // Routes this frame's touches and its back press; Update calls it, tests may too.
    void Process();

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override { Process(); }

  private:
    struct Press {
        Component* pressHandler = nullptr;
        std::weak_ptr<int> pressAlive;
        Component* dragHandler = nullptr;
        std::weak_ptr<int> dragAlive;
        PointerEventData data;
        bool overUI = false;
    };
    void Down(const Touch& t);
    void Move(const Touch& t);
    void Up(const Touch& t, bool canceled);
    void Scroll(Vec2 lines);

    std::map<int, Press> presses_;
    GameObject* selected_ = nullptr;
    std::weak_ptr<int> selectedAlive_;
    uint64_t processedFrame_ = ~uint64_t(0);
    uint64_t backUsedFrame_ = ~uint64_t(0);
    static std::vector<EventSystem*>& registry();
};

// The event system of the current engine, made (and kept across scene loads) on first use.
EventSystem& EnsureEventSystem();

}  // namespace zv
