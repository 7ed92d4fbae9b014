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

void DevicePixelRatioSetter::OnEnable() {
    if (auto* scaler = gameObject().GetComponent<CanvasScaler>())
        scaler->scaleFactor = ScaleFactorFor(Screen::dpi());
}

}  // namespace zv
