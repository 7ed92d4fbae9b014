// Sizes a canvas for the screen's pixel density: one canvas unit is one density-independent
// pixel (1/160 inch), the factor rounded to a whole number so edges stay crisp.
#pragma once
#include "platform/engine/object.h"

namespace zv {

class DevicePixelRatioSetter : public Component {
  public:
    static constexpr float kReferenceDpi = 160.f;

    // dpi / 160 rounded to the nearest whole number, halves to the even one (1.5 -> 2,
    // 2.5 -> 2); never below 1, so a low-density window still shows its canvas.
    static float ScaleFactorFor(float dpi);

  protected:
    void OnEnable() override;
    bool wantsUpdate() const override { return false; }
};

}  // namespace zv
