/*
 * Feeds a horizontal list with one card per play mode and keeps track of the highlighted one.
 * Start filters the mode table into data_ and attaches the adapter to the list; CreateRow then
 * builds cards and BindRow fills them for an index. A tap goes through OnCardClick, which reports
 * the mode and then moves the highlight with SetActiveIndex. Indices refer to the filtered data,
 * not to the full table.
 */
#include "editor/theme_list_adapter.h"

#include <algorithm>

#include "core/user_settings.h"
#include "editor/editor_look.h"
#include "platform/engine/engine.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "play/world_thumbnail.h"

namespace zv::editor {

// ---------------------------------------------------------------- cards

void MyListItemViewsHolder::CollectViews() {
    // A child that isn't found leaves its pointer null, and BindRow skips that part, so a card
    // template may omit pieces.
    containerImage = gameObject().GetComponent<Image>();
    button = gameObject().GetComponent<Button>();
    auto child = [this](const char* name) -> GameObject* {
        Transform* t = transform().Find(name);
        return t ? &t->gameObject() : nullptr;
    };
    if (GameObject* o = child("Background"))
        backgroundImage = o->GetComponent<Image>();
    if (GameObject* o = child("Image"))
        icon = o->GetComponent<Image>();
    if (GameObject* o = child("Text"))
        title = o->GetComponent<Text>();
    if (GameObject* o = child("Picture"))
        picture = &RectTransform::Of(*o);
}

// ---------------------------------------------------------------- list

namespace {

// Order is kept but positions shift: if the recorded-music entry is third in the table, the fourth
// entry becomes index 2 here.
std::vector<LevelModeData> WithoutRecordedMusic(const std::vector<LevelModeData>& modes) {
    std::vector<LevelModeData> out;
    for (const LevelModeData& m : modes)
        if (m.levelMode != LevelMode::RealMusic)
            out.push_back(m);
    return out;
}

}  // namespace

// Filtering the table the same way as Start lets a caller look up an index and pass it to
// SetActiveIndex before the list exists.
int ThemeListAdapter::IndexOf(LevelMode mode) const {
    // Before the list starts its data is the table's.
    const std::vector<LevelModeData> data = initialized_ ? data_ : WithoutRecordedMusic(modes);
    for (size_t i = 0; i < data.size(); ++i)
        if (data[i].levelMode == mode)
            return int(i);
    return -1;
}

void ThemeListAdapter::Start() {
    // The data must be ready before SetAdapter, since the list gets its item count and rows from
    // this object. An index chosen earlier is then jumped to without scrolling.
    data_ = WithoutRecordedMusic(modes);
    initialized_ = true;
    if (list) {
        list->SetAdapter(this);
        if (activeIndex_ != -1)
            list->JumpTo(activeIndex_, 0.5f);
    }
}

void ThemeListAdapter::SetActiveIndex(int v) {
    if (!initialized_ || !list) {
        activeIndex_ = v;
        return;
    }
    if (v == activeIndex_)
        return;
    const int previous = activeIndex_;
    // The new index is stored before either card is refreshed, because BindRow compares against
    // activeIndex_ to show or hide the highlight. A value of -1 just clears the old highlight.
    activeIndex_ = v;
    if (previous >= 0)
        list->RefreshItem(previous);
    if (v >= 0) {
        list->RefreshItem(v);
        list->ScrollTo(v, kScrollSeconds, 0.5f);
    }
}

// Listeners hear of the tap before the highlight moves, so ActiveIndex() still gives the old card
// inside the callback. Tapping the active card reports its mode again, though SetActiveIndex then
// does nothing.
void ThemeListAdapter::OnCardClick(int index) {
    if (index < 0 || index >= int(data_.size()))
        return;
    onClick.Invoke(data_[size_t(index)]);
    SetActiveIndex(index);
}

RectTransform& ThemeListAdapter::CreateRow(int, RectTransform& content) {
    MyListItemViewsHolder& card = cardTemplate(content);
    card.CollectViews();
    if (card.button) {
        // The handler reads the card's index at the time of the click, not at creation, because
        // BindRow can give the same card another index later.
        MyListItemViewsHolder* c = &card;
        card.gameObject().AddComponent<look::Bindings>().bag +=
            card.button->onClick.Subscribe([this, c] { OnCardClick(c->index); });
    }
    return RectTransform::Of(card.gameObject());
}

void ThemeListAdapter::BindRow(RectTransform& row, int index) {
    auto* card = row.gameObject().GetComponent<MyListItemViewsHolder>();
    if (!card || index < 0 || index >= int(data_.size()))
        return;
    const LevelModeData& mode = data_[size_t(index)];
    card->index = index;
    if (card->title)
        card->title->text = mode.title;
    if (card->icon)
        card->icon->sprite = mode.onSprite;
    if (card->backgroundImage)
        card->backgroundImage->SetEnabled(index == activeIndex_);
    // The thumbnail is redrawn only when the card takes on another index; a refresh that just
    // changes the highlight keeps the picture.
    if (card->picture && card->drawnFor_ != index) {
        card->drawnFor_ = index;
        // Loops over a copy of the child list, so removing children can't disturb the iteration.
        // Each is switched off first, which hides it even if its destruction happens later.
        for (Transform* c : std::vector<Transform*>(card->picture->transform().children())) {
            c->gameObject().SetActive(false);
            engine().Destroy(c->gameObject());
        }
        if (WorldPtr w = worldFor ? worldFor(mode.levelMode) : nullptr)
            DrawWorldThumbnail(*card->picture, *w);
    }
}

// ---------------------------------------------------------------- look

namespace {

// The child names "Background", "Picture", "Image" and "Text" are the ones CollectViews looks up,
// so rename them in both places. The decorations don't take touches, which leaves presses to the
// button on the card itself.
MyListItemViewsHolder& BuildCard(RectTransform& content) {
    RectTransform& card = CreateUiObject("Mode", &content);
    Image& face = card.gameObject().AddComponent<Image>();
    face.color = look::kFace;
    face.cornerRadius = 14;
    card.gameObject().AddComponent<Button>();

    RectTransform& highlight = CreateUiObject("Background", &card);
    highlight.Stretch();
    Image& ring = highlight.gameObject().AddComponent<Image>();
    ring.color = Color::FromHex("#7C5CFF");
    ring.cornerRadius = 14;
    ring.raycastTarget = false;

    RectTransform& picture = CreateUiObject("Picture", &card);
    picture.anchorMin = {0, 0};
    picture.anchorMax = {1, 1};
    // The anchors stretch with the card, so this is an inset: a card 150 wide gets a picture 134
    // wide. The shift of 10 below leaves more room under it for the title.
    picture.sizeDelta = {-16, -44};
    picture.anchoredPosition = {0, 10};
    picture.gameObject().AddComponent<RectMask>();

    RectTransform& badgeBack = look::At(card, "Badge", {0.5f, 0.5f}, {0, 12}, {52, 52});
    Image& disc = badgeBack.gameObject().AddComponent<Image>();
    disc.color = Color(0.09f, 0.1f, 0.19f, 0.78f);
    disc.cornerRadius = 26;
    disc.raycastTarget = false;
    RectTransform& badge = look::At(card, "Image", {0.5f, 0.5f}, {0, 12}, {34, 34});
    Image& icon = badge.gameObject().AddComponent<Image>();
    icon.raycastTarget = false;

    RectTransform& title = look::At(card, "Text", {0.5f, 0}, {0, 18}, {140, 26});
    look::Label(title, "", 15, TextAnchor::MiddleCenter);
    return card.gameObject().AddComponent<MyListItemViewsHolder>();
}

}  // namespace

// The modes table is not filled here. Start copies it once, so the caller has to set it before the
// adapter starts.
ThemeListAdapter& BuildThemeListAdapter(RectTransform& parent) {
    RectTransform& view = CreateUiObject("Modes", &parent);
    view.Stretch();
    view.gameObject().AddComponent<Image>().color = Color(0, 0, 0, 0);
    ListView& list = view.gameObject().AddComponent<ListView>();
    list.orientation = ListView::Orientation::Horizontal;
    list.spacing = 10;
    list.paddingStart = list.paddingEnd = 6;
    auto& adapter = view.gameObject().AddComponent<ThemeListAdapter>();
    adapter.list = &list;
    adapter.cardTemplate = BuildCard;
    adapter.worldFor = [](LevelMode mode) {
        // The settings are read at each call, so a picture uses the theme and completion count
        // current when it is drawn.
        const UserSettings& p = UserSettings::Instance();
        return ChooseWorld(AuthoredWorlds(), {mode, p.activeTheme, p.numberOfCompletes});
    };
    return adapter;
}

}  // namespace zv::editor
