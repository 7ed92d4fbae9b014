/*
 * Start lets the subclass fill one sequence through BuildLoop, then repeats it without end until
 * OnDestroy kills it. Distances and times are read while building, so a field changed later does
 * not alter the running loop.
 */
#include "shell/attention_animations.h"

#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_tween.h"

namespace zv {

void LoopingUIElement::Start() {
    sequence_ = tween::Sequence();
    BuildLoop(sequence_);
    // A delay comes once, before the first loop; an interval inside would repeat.
    if (prependInterval)
        sequence_.SetDelay(delay / 3);
    sequence_.SetLoops(-1, LoopType::Restart).SetLink(*this);
}

void LoopingUIElement::OnDestroy() {
    sequence_.Kill();
}

void BounceUpDownUIElement::BuildLoop(tween::Tween& s) {
    RectTransform& rt = RectTransform::Of(gameObject());
    const float y0 = rt.anchoredPosition.y;
    // At y0 100 and distance 20 the widget moves between 90 and 110, so its original place is the
    // middle of the path.
    const float low = y0 - distance / 2, high = y0 + distance / 2;
    s.AppendCallback([&rt, low] { rt.anchoredPosition.y = low; })
        .Append(tween::AnchorPosY(rt, high, duration / 2))
        .Append(tween::AnchorPosY(rt, low, duration / 2))
        .AppendInterval(delay / 3);
}

void BouncyUIElement::BuildLoop(tween::Tween& s) {
    s.Append(tween::PunchScale(transform(), Vec3(strength), duration, vibrato, 0.f))
        .AppendInterval(2 * delay / 3);
}

void FadeUpUIElement::BuildLoop(tween::Tween& s) {
    RectTransform& rt = RectTransform::Of(gameObject());
    const float y0 = rt.anchoredPosition.y;
    const float low = y0 - distance / 2, high = y0 + distance / 2;
    CanvasGroup* group = gameObject().GetComponent<CanvasGroup>();
    Graphic* graphic = group ? nullptr : gameObject().GetComponent<Graphic>();
    s.AppendCallback([&rt, low, group, graphic] {
        // The previous loop ended high and transparent, so both are put back before the next rise.
        rt.anchoredPosition.y = low;
        if (group)
            group->alpha = 1;
        else if (graphic)
            graphic->color.a = 1;
    });
    s.Append(tween::AnchorPosY(rt, high, duration));
    // With the default times the rise ends at 1 s, while the fade runs from 0.33 s to 1.33 s.
    if (group)
        s.Insert(delay / 3, tween::Fade(*group, 0.f, duration));
    else if (graphic)
        s.Insert(delay / 3, tween::Fade(*graphic, 0.f, duration));
    s.AppendInterval(delay / 3);
}

}  // namespace zv
