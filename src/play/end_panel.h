// The end-of-level panel as the play scene shows it at the end of a level that counts its
// stars there: a canvas of its own over the play screen, the stars counted on a two-digit
// odometer, the verdict with a burst of sparks, and a card with the attempt's score, the next
// song and the retry button that counts down before it restarts the level.
#pragma once

namespace zv {

class Button;
class FinalEndUIController;
class GameObject;
class NumberTickerController;
class ScoreScreenController;

struct EndPanel {
    GameObject* root = nullptr;  // the canvas; hidden until the level ends on it
    FinalEndUIController* end = nullptr;
    NumberTickerController* ticker = nullptr;
    // Fills the card and saves the attempt when shown, as the result screens do.
    ScoreScreenController* result = nullptr;
    Button* home = nullptr;
    Button* next = nullptr;
};

// When the panel is shown, a frame later (its ticker has reset by then), it counts the
// result's stars; `EndPanel::result->playSound` rings as the verdict lands, for any star.
EndPanel BuildEndPanel();

}  // namespace zv
