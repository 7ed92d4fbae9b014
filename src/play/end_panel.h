// The end-of-level panel as the play scene shows it at the end of a level that counts its
// stars there: a canvas of its own over the play screen, the stars counted on a two-digit
// odometer, the verdict with a burst of sparks, and a card with the attempt's score, the next
// song and the retry button that counts down before it restarts the level.
#pragma once
#include "platform/engine/object.h"

namespace zv {

class Button;
class FinalEndUIController;
class NumberTickerController;
class RewardedAdsButtonController;
class ScoreScreenController;

// Counts the result's stars once the panel and its ticker have come up (a frame after it is
// shown); offers the skip on a lost run unless the level's lists are hidden.
class EndPanelStarter : public Component {
  public:
    FinalEndUIController* end = nullptr;
    ScoreScreenController* result = nullptr;
    GameObject* skip = nullptr;
    bool skipOffered = true;

  protected:
    void OnEnable() override;
    bool wantsUpdate() const override { return false; }

  private:
    Routine Count();
};

struct EndPanel {
    GameObject* root = nullptr;  // the canvas; hidden until the level ends on it
    FinalEndUIController* end = nullptr;
    NumberTickerController* ticker = nullptr;
    // Fills the card and saves the attempt when shown, as the result screens do.
    ScoreScreenController* result = nullptr;
    Button* home = nullptr;
    Button* next = nullptr;
    RewardedAdsButtonController* skip = nullptr;  // its ad gate is the scene's to give
    EndPanelStarter* starter = nullptr;
};

// `EndPanel::result->playSound` rings as the verdict lands, for any star.
EndPanel BuildEndPanel();

}  // namespace zv
