// The mode picker of the editor's level settings: a sideways list of cards, one per play
// mode of the shared mode table except recorded music, each with the mode's badge and title
// over a picture of the world a level in that mode is played in. One card is highlighted and
// kept centred; tapping a card reports its mode.
#pragma once
#include <functional>
#include <vector>

#include "core/level_info.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/ui/scroll_view.h"
#include "track/world_attribute.h"

namespace zv {
class Button;
class Image;
class Text;
}  // namespace zv

namespace zv::editor {

// One card's parts, found on the card: its own image and button, and the children named
// "Background" (the highlight), "Image" (the badge) and "Text" (the title).
class MyListItemViewsHolder : public Component {
  public:
    Text* title = nullptr;
    Image* icon = nullptr;
    Image* containerImage = nullptr;
    Image* backgroundImage = nullptr;
    Button* button = nullptr;
    RectTransform* picture = nullptr;  // "Picture": the world's thumbnail, redrawn per mode
    int index = -1;

    void CollectViews();

  protected:
    bool wantsUpdate() const override { return false; }

  private:
    friend class ThemeListAdapter;
    int drawnFor_ = -1;
};

class ThemeListAdapter : public Component, public ListAdapter {
  public:
    static constexpr float kScrollSeconds = 0.2f;

    // The shared table; the list shows it without the recorded-music entry, in order.
    std::vector<LevelModeData> modes;
    ListView* list = nullptr;
    float cardWidth = 150;
    // Builds a card under the list's content (the scene's look).
    std::function<MyListItemViewsHolder&(RectTransform& content)> cardTemplate;
    // The world a card's picture shows; none draws no picture.
    std::function<WorldPtr(LevelMode)> worldFor;
    Event<const LevelModeData&> onClick;

    const std::vector<LevelModeData>& Data() const { return data_; }
    int ActiveIndex() const { return activeIndex_; }
    // Before the list starts the value is only kept; after, a new value refreshes the two
    // cards and scrolls the new one to the centre.
    void SetActiveIndex(int v);
    // The card of `mode`, or -1.
    int IndexOf(LevelMode mode) const;
    bool initialized() const { return initialized_; }
    void OnCardClick(int index);

    // --- ListAdapter
    int ItemCount() const override { return int(data_.size()); }
    float ItemSize(int) const override { return cardWidth; }
    RectTransform& CreateRow(int index, RectTransform& content) override;
    void BindRow(RectTransform& row, int index) override;

  protected:
    void Start() override;
    bool wantsUpdate() const override { return false; }

  private:
    std::vector<LevelModeData> data_;
    int activeIndex_ = -1;
    bool initialized_ = false;
};

// The list under `parent` (a box it fills), with its cards in the editor's look and each
// card's picture the world this player would see in that mode.
ThemeListAdapter& BuildThemeListAdapter(RectTransform& parent);

}  // namespace zv::editor
