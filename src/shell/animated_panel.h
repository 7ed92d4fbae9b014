// A panel that pops in and out: the box scales up from nothing while a dimming background
// fades in, and the reverse on Hide, after which the panel object is hidden. The onboarding
// questions, tutorials and small pop-ups are built on it.
#pragma once
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/tween/tween.h"

namespace zv {

class Image;
class RectTransform;

class AnimatedPanel : public Component {
  public:
    static constexpr double kScaleSeconds = 0.3;
    static constexpr double kFadeSeconds = 0.6;

    Image* background = nullptr;         // full-screen dimmer; may be absent
    RectTransform* container = nullptr;  // the box that pops; may be absent
    float opacity = 0.6f;                // the background's alpha once shown
    // Raised once the hide fade has ended and the panel object is hidden.
    Event<> onHideComplete;

    // Activates the panel, which runs the show animation (again, if it was showing).
    void Show();
    // Animates out, then hides the object. Hiding during the show animation takes over from
    // wherever the show got to.
    void Hide();
    // The hide animation is running.
    bool hiding() const { return hiding_; }

  protected:
    void OnEnable() override;
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    void AnimateIn();
    void StopTweens();
    void FinishHide();

    tween::Tween scale_, fade_;
    bool hiding_ = false;
};

}  // namespace zv
