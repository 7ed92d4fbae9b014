/*
 * Builds the scrolling list of programs, marks one row and reports the row that is pressed.
 * BuildInstrumentSelection assembles the panel and leaves it inactive; Show sets activePreset and
 * activates it, which leads through OnEnable to Rebuild and then to the delayed scroll. Rebuild
 * makes the rows anew on each showing, so pointers to buttons and titles last only until the next
 * one. Choose raises the event and moves the mark but leaves the panel open; closing goes through
 * Hide.
 */
#include "play/instrument_selection.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/engine.h"
#include "platform/midi/general_midi.h"
#include "platform/ui/back_action.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_kit.h"
#include "play/hud_look.h"

namespace zv {
namespace {

// Zero-based index into both family lists: the bullseye icon in the General MIDI one, Paw Drums in
// the cat one.
constexpr int kPercussionFamily = 14;

using hud_look::kCard;
using hud_look::kDim;
using hud_look::kInk;
const Color kRow = Color::FromHex("#F1F2F8");
const Color kMark = hud_look::kPrimary;

std::string Upper(std::string s) {
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Places a strip `top` units below the upper edge of the content; y is negated because it grows
// upwards. The strip is 24 narrower than the content, 12 on each side, and 6 shorter than its
// slot: a height of 50 draws 44 and leaves a gap before the next row.
RectTransform& Row(RectTransform& content, const std::string& name, float top, float height) {
    RectTransform& r = CreateUiObject(name, &content);
    r.anchorMin = {0, 1};
    r.anchorMax = {1, 1};
    r.pivot = {0.5f, 1};
    r.anchoredPosition = {0, -top};
    r.sizeDelta = {-24, height - 6};
    return r;
}

Image& AnchoredIcon(RectTransform& parent, const std::string& sprite, Vec2 anchor, Vec2 pos,
                    float size, Color color) {
    RectTransform& r = Part(parent, "Icon", anchor, anchor, Vec2(size), pos);
    Image& i = Fill(r, color);
    i.sprite = sprite;
    return i;
}

}  // namespace

const std::vector<Instrument>& GeneralMidiInstruments() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<Instrument> list = [] {
        static const char* const icons[16] = {
            "keyboard", "bell",    "columns", "music", "volume", "sliders", "users",    "bullhorn",
            "leaf",     "feather", "bolt",    "cloud", "magic",  "globe",   "bullseye", "bomb"};
        std::vector<Instrument> out;
        for (int f = 0; f < 16; ++f)
            out.push_back({icons[f], midi::GeneralMidiFamilyName(f)});
        return out;
    }();
    return list;
}

const std::vector<Instrument>& CatInstruments() {
    static const std::vector<Instrument> list = {
        {"paw", "Purring Keys"},      {"bell", "Collar Bells"},   {"columns", "Cathedral Meows"},
        {"music", "Whisker Strings"}, {"volume", "Deep Purrs"},   {"sliders", "Long Mews"},
        {"users", "Cat Choir"},       {"bullhorn", "Yowl Horns"}, {"leaf", "Catnip Reeds"},
        {"feather", "Chirp Pipes"},   {"bolt", "Zappy Meows"},    {"cloud", "Sleepy Purrs"},
        {"magic", "Cosmic Cats"},     {"globe", "Alley Cats"},    {"paw", "Paw Drums"},
        {"bomb", "Hisses"},
    };
    return list;
}

// Both lists hold 16 entries, so one family index works in either.
const std::vector<Instrument>& InstrumentsFor(bool catMode) {
    return catMode ? CatInstruments() : GeneralMidiInstruments();
}

std::string ChannelInstrumentName(int channel, int program) {
    // The percussion channel's name does not depend on `program`.
    if (channel == midi::kPercussionChannel)
        return midi::kStandardKitName;
    return midi::GeneralMidiProgramName(program);
}

std::string ChannelInstrumentIcon(int channel, int program, bool catMode) {
    // Clamping to 0-127 before dividing by 8 keeps the family within 0-15, so the lookup below
    // cannot run past the list. Program 40 gives family 5; 200 is treated as 127 and gives 15.
    const int family =
        channel == midi::kPercussionChannel ? kPercussionFamily : std::clamp(program, 0, 127) / 8;
    return InstrumentsFor(catMode)[size_t(family)].icon;
}

void InstrumentButtonController::SetActive(bool on) {
    active_ = on;
    if (checkmark)
        checkmark->SetActive(on);
}

void InstrumentButtonController::Start() {
    // Reads index, so index must be set before Start runs; Rebuild sets it right after adding the
    // component.
    if (text)
        text->text = midi::GeneralMidiProgramName(index);
}

void InstrumentSelectionController::Show(int preset) {
    // An out-of-range preset marks the nearest end (130 marks 127), so the rebuilt list has a
    // marked row to scroll to.
    activePreset = std::clamp(preset, 0, kPrograms - 1);
    if (gameObject().activeSelf())
        OnEnable();  // shown again on another program: rebuild at once
    else
        gameObject().SetActive(true);
}

void InstrumentSelectionController::Hide() {
    // A second Hide on a closed panel stops here, so onClosed is raised once per closing.
    if (!gameObject().activeSelf())
        return;
    gameObject().SetActive(false);
    onClosed.Invoke();
}

void InstrumentSelectionController::OnEnable() {
    Rebuild();
    if (scrollIbc)
        StartRoutine(ScrollToMarked());
}

void InstrumentSelectionController::Rebuild() {
    // The click subscriptions are dropped before the buttons they belong to are destroyed, and the
    // pointers to the old rows are cleared with them.
    rowSubs_ = {};
    buttons_.clear();
    titles_.clear();
    scrollIbc = nullptr;
    if (!levelButtonContainer)
        return;
    // The loop walks a copy of the child list, so it does not matter whether Destroy changes the
    // original.
    for (Transform* child : std::vector<Transform*>(levelButtonContainer->transform().children()))
        engine().Destroy(child->gameObject());

    const std::vector<Instrument>& families = Instruments();
    // Running distance from the top of the list. The first title starts at 8, program 0 at 66, and
    // the second title at 466, after eight rows of 50.
    float y = 8;
    for (int i = 0; i < kPrograms; ++i) {
        if (i % 8 == 0) {
            const Instrument& family = families[size_t(i / 8)];
            RectTransform& r =
                Row(*levelButtonContainer, "Family " + std::to_string(i / 8), y, kTitleHeight);
            auto& title = r.gameObject().AddComponent<InstrumentTitleController>();
            // The factor is 1/128, so the first program of a family picks its colour: family 8
            // starts at program 64 and takes the gradient's middle, 0.5. A gradient without keys
            // falls back to the plain ink colour.
            const Color ink = instrumentGradient.colorKeys().empty()
                                  ? kInk
                                  : instrumentGradient.Evaluate(0.0078125f * float(i));
            title.icon = &AnchoredIcon(r, family.icon, {0, 0.5f}, {26, 0}, 30, ink);
            title.text = &Label(Part(r, "Name", {0, 0}, {1, 1}, {-64, 0}, {32, 0}),
                                Upper(family.name), 24, ink, true, TextAnchor::MiddleLeft);
            title.text->overflow = Text::Overflow::Fit;
            titles_.push_back(&title);
            y += kTitleHeight;
        }
        RectTransform& r =
            Row(*levelButtonContainer, "Program " + std::to_string(i), y, kButtonHeight);
        Fill(r, kRow, 14, true);
        auto& b = r.gameObject().AddComponent<InstrumentButtonController>();
        b.index = i;
        b.text = &Label(Part(r, "Name", {0, 0}, {1, 1}, {-80, 0}, {-16, 0}), "", 20, kInk, false,
                        TextAnchor::MiddleLeft);
        b.text->overflow = Text::Overflow::Fit;
        b.text->text = midi::GeneralMidiProgramName(i);
        RectTransform& mark = Part(r, "Checkmark", {1, 0.5f}, {1, 0.5f}, {30, 30}, {-26, 0});
        Image& check = Fill(mark, kMark);
        check.sprite = "check";
        b.checkmark = &mark.gameObject();
        b.button = &r.gameObject().AddComponent<Button>();
        b.SetActive(i == activePreset);
        if (b.isActive())
            scrollIbc = &b;
        rowSubs_ += b.button->onClick.Subscribe([this, i] { Choose(i); });
        buttons_.push_back(&b);
        y += kButtonHeight;
    }
    // The content must be as tall as its rows for the scroll range to reach the last one: 8 + 16 *
    // 58 + 128 * 50 + 8 = 7344.
    levelButtonContainer->sizeDelta = {0, y + 8};
}

void InstrumentSelectionController::Choose(int program) {
    if (program < 0 || program >= int(buttons_.size()))
        return;
    // Listeners run before the mark moves, so one that reads activePreset here still sees the
    // previous program.
    OnUpdateChannelPreset.Invoke(program);
    for (InstrumentButtonController* b : buttons_)
        if (b->isActive())
            b->SetActive(false);
    buttons_[size_t(program)]->SetActive(true);
    scrollIbc = buttons_[size_t(program)];
    activePreset = program;
}

float InstrumentSelectionController::MarkedRowOffset() const {
    if (!scrollIbc)
        return 0;
    return -RectTransform::Of(scrollIbc->gameObject()).anchoredPosition.y;
}

Routine InstrumentSelectionController::ScrollToMarked() {
    co_await WaitRealSeconds{kScrollDelaySeconds};
    // Checked after the wait, because a rebuild during it can replace or clear the marked row.
    if (!scrollRect || !scrollIbc || !levelButtonContainer)
        co_return;
    // The content moves up until the marked row's family title tops the view, never past its
    // end.
    const float room = std::max(0.f, scrollRect->contentSize().y - scrollRect->viewportSize().y);
    // Steps back from the marked row to its family title. Program 10 starts at 624 and is third in
    // its family, so 58 + 2 * 50 is taken off and the view scrolls to 466, where that title
    // begins.
    const int inFamily = scrollIbc->index % 8;
    const float title = kTitleHeight + float(inFamily) * kButtonHeight;
    const float y = std::clamp(MarkedRowOffset() - title, 0.f, room);
    scrollRect->ScrollTo({levelButtonContainer->anchoredPosition.x, y}, 0.2f);
}

InstrumentSelectionController& BuildInstrumentSelection(RectTransform& parent) {
    RectTransform& root = CreateUiObject("Instrument Selection", &parent);
    root.Stretch();
    Fill(root, kDim, 0, true);
    RectTransform& card = Part(root, "Card", {0.5f, 0}, {0.5f, 1}, {520, -60});
    Fill(card, kCard, 28, true);
    // As wide as the screen allows, a tall phone's too.
    SizeLimit& limit = card.gameObject().AddComponent<SizeLimit>();
    limit.maxSize = {520, 0};
    limit.margin = {12, 0};
    Label(Part(card, "Title", {0, 1}, {1, 1}, {-48, 64}, {0, -40}), "INSTRUMENTS", 30, kInk, true,
          TextAnchor::MiddleLeft)
        .overflow = Text::Overflow::Fit;
    RectTransform& close = Part(card, "Close", {1, 1}, {1, 1}, {52, 52}, {-44, -40});
    Fill(close, kRow, 26, true);
    Image& x = Fill(Part(close, "Icon", {0.5f, 0.5f}, {0.5f, 0.5f}, {24, 24}), kInk);
    x.sprite = "close";

    RectTransform& viewport = Part(card, "List", {0, 0}, {1, 1}, {0, -96}, {0, -40});
    viewport.gameObject().AddComponent<RectMask>();
    Fill(viewport, Color(0, 0, 0, 0), 0, true);
    RectTransform& content = CreateUiObject("Content", &viewport);
    // Anchored and pivoted at the top edge, so the height that Rebuild sets extends the list
    // downwards and row offsets stay measured from the top.
    content.anchorMin = {0, 1};
    content.anchorMax = {1, 1};
    content.pivot = {0.5f, 1};
    ScrollRect& scroll = viewport.gameObject().AddComponent<ScrollRect>();
    scroll.content = &content;
    scroll.horizontal = false;

    auto& c = root.gameObject().AddComponent<InstrumentSelectionController>();
    c.levelButtonContainer = &content;
    c.scrollRect = &scroll;
    c.instrumentGradient = Gradient({{0, Color::FromHex("#FF4F8B")},
                                     {0.5f, Color::FromHex("#7A5CFF")},
                                     {1, Color::FromHex("#2FB8D6")}});
    auto* ctl = &c;
    auto& closeButton = close.gameObject().AddComponent<Button>();
    // The close button and the back action both go through Hide, so either way onClosed is raised.
    c.closeSubscription = closeButton.onClick.Subscribe([ctl] { ctl->Hide(); });
    BackAction::Runs(root.gameObject(), [ctl] { ctl->Hide(); });
    // Left inactive so that the first Show activates the panel and has OnEnable build the rows.
    root.gameObject().SetActive(false);
    return c;
}

}  // namespace zv
