// Interactive widgets: the selectable base (interactable flag, colour states), buttons,
// toggles, sliders and input fields. Their state is plain data the renderer draws;
// notices are Events.
#pragma once
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"

namespace zv {

struct ColorBlock {
    Color normalColor = Color::White();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.f;
    float fadeDuration = 0.1f;
};

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

// The tint of a state, before the multiplier.
Color StateColor(const ColorBlock& colors, SelectionState state);

class Selectable : public Component, public PointerHandler {
  public:
    enum class Transition { None, ColorTint };

    Graphic* targetGraphic = nullptr;  // found on the object at Awake when unset
    Transition transition = Transition::ColorTint;
    ColorBlock colors;

    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    // Interactable itself, enabled, and inside interactable groups.
    bool IsInteractable() const;
    SelectionState currentSelectionState() const { return state_; }
    bool pressed() const { return pressed_; }

    unsigned pointerEvents() const override { return kPress; }
    void OnPointerDown(PointerEventData&) override;
    void OnPointerUp(PointerEventData&) override;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    // Called when the state changes; the default tints targetGraphic.
    virtual void DoStateTransition(SelectionState state, bool instant);
    void EvaluateState(bool instant);

  private:
    bool interactable_ = true;
    bool pressed_ = false;
    SelectionState state_ = SelectionState::Normal;
};

class Button : public Selectable {
  public:
    Event<> onClick;
    void OnPointerClick(PointerEventData&) override;
    // As if clicked (when interactable).
    void Press();
};

class Toggle : public Selectable {
  public:
    Graphic* graphic = nullptr;  // the check mark, shown when on

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    Event<bool> onValueChanged;

    void OnPointerClick(PointerEventData&) override;

  protected:
    void Start() override { ApplyGraphic(); }

  private:
    void ApplyGraphic();
    bool isOn_ = false;
};

class Slider : public Selectable {
  public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Direction direction = Direction::LeftToRight;
    bool wholeNumbers = false;
    RectTransform* fillRect = nullptr;    // stretched to the value
    RectTransform* handleRect = nullptr;  // placed at the value

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void SetRange(float min, float max);
    float value() const { return value_; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);
    Event<float> onValueChanged;

    unsigned pointerEvents() const override { return kPress | kDrag; }
    void OnPointerDown(PointerEventData&) override;
    void OnDrag(PointerEventData&) override;

  private:
    void Set(float v, bool notify);
    void FromPointer(Vec2 screen);
    void UpdateVisuals();
    float min_ = 0, max_ = 1, value_ = 0;
};

class InputField : public Selectable {
  public:
    Text* textComponent = nullptr;  // shows the text
    Text* placeholder = nullptr;    // shown while empty
    int characterLimit = 0;         // in characters; 0 = none

    const std::string& text() const { return text_; }
    // Trimmed to the limit; notifies onValueChanged when it changes.
    void SetText(const std::string& text);
    void SetTextWithoutNotify(const std::string& text);
    bool isFocused() const { return focused_; }
    int caretPosition() const { return caret_; }  // in characters
    void ActivateInputField();
    void DeactivateInputField();

    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    Event<const std::string&> onSubmit;

    void OnPointerClick(PointerEventData&) override;

  protected:
    void Update() override;

  private:
    void Apply(std::string text, bool notify);
    void Show();
    std::string text_;
    bool focused_ = false;
    int caret_ = 0;
};

}  // namespace zv
