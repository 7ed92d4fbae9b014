// Touches, the pointer and keys as the game reads them each frame. The window (or a
// test) injects raw events; BeginFrame turns them into this frame's state.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/math.h"

namespace zv {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{0};       // pixels, origin bottom-left as the UI uses
    Vec2 deltaPosition{0};  // since last frame
    TouchPhase phase = TouchPhase::Began;
};

enum class Key : uint8_t {
    Escape,  // the back key
    Left,
    Right,
    Up,
    Down,
    A,
    D,
    W,
    S,
    Space,
    Enter,
    Backspace,
    Delete,
    Tab,
    F11,
    Ctrl,   // either Control key
    Shift,  // either Shift key
    Z,
    Y,
    PageUp,
    PageDown,
    Home,
    End,
    Count
};

class Input {
  public:
    // Raw events; they take effect at the next BeginFrame, in order.
    void InjectTouch(int fingerId, Vec2 position, TouchPhase phase);
    void InjectKey(Key key, bool down);
    void InjectText(const std::string& utf8);
    void InjectPointer(Vec2 position);
    // Wheel or touchpad scrolling in lines: y > 0 away from the user, x > 0 to the right.
    void InjectScroll(Vec2 lines) { pendingScroll_ += lines; }
    // Files dropped onto the window.
    void InjectDrop(const std::string& path) { pendingDrops_.push_back(path); }
    // A gamepad stick or similar, -1..1 to the right.
    void InjectSteerAxis(float value) { pendingAxis_ = value; }
    // The application's notices from the window: minimised (true) or restored, focus gained
    // (true) or lost. They are raised at the next BeginFrame.
    void InjectApplicationPause(bool paused) { pendingNotices_.push_back({false, paused}); }
    void InjectApplicationFocus(bool focus) { pendingNotices_.push_back({true, focus}); }
    Event<bool> onApplicationPause;
    Event<bool> onApplicationFocus;
    void Clear();

    void BeginFrame();

    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return int(touches_.size()); }
    const Touch* FindTouch(int fingerId) const;

    bool GetKey(Key k) const { return held_[size_t(k)]; }
    bool GetKeyDown(Key k) const { return down_[size_t(k)]; }
    bool GetKeyUp(Key k) const { return up_[size_t(k)]; }
    bool BackPressed() const { return GetKeyDown(Key::Escape); }
    // Text typed this frame (for input fields).
    const std::string& text() const { return text_; }

    Vec2 pointerPosition() const { return pointer_; }
    // Scrolling this frame, in lines, at the pointer.
    Vec2 scrollDelta() const { return scroll_; }
    // Files dropped onto the window this frame.
    const std::vector<std::string>& drops() const { return drops_; }
    float steerAxis() const { return axis_; }

  private:
    struct Raw {
        enum Kind { Touch, Key, Pointer } kind;
        int id;
        Vec2 pos;
        TouchPhase phase;
        zv::Key key;
        bool down;
    };
    std::vector<Raw> pending_;
    struct Notice {
        bool focus;  // else pause
        bool on;
    };
    std::vector<Notice> pendingNotices_;
    std::string pendingText_, text_;
    float pendingAxis_ = 0, axis_ = 0;
    Vec2 pendingScroll_{0}, scroll_{0};
    std::vector<Touch> touches_;
    std::array<bool, size_t(Key::Count)> held_{}, down_{}, up_{};
    Vec2 pointer_{0};
    std::vector<std::string> pendingDrops_, drops_;
};

}  // namespace zv
