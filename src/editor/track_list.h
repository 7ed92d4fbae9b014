// The editor's track list: one row per track of the open song with its colour, instrument
// icon and name, a toggle for whether the track is playable in the level, and a select button
// that makes it the edited track; a button below adds a track. The list is rebuilt each time
// it is shown and after every change it makes.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zv {
class Button;
class Image;
class RectTransform;
class Text;
class Toggle;
}  // namespace zv

namespace zv::editor {

class LevelEditorController;

class TrackButtonController : public Component {
  public:
    static constexpr const char* kSelect = "SELECT";
    static constexpr const char* kSelected = "SELECTED";

    int track = 0;
    Image* colorImage = nullptr;
    Text* title = nullptr;
    Toggle* background = nullptr;  // on: the track is playable
    Image* instrumentIcon = nullptr;
    Text* selectText = nullptr;
    Button* selectButton = nullptr;
    GameObject* selectedIcon = nullptr;
    Event<int> onSelect;
    Event<int, bool> onSetActive;

    void HandleSelect() { onSelect.Invoke(track); }
    void SetActive(bool active) { onSetActive.Invoke(track, active); }
    // Listens to the toggle and the select button; called once the toggle shows its state, so
    // that setting it never reaches SetActive.
    void Connect();

  protected:
    bool wantsUpdate() const override { return false; }

  private:
    SubscriptionBag subs_;
};

class TrackListController : public Component {
  public:
    LevelEditorController* editor = nullptr;
    RectTransform* container = nullptr;
    GameObject* closeButton = nullptr;
    // The scene's look of the header row and of one track row, built under the container.
    std::function<void(RectTransform& container)> trackHeaderTemplate;
    std::function<TrackButtonController&(RectTransform& container, int row)> trackButtonTemplate;

    void Show();
    void Hide();
    bool shown() const;
    void Rebuild();
    void HandleSelect(int track);
    void HandleSetActive(int track, bool active);
    void HandleAddTrack();

    const std::vector<TrackButtonController*>& rows() const { return rows_; }
    // "{0}. {1}": the track's number from 1 and its instrument's name.
    static std::string TrackTitle(int track, int channel, int program);

  protected:
    void OnEnable() override { Rebuild(); }
    bool wantsUpdate() const override { return false; }

  private:
    std::vector<TrackButtonController*> rows_;
    SubscriptionBag rowSubs_;
};

// The panel under `root` (hidden), wired to `editor`, with its rows in the editor's look.
TrackListController& BuildTrackList(RectTransform& root, LevelEditorController& editor);

}  // namespace zv::editor
