// The instrument picker: the 128 General MIDI programs in 16 families of eight, each family
// under a title row with its icon, the marked program scrolled into view. The editor uses it
// for its active channel and the play scene for the channel whose icon was tapped.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace zv {

class Button;
class Image;
class RectTransform;
class ScrollRect;
class Text;

// One family of eight programs: its icon (an icon-font sprite) and name.
struct Instrument {
    std::string icon;
    std::string name;
};

// The families as General MIDI names them, and cat mode's.
const std::vector<Instrument>& GeneralMidiInstruments();
const std::vector<Instrument>& CatInstruments();
// The family list for the profile's mode.
const std::vector<Instrument>& InstrumentsFor(bool catMode);
// The name a channel's instrument goes by: the percussion channel's kit, else the program's.
std::string ChannelInstrumentName(int channel, int program);
// The icon of that instrument's family (family 14 for the percussion channel).
std::string ChannelInstrumentIcon(int channel, int program, bool catMode);

class InstrumentButtonController : public Component {
  public:
    Text* text = nullptr;
    GameObject* checkmark = nullptr;
    Button* button = nullptr;
    int index = 0;

    bool isActive() const { return active_; }
    void SetActive(bool on);

  protected:
    void Start() override;
    bool wantsUpdate() const override { return false; }

  private:
    bool active_ = false;
};

class InstrumentTitleController : public Component {
  public:
    Text* text = nullptr;
    Image* icon = nullptr;

  protected:
    bool wantsUpdate() const override { return false; }
};

class InstrumentSelectionController : public Component {
  public:
    static constexpr int kPrograms = 128;
    static constexpr double kScrollDelaySeconds = 0.2;
    static constexpr float kTitleHeight = 58, kButtonHeight = 50;

    RectTransform* levelButtonContainer = nullptr;
    ScrollRect* scrollRect = nullptr;
    Gradient instrumentGradient;
    // The chosen program; the scene wires it to the channel's UpdateChannelPreset.
    Event<int> OnUpdateChannelPreset;
    // The panel was closed (its button or Escape).
    Event<> onClosed;
    int activePreset = 0;
    InstrumentButtonController* scrollIbc = nullptr;
    // Cat mode's names and icons; the opener sets it from the profile.
    bool catMode = false;
    Subscription closeSubscription;

    // Shows the panel marking `preset`.
    void Show(int preset);
    void Hide();
    // A program button was pressed.
    void Choose(int program);

    const std::vector<InstrumentButtonController*>& buttons() const { return buttons_; }
    const std::vector<InstrumentTitleController*>& titles() const { return titles_; }
    const std::vector<Instrument>& Instruments() const { return InstrumentsFor(catMode); }
    // Where the marked button's row starts below the top of the list (canvas units).
    float MarkedRowOffset() const;

  protected:
    void OnEnable() override;
    bool wantsUpdate() const override { return false; }

  private:
    void Rebuild();
    Routine ScrollToMarked();
    std::vector<InstrumentButtonController*> buttons_;
    std::vector<InstrumentTitleController*> titles_;
    SubscriptionBag rowSubs_;
};

// The panel under `parent` (a full-screen layer holding a card), hidden until Show.
InstrumentSelectionController& BuildInstrumentSelection(RectTransform& parent);

}  // namespace zv
