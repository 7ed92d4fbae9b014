// Turns the scene's post-processing off in the shipped game: the effects stack used while
// designing a scene costs more than it shows on the devices the game runs on.
#pragma once
#include "platform/engine/object.h"

namespace zv {

class ProductionPPDisabler : public Component {
  public:
    Component* postProcessLayer = nullptr;    // disabled
    GameObject* postProcessVolume = nullptr;  // hidden

  protected:
    void Start() override;
    bool wantsUpdate() const override { return false; }
};

}  // namespace zv
