// One row of the song list: a song button shown whole (title, artist, background, price,
// stars, difficulty, the "new" and mode badges, the lock, the preview toggle, and play,
// unlock by diamonds, by video or by the community link), plus the frame that marks the row
// the keys have reached.
#pragma once
#include "platform/engine/color.h"
#include "platform/engine/object.h"

namespace zv {

class Button;
class Image;
class LevelButtonControllerNew;
class RectTransform;

// What a row holds besides its song button.
class SongRowView : public Component {
  public:
    LevelButtonControllerNew* button = nullptr;
    // The card: a tap takes the song's one way forward.
    Button* face = nullptr;
    GameObject* focusFrame = nullptr;
    Image* priceIcon = nullptr;

    void SetFocused(bool on);
    // Play when unlocked, else the song's unlock path (the state is read now: an unlock
    // elsewhere may have changed it since the row was bound).
    void Choose();

  protected:
    bool wantsUpdate() const override { return false; }
};

namespace song_row {
inline const Color kTitle = Color::FromHex("#FFFFFF");
inline const Color kStar = Color::FromHex("#FFD23F");
inline const Color kStarEmpty = Color::FromHex("#FFFFFF66");
inline const Color kLock = Color::FromHex("#FFE8A3");
inline const Color kPrice = Color::FromHex("#2A1E5C");
inline const Color kPricePill = Color::FromHex("#7CF0FF");
}  // namespace song_row

// A song row under `content`, sized by the list.
RectTransform& BuildSongRow(RectTransform& content);

}  // namespace zv
