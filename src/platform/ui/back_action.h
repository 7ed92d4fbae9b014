// What Escape (the back key) does on a screen. One press runs one action: of the shown ones,
// the action on the topmost canvas, last in that canvas's draw order, so a dialog or panel
// drawn over a screen takes the key before the screen under it. A focused text field keeps
// the press for itself. The event system dispatches; screens only say what back means.
#pragma once
#include <functional>

#include "platform/engine/object.h"

namespace zv {

class Button;

class BackAction : public Component {
  public:
    // Empty: the press is taken and nothing happens (a screen that must be answered).
    std::function<void()> onBack;

    // The action a press would run now in the current engine; null when none is shown.
    static BackAction* Top();
    // Runs Top()'s action; false when there was none.
    static bool Dispatch();

    // On `screen`: back presses `button` while it is shown and can be pressed.
    static BackAction& Presses(GameObject& screen, Button& button);
    // On `screen`: back runs `action`.
    static BackAction& Runs(GameObject& screen, std::function<void()> action);

  protected:
    bool wantsUpdate() const override { return false; }
};

}  // namespace zv
