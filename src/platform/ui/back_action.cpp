/*
 * Picks the action by scanning root canvases front to back and stopping at the first that holds a
 * shown one; Dispatch runs it, and Presses builds on Runs to attach one.
 */
#include "platform/ui/back_action.h"

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"

namespace zv {
namespace {

// The last shown action under `o` in tree order, which is draw order.
BackAction* LastShown(const GameObject& o) {
    // activeSelf is enough here: the search starts from canvases that AllInDrawOrder found active,
    // and the recursion checks each level below.
    if (!o.activeSelf() || o.destroyed())
        return nullptr;
    BackAction* found = nullptr;
    for (auto& c : o.components())
        if (auto* a = dynamic_cast<BackAction*>(c.get()); a && a->enabled() && !a->destroyed())
            found = a;
    // Children are searched after the object's own components, so a nested action replaces its
    // parent's.
    for (Transform* child : o.transform().children())
        if (BackAction* a = LastShown(child->gameObject()))
            found = a;
    return found;
}

}  // namespace

BackAction* BackAction::Top() {
    const std::vector<Canvas*> canvases = Canvas::AllInDrawOrder();
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        if ((*it)->renderMode == Canvas::RenderMode::WorldSpace)
            continue;
        if (BackAction* a = LastShown((*it)->gameObject()))
            return a;
    }
    return nullptr;
}

bool BackAction::Dispatch() {
    BackAction* a = Top();
    if (!a)
        return false;
    if (a->onBack) {
        // The action may destroy its own object: run a copy.
        std::function<void()> run = a->onBack;
        run();
    }
    return true;
}

BackAction& BackAction::Presses(GameObject& screen, Button& button) {
    // The lambda can outlive the button, so the lifetime handle is tested before b is used.
    std::weak_ptr<int> alive = button.gameObject().lifetime();
    Button* b = &button;
    return Runs(screen, [b, alive] {
        if (!alive.expired() && b->isActiveAndEnabled())
            b->Press();
    });
}

BackAction& BackAction::Runs(GameObject& screen, std::function<void()> action) {
    BackAction& a = screen.AddComponent<BackAction>();
    a.onBack = std::move(action);
    return a;
}

}  // namespace zv
