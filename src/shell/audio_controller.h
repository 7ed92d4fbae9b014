// The current scene's button sounds and the sound switch: when the scene starts, the
// master volume follows the profile's sound setting.
#pragma once
#include "platform/engine/object.h"
#include "shell/interface_sounds.h"

namespace zv {

class AudioController : public Component {
  public:
    // The current scene's instance, or null.
    static AudioController* instance() { return instance_; }

    SoundClip audioSelect = interface_sounds::Select();
    SoundClip audioDeselect = interface_sounds::Deselect();
    SoundClip audioCorrect = interface_sounds::Correct();
    SoundClip audioWrong = interface_sounds::Wrong();
    SoundClip audioFinish = interface_sounds::Finish();

    // Bound to buttons; silent when the scene has no instance.
    static void PlaySelect();
    static void PlayUnselect();
    static void PlayCorrect();
    static void PlayWrong();
    static void PlayFinish();

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    static void Play(SoundClip AudioController::*clip);
    static inline AudioController* instance_ = nullptr;
};

}  // namespace zv
