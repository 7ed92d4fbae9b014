/*
 * Runs a scale and a fade side by side, with the fade, twice as long, deciding when a hide is
 * over. Show and Hide may interrupt each other, since both first stop the tweens held in scale_
 * and fade_.
 */
#include "shell/animated_panel.h"

#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_tween.h"

namespace zv {

void AnimatedPanel::Show() {
    if (!gameObject().activeSelf())
        gameObject().SetActive(true);  // OnEnable animates
    else
        AnimateIn();
}

void AnimatedPanel::OnEnable() {
    AnimateIn();
}

void AnimatedPanel::AnimateIn() {
    // A hide still running must be stopped first, or its FinishHide would close the panel just
    // shown.
    StopTweens();
    hiding_ = false;
    if (container) {
        container->transform().localScale = Vec3(0);
        scale_ = tween::Scale(container->transform(), 1.f, kScaleSeconds).SetLink(*this);
    }
    if (background) {
        background->color.a = 0;
        fade_ = tween::Fade(*background, opacity, kFadeSeconds).SetLink(*this);
    }
}

void AnimatedPanel::Hide() {
    if (!gameObject().activeInHierarchy())
        return;
    StopTweens();
    hiding_ = true;
    if (container)
        scale_ = tween::Scale(container->transform(), 0.f, kScaleSeconds).SetLink(*this);
    // The panel goes when the longer of the two animations, the fade, has ended.
    if (background)
        fade_ = tween::Fade(*background, 0.f, kFadeSeconds).SetLink(*this);
    else
        fade_ = tween::DelayedCall(kFadeSeconds, [] {}).SetLink(*this);
    fade_.OnComplete([this] { FinishHide(); });
}

void AnimatedPanel::FinishHide() {
    hiding_ = false;
    // Hidden before the event, so a handler that calls Show takes the activating path and gets a
    // fresh animation.
    gameObject().SetActive(false);
    onHideComplete.Invoke();
}

void AnimatedPanel::StopTweens() {
    scale_.Kill();
    fade_.Kill();
    scale_ = {};
    fade_ = {};
}

void AnimatedPanel::OnDestroy() {
    StopTweens();
}

}  // namespace zv
