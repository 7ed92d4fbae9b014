// Sizes a canvas for the screen's pixel density: one canvas unit is one density-independent
// pixel (1/160 inch), the factor rounded to a whole number so edges stay crisp. A window too
// small for the panels at that factor scales them down to fit, and a resized or moved window
// is fitted again.
#pragma once
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace zv {

class DevicePixelRatioSetter : public Component {
  public:
    static constexpr float kReferenceDpi = 160.f;

    // dpi / 160 rounded to the nearest whole number, halves to the even one (1.5 -> 2,
    // 2.5 -> 2); never below 1, so a low-density window still shows its canvas.
    static float ScaleFactorFor(float dpi);

    // The smallest canvas the shell's panels are laid out for (its dialogs are 640 x 340).
    static constexpr float kMinCanvasWidth = 720.f, kMinCanvasHeight = 400.f;
    // The density's factor, lowered so a `width` x `height` pixel window still holds the
    // smallest canvas (`minCanvas`, in canvas units).
    static float FitScaleFactor(float dpi, int width, int height,
                                Vec2 minCanvas = Vec2(kMinCanvasWidth, kMinCanvasHeight));

    // This canvas's smallest size, for a screen whose panels need more room.
    Vec2 minCanvas{kMinCanvasWidth, kMinCanvasHeight};

  protected:
    void OnEnable() override;
    void Update() override;

  private:
    void Apply();
    int width_ = 0, height_ = 0;
    float dpi_ = 0;
};

}  // namespace zv
