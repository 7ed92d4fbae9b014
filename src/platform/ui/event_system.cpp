/*
 * Turns touches, the wheel and the back press into calls on PointerHandler components. Process
 * runs its work once per frame and hands touches to Down, Move or Up by phase. Down hit-tests the
 * point, finds the press and drag handlers and keeps them in presses_ under the finger id; Move
 * and Up work from that record, so a finger stays bound to the handlers it started on. A handler
 * may vanish between events, so a lifetime token is kept beside its pointer and checked through
 * Usable before a call.
 */
#include "platform/ui/event_system.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/ui/back_action.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

namespace zv {
namespace {

// The token is tested before the pointer is followed: once it has expired, not even
// isActiveAndEnabled may be called on c.
bool Usable(Component* c, const std::weak_ptr<int>& alive) {
    return c && !alive.expired() && c->isActiveAndEnabled() && !c->gameObject().destroyed();
}

bool FieldFocused(GameObject* o) {
    const InputField* f = o ? o->GetComponent<InputField>() : nullptr;
    return f && f->isFocused();
}

PointerHandler* AsHandler(Component* c) {
    return ComponentCast<PointerHandler>(c);
}

// The first handler up the tree from `o` that takes events of `kind`.
Component* FindHandler(GameObject* o, unsigned kind) {
    // Starts at the hit object itself and asks what each component takes at this moment, so press
    // and drag can resolve to different levels: a Button inside a parent that takes kDrag gets the
    // press, the parent the drag.
    for (Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
        for (auto& c : t->gameObject().components())
            if (auto* h = AsHandler(c.get());
                h && c->isActiveAndEnabled() && (h->pointerEvents() & kind))
                return c.get();
    return nullptr;
}

}  // namespace

std::vector<EventSystem*>& EventSystem::registry() {
    static std::vector<EventSystem*> all;
    return all;
}

EventSystem::~EventSystem() {
    std::erase(registry(), this);
}

void EventSystem::OnEnable() {
    registry().push_back(this);
}

void EventSystem::OnDisable() {
    std::erase(registry(), this);
    presses_.clear();
}

EventSystem* EventSystem::current() {
    Engine* e = Engine::Current();
    for (EventSystem* s : registry())
        if (&s->engine() == e && s->isActiveAndEnabled())
            return s;
    return nullptr;
}

EventSystem& EnsureEventSystem() {
    if (EventSystem* s = EventSystem::current())
        return *s;
    Engine* e = Engine::Current();
    if (!e)
        throw std::logic_error("the event system needs a running engine");
    GameObject& o = e->CreateObject("[EventSystem]");
    e->DontDestroyOnLoad(o);
    return o.AddComponent<EventSystem>();
}

std::vector<Graphic*> EventSystem::RaycastAll(Vec2 p) const {
    std::vector<Graphic*> hits;
    auto canvases = Canvas::AllInDrawOrder();
    // Both loops run backwards because what is drawn last lies on top; RaycastTop relies on the
    // first hit being the topmost.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        Canvas* c = *it;
        if (c->renderMode == Canvas::RenderMode::WorldSpace)
            continue;
        auto* ray = c->gameObject().GetComponent<GraphicRaycaster>();
        if (!ray || !ray->enabled())
            continue;
        auto graphics = c->GraphicsInDrawOrder();
        for (auto g = graphics.rbegin(); g != graphics.rend(); ++g)
            if ((*g)->raycastTarget && (*g)->isActiveAndEnabled() &&
                GroupBlocksRaycasts((*g)->gameObject()) && (*g)->Raycast(p))
                hits.push_back(*g);
    }
    return hits;
}

Graphic* EventSystem::RaycastTop(Vec2 p) const {
    auto hits = RaycastAll(p);
    return hits.empty() ? nullptr : hits.front();
}

bool EventSystem::IsTouchOverUI(int fingerId) const {
    // A tracked finger keeps the answer found at its press: a touch that began on a widget still
    // counts as over the UI after sliding off it, and one that began on the scene never starts to
    // count.
    if (auto it = presses_.find(fingerId); it != presses_.end())
        return it->second.overUI;
    if (const Touch* t = engine().input().FindTouch(fingerId))
        return IsPointerOverUI(t->position);
    return false;
}

GameObject* EventSystem::selectedGameObject() const {
    return selected_ && !selectedAlive_.expired() && !selected_->destroyed() ? selected_ : nullptr;
}

void EventSystem::SetSelectedGameObject(GameObject* o) {
    selected_ = o;
    selectedAlive_ = o ? o->lifetime() : std::weak_ptr<int>();
}

void EventSystem::Process() {
    uint64_t frame = engine().time().frameCount;
    // Update and a direct call can land in one frame; a second pass would deliver the same touches
    // twice.
    if (frame == processedFrame_)
        return;
    processedFrame_ = frame;
    for (const Touch& t : engine().input().touches()) {
        switch (t.phase) {
            case TouchPhase::Began:
                Down(t);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                Move(t);
                break;
            case TouchPhase::Ended:
                Up(t, false);
                break;
            case TouchPhase::Canceled:
                Up(t, true);
                break;
        }
    }
    // Comes after the touches, so a press in this frame has already moved the selection that the
    // back press checks.
    const Input& in = engine().input();
    if (in.scrollDelta() != Vec2(0))
        Scroll(in.scrollDelta());
    // A focused field lets go of the focus on its own, whether it updates before or after.
    if (in.BackPressed() && !FieldFocused(selectedGameObject()) && backUsedFrame_ != frame)
        BackAction::Dispatch();
}

void EventSystem::UseBackPress() {
    // A frame number instead of a flag, so the mark lapses by itself in the next frame.
    backUsedFrame_ = engine().time().frameCount;
}

// The wheel goes to the innermost scroller under the pointer that can move that way.
void EventSystem::Scroll(Vec2 lines) {
    Graphic* top = RaycastTop(engine().input().pointerPosition());
    PointerEventData data;
    data.position = engine().input().pointerPosition();
    data.scrollDelta = lines;
    // One data object travels up the chain; the first handler that sets used stops both loops.
    for (Transform* t = top ? &top->transform() : nullptr; t && !data.used; t = t->parent())
        for (auto& c : t->gameObject().components())
            if (auto* h = AsHandler(c.get());
                h && c->isActiveAndEnabled() && (h->pointerEvents() & PointerHandler::kScroll)) {
                h->OnScroll(data);
                if (data.used)
                    break;
            }
}

void EventSystem::Down(const Touch& t) {
    Press p;
    p.data.pointerId = t.fingerId;
    p.data.position = p.data.pressPosition = t.position;
    Graphic* top = RaycastTop(t.position);
    // A hit graphic counts even when no handler is found for it, so a plain panel still covers the
    // scene.
    p.overUI = top != nullptr;
    GameObject* hitObject = top ? &top->gameObject() : nullptr;
    p.pressHandler = FindHandler(hitObject, PointerHandler::kPress);
    p.dragHandler = FindHandler(hitObject, PointerHandler::kDrag);
    if (p.pressHandler)
        p.pressAlive = p.pressHandler->lifetime();
    if (p.dragHandler)
        p.dragAlive = p.dragHandler->lifetime();
    // A press moves keyboard focus to what was pressed (or nowhere).
    SetSelectedGameObject(p.pressHandler ? &p.pressHandler->gameObject() : nullptr);
    presses_[t.fingerId] = p;
    Press& stored = presses_[t.fingerId];
    if (Usable(stored.pressHandler, stored.pressAlive))
        AsHandler(stored.pressHandler)->OnPointerDown(stored.data);
}

void EventSystem::Move(const Touch& t) {
    auto it = presses_.find(t.fingerId);
    if (it == presses_.end())
        return;
    Press& p = it->second;
    p.data.delta = t.position - p.data.position;
    p.data.position = t.position;
    // Distance is measured from the press point, so slow movement adds up. With the threshold at
    // 10, a press at (100, 100) moved to (106, 108) has travelled exactly 10 and becomes a drag.
    if (!p.data.dragging && Usable(p.dragHandler, p.dragAlive) &&
        glm::length(t.position - p.data.pressPosition) >= dragThreshold) {
        p.data.dragging = true;
        if (p.pressHandler != p.dragHandler) {
            // The drag takes the pointer: the press ends without a click.
            if (Usable(p.pressHandler, p.pressAlive))
                AsHandler(p.pressHandler)->OnPointerUp(p.data);
            // Cleared so that Up sends this handler neither a second OnPointerUp nor a click.
            p.pressHandler = nullptr;
        }
        AsHandler(p.dragHandler)->OnBeginDrag(p.data);
    }
    if (p.data.dragging && Usable(p.dragHandler, p.dragAlive) && p.data.delta != Vec2(0))
        AsHandler(p.dragHandler)->OnDrag(p.data);
}

void EventSystem::Up(const Touch& t, bool canceled) {
    auto it = presses_.find(t.fingerId);
    if (it == presses_.end()) {
        // Pressed and released within one frame: the input shows only the end.
        if (canceled)
            return;
        Down(t);
        it = presses_.find(t.fingerId);
    }
    // The last stretch of movement is applied first; it may itself start the drag and so rule out
    // the click.
    Move(t);
    Press p = it->second;
    presses_.erase(it);
    p.data.position = t.position;
    if (Usable(p.pressHandler, p.pressAlive)) {
        auto* h = AsHandler(p.pressHandler);
        h->OnPointerUp(p.data);
        if (!canceled && !p.data.dragging) {
            Graphic* top = RaycastTop(t.position);
            // The release must resolve to the same press handler, not the same graphic: pressing a
            // button's label and letting go on its background is a click. Usable is asked again
            // because OnPointerUp may have destroyed or disabled the component.
            if (top && FindHandler(&top->gameObject(), PointerHandler::kPress) == p.pressHandler &&
                Usable(p.pressHandler, p.pressAlive))
                h->OnPointerClick(p.data);
        }
    }
    if (p.data.dragging && Usable(p.dragHandler, p.dragAlive))
        AsHandler(p.dragHandler)->OnEndDrag(p.data);
}

}  // namespace zv
