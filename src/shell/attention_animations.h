// Looping attention animations for widgets that want to be noticed (a claim button, a
// hint): a bounce up and down, a scale punch, and a rise that fades out. Each builds one
// endless sequence when it starts and stops it when destroyed.
#pragma once
#include "platform/engine/object.h"
#include "platform/tween/tween.h"

namespace zv {

class LoopingUIElement : public Component {
  public:
    double duration = 1;
    double delay = 1;
    // Waits delay/3 once before the first loop.
    bool prependInterval = true;

    const tween::Tween& sequence() const { return sequence_; }

  protected:
    void Start() override;
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }
    // Appends one loop's steps.
    virtual void BuildLoop(tween::Tween& sequence) = 0;

  private:
    tween::Tween sequence_;
};

// Jumps to y0 - distance/2, rises to y0 + distance/2 and falls back, then rests delay/3.
class BounceUpDownUIElement : public LoopingUIElement {
  public:
    float distance = 20;

  protected:
    void BuildLoop(tween::Tween& sequence) override;
};

// A scale punch on all axes without elasticity, then a rest of 2 x delay/3.
class BouncyUIElement : public LoopingUIElement {
  public:
    float strength = 0.2f;
    int vibrato = 3;

  protected:
    void BuildLoop(tween::Tween& sequence) override;
};

// Appears at y0 - distance/2, rises to y0 + distance/2 fading out (the fade starts delay/3
// late), then rests delay/3. Fades the object's canvas group when it has one, else its graphic.
class FadeUpUIElement : public LoopingUIElement {
  public:
    float distance = 20;

  protected:
    void BuildLoop(tween::Tween& sequence) override;
};

}  // namespace zv
