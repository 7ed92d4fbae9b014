// A button whose state tint reaches every graphic below it (icon, label, frame), not just
// one target graphic, so composite buttons dim and highlight as one.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/controls.h"

namespace zv {

class MultiImageButton : public Button {
  public:
    // The graphics it tints: everything below the button when first needed, then kept.
    const std::vector<Graphic*>& graphics();

  protected:
    void DoStateTransition(SelectionState state, bool instant) override;

  private:
    struct Kept {
        Graphic* graphic;
        std::weak_ptr<int> alive;
    };
    bool collected_ = false;
    std::vector<Kept> kept_;
    std::vector<Graphic*> live_;
};

}  // namespace zv
