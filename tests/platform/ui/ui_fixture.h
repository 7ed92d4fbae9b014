// A headless engine with a 1000 x 2000 screen, an event system and a helper to tap and
// drag with injected touches.
#pragma once
#include <gtest/gtest.h>

#include <ostream>

#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"

namespace zv {
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}
}  // namespace zv

namespace zv::testing {

struct UiFixture : ::testing::Test {
    Engine engine;
    EventSystem* events = nullptr;
    Canvas* canvas = nullptr;

    void SetUp() override {
        Screen::Set(1000, 2000, 160);
        events = &EnsureEventSystem();
        canvas = &CreateCanvas("Canvas");
        engine.Step();
    }

    RectTransform& Root() { return RectTransform::Of(canvas->gameObject()); }

    // A widget at a pixel box (canvas scale 1), anchored bottom-left.
    RectTransform& Box(const std::string& name, Rect r, RectTransform* parent = nullptr) {
        RectTransform& rt = CreateUiObject(name, parent ? parent : &Root());
        rt.anchorMin = rt.anchorMax = Vec2(0);
        rt.pivot = Vec2(0);
        rt.anchoredPosition = {r.x, r.y};
        rt.sizeDelta = {r.width, r.height};
        return rt;
    }
    Button& MakeButton(const std::string& name, Rect r, RectTransform* parent = nullptr) {
        RectTransform& rt = Box(name, r, parent);
        rt.gameObject().AddComponent<Image>();
        return rt.gameObject().AddComponent<Button>();
    }

    void Touch(int finger, Vec2 p, TouchPhase phase) {
        engine.input().InjectTouch(finger, p, phase);
        engine.Step();
    }
    void Tap(Vec2 p, int finger = 0) {
        Touch(finger, p, TouchPhase::Began);
        Touch(finger, p, TouchPhase::Ended);
    }
    // Press at a, move to b in `steps` frames, release.
    void Drag(Vec2 a, Vec2 b, int steps = 10, int finger = 0) {
        Touch(finger, a, TouchPhase::Began);
        for (int i = 1; i <= steps; ++i)
            Touch(finger, a + (b - a) * (float(i) / float(steps)), TouchPhase::Moved);
        Touch(finger, b, TouchPhase::Ended);
    }
};

}  // namespace zv::testing
