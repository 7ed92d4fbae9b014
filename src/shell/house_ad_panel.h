// The house ads' full-screen panel: while the ad service shows an interstitial or a rewarded
// video it covers the game with the ad's kind, a video's seconds to its reward, and the
// close button that ends the ad. Kept across scenes on a canvas above everything else.
#pragma once
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zv {

class Button;
class Text;

class HouseAdPanel : public Component {
  public:
    static constexpr int kSortingOrder = 3000;  // above the scene fade and the dialogs

    GameObject* panel = nullptr;  // shown while an ad is
    Text* title = nullptr;
    Text* detail = nullptr;
    Button* close = nullptr;

    // The panel on a canvas of its own, kept across scenes, hidden until an ad shows.
    static HouseAdPanel& Create(Engine& engine);

  protected:
    void Update() override;
    void OnDestroy() override { bindings_.Clear(); }

  private:
    SubscriptionBag bindings_;
};

}  // namespace zv
