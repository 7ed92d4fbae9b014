/*
 * Turns pointer, keyboard and focus input into widget state, tint and change events. Selectable
 * derives one selection state from its own flags, its groups and the event system, and the other
 * widgets ask it whether they may react. Value setters store the value and refresh the visuals
 * before they notify, so listeners see a consistent widget. The input field counts caret and limit
 * in code points and converts to byte offsets when it edits the UTF-8 text.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"

namespace zv {

// ---------------------------------------------------------------- selectable

void Selectable::Awake() {
    if (!targetGraphic)
        targetGraphic = gameObject().GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    // Forced, because OnDisable resets state_ without tinting and an unchanged state would
    // otherwise be skipped.
    EvaluateState(true);
}

void Selectable::OnDisable() {
    // The target graphic may be going away with us; it is tinted again on enable.
    pressed_ = false;
    state_ = SelectionState::Normal;
}

void Selectable::SetInteractable(bool on) {
    if (interactable_ == on)
        return;
    interactable_ = on;
    if (!on)
        pressed_ = false;
    EvaluateState(false);
}

bool Selectable::IsInteractable() const {
    return interactable_ && isActiveAndEnabled() && GroupInteractable(gameObject());
}

void Selectable::EvaluateState(bool instant) {
    // The order sets priority: a disabled widget shows as disabled even while pressed or selected,
    // and pressed beats selected.
    SelectionState s = SelectionState::Normal;
    if (!IsInteractable())
        s = SelectionState::Disabled;
    else if (pressed_)
        s = SelectionState::Pressed;
    else if (EventSystem* es = EventSystem::current();
             es && es->selectedGameObject() == &gameObject())
        s = SelectionState::Selected;
    // Update calls this each frame; returning here keeps a running fade from being restarted.
    if (s == state_ && !instant)
        return;
    state_ = s;
    DoStateTransition(s, instant);
}

void Selectable::Update() {
    // Group flags and focus change from outside; follow them.
    EvaluateState(false);
}

Color StateColor(const ColorBlock& colors, SelectionState state) {
    switch (state) {
        case SelectionState::Normal:
            return colors.normalColor;
        case SelectionState::Highlighted:
            return colors.highlightedColor;
        case SelectionState::Pressed:
            return colors.pressedColor;
        case SelectionState::Selected:
            return colors.selectedColor;
        case SelectionState::Disabled:
            return colors.disabledColor;
    }
    return colors.normalColor;
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    if (transition != Transition::ColorTint || !targetGraphic)
        return;
    Color c = StateColor(colors, state);
    float m = colors.colorMultiplier;
    c = {c.r * m, c.g * m, c.b * m, c.a * m};
    targetGraphic->CrossFadeColor(c, instant ? 0.f : colors.fadeDuration, true, true);
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable())
        return;
    pressed_ = true;
    EvaluateState(false);
}

void Selectable::OnPointerUp(PointerEventData&) {
    pressed_ = false;
    EvaluateState(false);
}

// ---------------------------------------------------------------- button, toggle

void Button::OnPointerClick(PointerEventData&) {
    Press();
}

// Clicks and BackAction::Presses both come through here, so the interactable check holds for
// either.
void Button::Press() {
    if (IsInteractable())
        onClick.Invoke();
}

void Toggle::SetIsOn(bool on) {
    if (isOn_ == on)
        return;
    isOn_ = on;
    ApplyGraphic();
    onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    ApplyGraphic();
}

void Toggle::ApplyGraphic() {
    if (graphic)
        graphic->CrossFadeAlpha(isOn_ ? 1.f : 0.f, 0.f, true);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsInteractable())
        SetIsOn(!isOn_);
}

// ---------------------------------------------------------------- slider

void Slider::SetRange(float min, float max) {
    // Bounds may come in either order, and the value is clamped again: with value 8, SetRange(5,
    // 0) gives 0..5, moves the value to 5 and notifies.
    min_ = std::min(min, max);
    max_ = std::max(min, max);
    Set(value_, true);
}

void Slider::SetValue(float v) {
    Set(v, true);
}

void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}

float Slider::normalizedValue() const {
    return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.f;
}

void Slider::SetNormalizedValue(float t) {
    Set(min_ + (max_ - min_) * Clamp01(t), true);
}

void Slider::Set(float v, bool notify) {
    v = std::clamp(v, min_, max_);
    if (wholeNumbers)
        v = std::round(v);
    // Compared after clamping and rounding: with whole numbers in 0..10, setting 3.4 while the
    // value is 3 notifies nobody.
    bool changed = v != value_;
    value_ = v;
    UpdateVisuals();
    if (changed && notify)
        onValueChanged.Invoke(v);
}

void Slider::UpdateVisuals() {
    // Moves anchors along the slide axis alone. At t = 0.25, LeftToRight fills 0..0.25 with the
    // handle at 0.25; RightToLeft fills 0.75..1 with the handle at 0.75.
    float t = normalizedValue();
    bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    int axis = vertical ? 1 : 0;
    if (fillRect) {
        fillRect->anchorMin[axis] = reverse ? 1 - t : 0;
        fillRect->anchorMax[axis] = reverse ? 1 : t;
    }
    if (handleRect) {
        float at = reverse ? 1 - t : t;
        handleRect->anchorMin[axis] = at;
        handleRect->anchorMax[axis] = at;
    }
}

void Slider::FromPointer(Vec2 screen) {
    RectTransform& rt = RectTransform::Of(gameObject());
    // The fill's parent is the track when there is one.
    RectTransform* area = fillRect && fillRect->parentRect() ? fillRect->parentRect() : &rt;
    Vec2 local = area->ScreenToLocal(screen);
    Rect r = area->rect();
    bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    // Inverse of UpdateVisuals: with r.x = -100, width 200 and local.x = 50, t is 0.75, which
    // RightToLeft turns into 0.25. A zero-size area gives 0 here.
    float t = vertical ? (r.height > 0 ? (local.y - r.y) / r.height : 0)
                       : (r.width > 0 ? (local.x - r.x) / r.width : 0);
    t = Clamp01(t);
    SetNormalizedValue(reverse ? 1 - t : t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable())
        FromPointer(e.position);
}

void Slider::OnDrag(PointerEventData& e) {
    if (IsInteractable())
        FromPointer(e.position);
}

// ---------------------------------------------------------------- input field

namespace {
// Code points in a UTF-8 string, and the byte offset of code point n.
int Utf8Length(const std::string& s) {
    // Continuation bytes have the form 10xxxxxx and are skipped, so a two-byte character counts
    // once.
    int n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}
size_t Utf8Offset(const std::string& s, int index) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == index)
                return i;
            ++n;
        }
    }
    // An index at or past the end gives the byte size, so a caret after the last character works.
    return s.size();
}
std::string Utf8Prefix(const std::string& s, int count) {
    return s.substr(0, Utf8Offset(s, count));
}
}  // namespace

void InputField::SetText(const std::string& t) {
    Apply(t, true);
}

void InputField::SetTextWithoutNotify(const std::string& t) {
    Apply(t, false);
}

void InputField::Apply(std::string t, bool notify) {
    if (characterLimit > 0 && Utf8Length(t) > characterLimit)
        t = Utf8Prefix(t, characterLimit);
    bool changed = t != text_;
    text_ = std::move(t);
    // Shorter text can leave the caret past the end; Update relies on it staying within 0..length.
    caret_ = std::clamp(caret_, 0, Utf8Length(text_));
    Show();
    if (changed && notify)
        onValueChanged.Invoke(text_);
}

void InputField::Show() {
    if (textComponent)
        textComponent->text = text_;
    if (placeholder)
        placeholder->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
    if (!IsInteractable())
        return;
    focused_ = true;
    caret_ = Utf8Length(text_);
    // Selection has to follow focus, as Update ends editing once another object is selected.
    if (EventSystem* es = EventSystem::current())
        es->SetSelectedGameObject(&gameObject());
}

void InputField::DeactivateInputField() {
    if (!focused_)
        return;
    // Cleared first, so a nested call from a listener returns at once and onEndEdit fires once per
    // edit.
    focused_ = false;
    // Deselects nothing but this object; when another widget has taken the selection, it must keep
    // it.
    if (EventSystem* es = EventSystem::current(); es && es->selectedGameObject() == &gameObject())
        es->SetSelectedGameObject(nullptr);
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData&) {
    ActivateInputField();
}

void InputField::Update() {
    Selectable::Update();
    if (!focused_)
        return;
    EventSystem* es = EventSystem::current();
    if (!IsInteractable() || (es && es->selectedGameObject() != &gameObject())) {
        DeactivateInputField();  // focus went elsewhere
        return;
    }
    const Input& in = engine().input();
    // Edits go to local copies and reach the field through one Apply, so a frame with several keys
    // notifies at most once.
    std::string t = text_;
    int caret = caret_;
    if (!in.text().empty()) {
        std::string typed;
        for (char c : in.text())
            if (c != '\n' && c != '\r')
                typed += c;
        // Room is counted in code points. With limit 5, text abc, caret 1 and typed xyz, room is
        // 2: the text becomes axybc and the caret 3.
        int room = characterLimit > 0 ? characterLimit - Utf8Length(t) : Utf8Length(typed);
        if (room > 0) {
            typed = Utf8Prefix(typed, room);
            t.insert(Utf8Offset(t, caret), typed);
            caret += Utf8Length(typed);
        }
    }
    if (in.GetKeyDown(Key::Backspace) && caret > 0) {
        // Erases a whole character: for a one-byte then a two-byte character with caret 2, a = 1
        // and b = 3, so two bytes go.
        size_t a = Utf8Offset(t, caret - 1), b = Utf8Offset(t, caret);
        t.erase(a, b - a);
        --caret;
    }
    if (in.GetKeyDown(Key::Delete) && caret < Utf8Length(t)) {
        size_t a = Utf8Offset(t, caret), b = Utf8Offset(t, caret + 1);
        t.erase(a, b - a);
    }
    if (in.GetKeyDown(Key::Left))
        caret = std::max(0, caret - 1);
    if (in.GetKeyDown(Key::Right))
        caret = std::min(Utf8Length(t), caret + 1);
    caret_ = caret;
    Apply(t, true);
    if (in.GetKeyDown(Key::Enter)) {
        // onSubmit runs before the onEndEdit sent by DeactivateInputField, and both follow this
        // frame's edits.
        onSubmit.Invoke(text_);
        DeactivateInputField();
    } else if (in.GetKeyDown(Key::Escape)) {
        // Claims the press for the field, so leaving it does not also trigger a BackAction; the
        // typed text is kept.
        if (es)
            es->UseBackPress();
        DeactivateInputField();
    }
}

}  // namespace zv
