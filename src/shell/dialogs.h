// The shared dialogs: a message box, a yes/no confirmation and a loading indicator. Each is
// made from a template when needed, pops in over a darkened screen, and destroys itself
// once it has animated out.
#pragma once
#include <functional>
#include <string>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/pool.h"

namespace zv {

class Button;
class Image;
class RectTransform;
class Text;

class DisposableAnimatedController : public Component {
  public:
    static constexpr float kBackgroundAlpha = 0.8f;
    static constexpr double kSeconds = 0.5;

    Image* background = nullptr;         // full screen
    RectTransform* container = nullptr;  // the box

    // Pops the dialog in (again, when it is shown a second time).
    void Show();
    // Animates out, then destroys the dialog's object.
    void Hide();
    bool hiding() const { return hiding_; }
    // A button has closed it; it hides at the end of the frame.
    bool closing() const { return closing_ || hiding_; }

  protected:
    // Buttons hide at the end of the frame they were tapped in.
    void HideAtEndOfFrame();
    bool wantsUpdate() const override { return false; }

  private:
    Routine HideLater();
    bool hiding_ = false;
    bool closing_ = false;
};

class MessageController : public DisposableAnimatedController {
  public:
    Text* infoText = nullptr;
    Button* okBtn = nullptr;
    std::function<void(bool)> onResult;

    // Connects the button; the template calls it once the fields are set.
    void Wire();
    void OnOk();

  private:
    SubscriptionBag subscriptions_;
};

class ConfirmController : public DisposableAnimatedController {
  public:
    Button* yesBtn = nullptr;
    Button* cancelBtn = nullptr;
    Text* infoText = nullptr;
    Event<bool> onResult;

    void Wire();
    // A handler that lives as long as the dialog.
    void AddResultHandler(std::function<void(bool)> handler) {
        subscriptions_ += onResult.Subscribe(std::move(handler));
    }
    void OnYes() { Answer(true); }
    void OnCancel() { Answer(false); }

  private:
    void Answer(bool yes);
    bool answered_ = false;
    SubscriptionBag buttons_;
    SubscriptionBag subscriptions_;
};

class LoadingController : public DisposableAnimatedController {
  public:
    Text* infoText = nullptr;
};

// The built-in templates: each builds a hidden dialog on a canvas of its own, drawn above
// the scenes' canvases.
namespace dialog_templates {
inline constexpr int kSortingOrder = 1000;
GameObject& MessageBox(Engine& engine, Transform* parent);
GameObject& ConfirmBox(Engine& engine, Transform* parent);
GameObject& LoadingBox(Engine& engine, Transform* parent);
}  // namespace dialog_templates

}  // namespace zv
