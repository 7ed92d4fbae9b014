// Keeps a panel inside the screen's safe area (clear of notches and rounded corners) by
// anchoring it to that area's share of the canvas, and re-fits it in the first frame after
// the window turns or the safe area changes.
#pragma once
#include "platform/camera/screen.h"
#include "platform/engine/object.h"

namespace zv {

class SafeAreaSetter : public Component {
  public:
    // Fits the panel now.
    void Apply();

    ScreenOrientation lastOrientation() const { return orientation_; }
    const PixelRect& lastSafeArea() const { return safeArea_; }

  protected:
    void OnEnable() override { Apply(); }
    void Update() override;

  private:
    ScreenOrientation orientation_ = ScreenOrientation::AutoRotation;
    PixelRect safeArea_;
};

}  // namespace zv
