// The back key runs one action a press: the shown one on the topmost canvas, last in its
// draw order; a hidden panel's action never runs, a disabled button is not pressed, and a
// focused text field takes the press for itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/back_action.h"
#include "ui_fixture.h"

namespace zv {
namespace {

class BackKey : public testing::UiFixture {
  protected:
    void Escape() {
        engine.input().InjectKey(Key::Escape, true);
        engine.Step();
        engine.input().InjectKey(Key::Escape, false);
        engine.Step();
    }
    // An action on `o` that writes its name to `ran`.
    void Names(GameObject& o, const std::string& name) {
        BackAction::Runs(o, [this, name] { ran += name + " "; });
    }
    std::string ran;
};

TEST_F(BackKey, TheTopmostShownActionRunsOncePerPress) {
    RectTransform& screen = Box("Screen", {0, 0, 1000, 2000});
    RectTransform& panel = Box("Panel", {0, 0, 500, 500}, &screen);
    RectTransform& sibling = Box("Later Sibling", {0, 0, 10, 10});
    Names(canvas->gameObject(), "canvas");
    Names(screen.gameObject(), "screen");
    Names(panel.gameObject(), "panel");
    Names(sibling.gameObject(), "sibling");
    Canvas& dialogs = CreateCanvas("Dialogs", 10);
    RectTransform& dialog = CreateUiObject("Dialog", &RectTransform::Of(dialogs.gameObject()));
    Names(dialog.gameObject(), "dialog");
    // Made last, but its lower sorting order draws it under the others.
    Canvas& low = CreateCanvas("Low", -1);
    Names(low.gameObject(), "low");
    engine.Step();

    struct Step {
        GameObject* hide;  // hidden before this press
        const char* ran;
    };
    const Step steps[] = {{nullptr, "dialog "},
                          {&dialog.gameObject(), "sibling "},  // last in draw order
                          {&sibling.gameObject(), "panel "},
                          {&panel.gameObject(), "screen "},
                          {&screen.gameObject(), "canvas "},
                          {&canvas->gameObject(), "low "},
                          {&low.gameObject(), ""}};
    for (const Step& s : steps) {
        if (s.hide)
            s.hide->SetActive(false);
        ran.clear();
        Escape();
        EXPECT_EQ(ran, s.ran) << (s.hide ? s.hide->name : "all shown");
    }
}

TEST_F(BackKey, PressesItsButtonOnlyWhileItCanBePressedAndAFocusedFieldKeepsTheKey) {
    RectTransform& panel = Box("Panel", {0, 0, 1000, 2000});
    Button& close = MakeButton("Close", {0, 0, 100, 100}, &panel);
    int closed = 0;
    Subscription sub = close.onClick.Subscribe([&] { ++closed; });
    BackAction::Presses(panel.gameObject(), close);
    RectTransform& fieldBox = Box("Field", {200, 200, 300, 60}, &panel);
    fieldBox.gameObject().AddComponent<Image>();
    auto& field = fieldBox.gameObject().AddComponent<InputField>();
    MakeButton("Other", {600, 600, 100, 100}, &panel);
    engine.Step();

    Tap({650, 650});  // a tapped button is selected, and keeps no key from the panel
    Escape();
    EXPECT_EQ(closed, 1);
    close.SetInteractable(false);
    Escape();
    close.SetInteractable(true);
    close.gameObject().SetActive(false);
    Escape();
    EXPECT_EQ(closed, 1);  // the panel took both presses, and nothing was pressed
    close.gameObject().SetActive(true);

    Tap({300, 230});
    ASSERT_TRUE(field.isFocused());
    Escape();
    EXPECT_FALSE(field.isFocused());
    EXPECT_EQ(closed, 1);
    Escape();
    EXPECT_EQ(closed, 2);
}

}  // namespace
}  // namespace zv
