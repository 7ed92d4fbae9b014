// The house ads' full-screen panel: while the ad service shows an interstitial or a rewarded
// video it covers the game with one of the game's own things (a locked song with its preview
// playing, a character, a theme, the editor), a countdown to the reward or to the close, and
// the close button that ends the ad; the banner is one line in a strip at the bottom. Kept
// across scenes on a canvas above everything else.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "core/level_info.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zv {

class Button;
class MidiPreviewPlayer;
class Text;

// What a house ad shows: one of the game's own things the player has not tried yet.
struct HousePromo {
    std::string title;
    std::string detail;
    std::string banner;                            // one line for the bottom banner
    std::optional<LevelInfo> song = std::nullopt;  // a song whose preview plays while the ad shows
};

class HouseAdPanel : public Component {
  public:
    static constexpr int kSortingOrder = 3000;  // above the scene fade and the dialogs
    // An interstitial runs this long before it can be closed.
    static constexpr double kInterstitialSeconds = 5;

    // Picks the next promotion (the services layer fills it in); a fixed one without it.
    static inline std::function<HousePromo()> promo;

    GameObject* panel = nullptr;  // shown while an ad is
    Text* title = nullptr;
    Text* detail = nullptr;
    Button* close = nullptr;
    GameObject* banner = nullptr;  // the bottom strip, shown while the banner is
    Text* bannerText = nullptr;

    // The panel on a canvas of its own, kept across scenes, hidden until an ad shows.
    static HouseAdPanel& Create(Engine& engine);

  protected:
    void Update() override;
    void OnDestroy() override { bindings_.Clear(); }

  private:
    void Choose();
    void StartPreview();
    void EndPreview();

    SubscriptionBag bindings_;
    HousePromo shown_;
    bool wasShowing_ = false, bannerWasVisible_ = false;
    double shownFor_ = 0;
    MidiPreviewPlayer* previewing_ = nullptr;
    std::optional<LevelInfo> before_;
    bool wasPlaying_ = false;
};

}  // namespace zv
