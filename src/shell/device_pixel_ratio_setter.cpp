/*
 * Compares the screen's size and density with the values last applied, once per update, and on a
 * difference writes a new factor to the CanvasScaler on the same object. Enabling applies
 * unconditionally, so the first factor doesn't wait for a change.
 */
#include "shell/device_pixel_ratio_setter.h"

#include <algorithm>
#include <cmath>

#include "platform/camera/screen.h"
#include "platform/ui/canvas.h"

namespace zv {

float DevicePixelRatioSetter::ScaleFactorFor(float dpi) {
    const double ratio = double(dpi) / kReferenceDpi;
    double whole = std::floor(ratio);
    const double rest = ratio - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0))
        whole += 1;
    // A factor of 0 would collapse the canvas to nothing (and divide by zero in its size).
    return float(std::max(1.0, whole));
}

float DevicePixelRatioSetter::FitScaleFactor(float dpi, int width, int height, Vec2 minCanvas) {
    const float density = ScaleFactorFor(dpi);
    if (width <= 0 || height <= 0 || minCanvas.x <= 0 || minCanvas.y <= 0)
        return density;
    const float fit = std::min(float(width) / minCanvas.x, float(height) / minCanvas.y);
    // At 320 dpi the density gives 2. A 1000 x 600 window fits min(1000/720, 600/400) = 1.39,
    // which wins; a 1600 x 900 window fits 2.22, so 2 stays.
    return std::min(density, std::max(fit, 0.25f));
}

void DevicePixelRatioSetter::OnEnable() {
    Apply();
}

void DevicePixelRatioSetter::Update() {
    if (Screen::width() != width_ || Screen::height() != height_ || Screen::dpi() != dpi_)
        Apply();
}

void DevicePixelRatioSetter::Apply() {
    width_ = Screen::width();
    height_ = Screen::height();
    dpi_ = Screen::dpi();
    if (auto* scaler = gameObject().GetComponent<CanvasScaler>())
        scaler->scaleFactor = FitScaleFactor(dpi_, width_, height_, minCanvas);
}

}  // namespace zv
