// The game's single instances (profile, scene navigator, shared references...):
// the first copy registers itself; a second copy met in a later scene destroys itself.
#pragma once
#include "platform/engine/engine.h"

namespace zv {

template <class T>
class SingleInstance : public Component {
  public:
    static T* instance() { return instance_; }
    // True for the copy that found another one already there.
    bool duplicate() const { return duplicate_; }

  protected:
    // Subclasses put their set-up here instead of Awake.
    virtual void AwakeInstance() {}
    virtual void OnDestroyInstance() {}
    // Kept across scene loads unless a subclass says otherwise.
    virtual bool persistent() const { return true; }

    void Awake() final {
        if (instance_ && instance_ != this) {
            duplicate_ = true;
            engine().Destroy(gameObject());
            return;
        }
        instance_ = static_cast<T*>(this);
        if (persistent())
            engine().DontDestroyOnLoad(gameObject());
        AwakeInstance();
    }
    void OnDestroy() final {
        if (instance_ == this) {
            OnDestroyInstance();
            instance_ = nullptr;
        }
    }

  private:
    static inline T* instance_ = nullptr;
    bool duplicate_ = false;
};

}  // namespace zv
