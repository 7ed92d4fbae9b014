/*
 * Works out which themes are unlocked and runs the theme pop-up and its badge. A theme's place in
 * the table and the number of completed levels decide its state; the small functions at the top
 * hold that rule and both the rows and the badge use it. ThemeListController builds one
 * ThemeCellController per table entry. A tap on USE travels from the row's onEquip to HandleUse,
 * which saves the choice, refreshes the rows and restarts the scene. BuildThemeList puts the
 * pieces together and hooks them to the button that opens the pop-up.
 */
#include "dashboard/themes.h"

#include <algorithm>

#include "core/user_settings.h"
#include "dashboard/widgets.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/scroll_view.h"
#include "play/world_thumbnail.h"
#include "shell/animated_panel.h"
#include "shell/global_refs.h"
#include "shell/scene_controller.h"

namespace zv {

using namespace widgets;

namespace {

const UserSettingsData& ProfileOr(const UserSettingsData* p) {
    return p ? *p : UserSettings::Instance();
}

int PositionOf(const std::vector<ThemeWorld>& table, ThemeType type) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].type == type)
            return int(i);
    // Tells a missing type apart from position 0; LevelsToUnlock then treats both alike.
    return -1;
}

}  // namespace

int LevelsToUnlock(const std::vector<ThemeWorld>& table, ThemeType type) {
    const int k = PositionOf(table, type);
    // The first two places, and a type not in the table, need 1 level; from the third on the need
    // grows by one step per place. With a step of 10, positions 0 to 3 need 1, 1, 10 and 20. The
    // floor of 1 also keeps ThemeProgress from dividing by zero.
    return std::max(1, kNumberOfLevelsToSwitch * (std::max(k, 0) - 1));
}

bool ThemeUnlocked(const std::vector<ThemeWorld>& table, ThemeType type, int completes) {
    return completes >= LevelsToUnlock(table, type);
}

float ThemeProgress(const std::vector<ThemeWorld>& table, ThemeType type, int completes) {
    // 5 completed of 20 gives 0.25, and anything past the goal stays at 1.
    return std::clamp(float(completes) / float(LevelsToUnlock(table, type)), 0.f, 1.f);
}

int UnlockedThemeCount(const std::vector<ThemeWorld>& table, int completes) {
    return int(std::count_if(table.begin(), table.end(), [&](const ThemeWorld& t) {
        return ThemeUnlocked(table, t.type, completes);
    }));
}

std::string UnlockText(int levels) {
    // Names the total needed, not what is left to win.
    return "WIN " + std::to_string(levels) + " LEVELS";
}

// ---------------------------------------------------------------- row

void ThemeCellController::Start() {
    // The table and item must be set before Start, since the first Refresh reads them.
    if (useButton)
        click_ = useButton->onClick.Subscribe([this] { OnEquip(); });
    Refresh();
}

void ThemeCellController::OnEquip() {
    // A negative item becomes a huge number in the cast, so this one comparison rejects both ends
    // of the range.
    if (table && size_t(item) < table->size())
        onEquip.Invoke((*table)[size_t(item)]);
}

void ThemeCellController::Refresh() {
    // Safe to repeat: it derives the whole look from the table and the profile, and each part may
    // be absent.
    if (!table || size_t(item) >= table->size())
        return;
    const ThemeWorld& t = (*table)[size_t(item)];
    const UserSettingsData& p = ProfileOr(profile);
    const int need = LevelsToUnlock(*table, t.type);
    const bool unlocked = p.numberOfCompletes >= need;
    if (titleText)
        titleText->text = t.name;
    if (detailText)
        detailText->text = t.detail;
    if (levelCountText)
        levelCountText->text = UnlockText(need);
    if (progress)
        progress->fillAmount = ThemeProgress(*table, t.type, p.numberOfCompletes);
    if (offImage)
        offImage->SetActive(!unlocked);
    if (bgImage)
        bgImage->color = unlocked ? onBgSprite : offBgSprite;
    // Together with unlocked this picks exactly one of three groups: the level count when locked,
    // USE when unlocked, IN USE when unlocked and active. A locked theme shows its count even if
    // the profile names it as active.
    const bool isUsed = p.activeTheme == t.type;
    if (levelCount)
        levelCount->SetActive(!unlocked);
    if (use)
        use->SetActive(unlocked && !isUsed);
    if (used)
        used->SetActive(unlocked && isUsed);
}

// ---------------------------------------------------------------- list

const std::vector<ThemeWorld>& ThemeListController::Table() const {
    return table ? *table : AuthoredWorlds().themes;
}

void ThemeListController::UpdateList() {
    if (!content || !themeCellTemplate)
        return;
    // Subscriptions go before the rows they listen to are destroyed, and the row pointers are
    // dropped right after, so HandleUse cannot refresh a row that is gone.
    bindings_.Clear();
    for (ThemeCellController* r : rows_)
        engine().Destroy(r->gameObject());
    rows_.clear();
    const auto& t = Table();
    for (size_t i = 0; i < t.size(); ++i) {
        ThemeCellController& row = themeCellTemplate(*content);
        // The row keeps a pointer to the table and an index into it, so the table must outlive the
        // rows and not be reordered without another UpdateList.
        row.table = &t;
        row.item = int(i);
        RectTransform& rt = RectTransform::Of(row.gameObject());
        rt.anchorMin = {0, 1};
        rt.anchorMax = {1, 1};
        rt.pivot = {0.5f, 1};
        // Rows are stacked downwards from the top edge: with rowHeight 120, row 2 lies at -240.
        rt.anchoredPosition = {0, -float(i) * rowHeight};
        rt.sizeDelta = {0, rowHeight};
        bindings_ += row.onEquip.Subscribe([this](const ThemeWorld& w) { HandleUse(w); });
        rows_.push_back(&row);
    }
    // No layout component does this, so the scroll range has to be set by hand: 5 rows of 120 make
    // 600.
    content->sizeDelta.y = float(t.size()) * rowHeight;
}

void ThemeListController::HandleUse(const ThemeWorld& item) {
    // Points at the entry in the table, not at a copy.
    currentTheme = &item;
    UserSettings& p = UserSettings::Instance();
    p.activeTheme = item.type;
    // Saved before the restart at the end, so the choice is already stored when the scene comes up
    // again.
    p.Save();
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->PlayAudio(AudioNames::ClaimTheme);
    // All rows are refreshed, because the one used until now has to give up its IN USE mark.
    for (ThemeCellController* r : rows_)
        r->Refresh();
    // Comes last, as a restart may take this list down with it.
    if (restart)
        restart();
}

// ---------------------------------------------------------------- badge

void ThemeNotifBadgeController::Start() {
    // The star count passed along is ignored; the event just serves as the moment to count again
    // from numberOfCompletes.
    stars_ = UserSettings::Instance().onStarCountChange.Subscribe(
        [this](int) { UpdateBadgeVisibility(); });
    UpdateBadgeVisibility();
}

void ThemeNotifBadgeController::UpdateBadgeVisibility() {
    // Counts all unlocked themes, not just recent ones. As each needs at least one completed
    // level, the badge stays hidden for a new profile.
    const int n = UnlockedThemeCount(table ? *table : AuthoredWorlds().themes,
                                     UserSettings::Instance().numberOfCompletes);
    if (badge)
        badge->SetActive(n > 0);
    if (text)
        text->text = std::to_string(n);
}

// ---------------------------------------------------------------- look

namespace {

ThemeCellController& BuildThemeRow(RectTransform& content) {
    RectTransform& row = CreateUiObject("Theme", &content);
    auto& cell = row.gameObject().AddComponent<ThemeCellController>();
    RectTransform& card = Fill("Card", row, 8);
    cell.bgImage = &Panel(card, Color::White(), 20);
    cell.bgImage->raycastTarget = false;

    RectTransform& pic = Box("Picture", card, {0, 0.5f}, {14, 0}, {150, 96});
    // Clips the drawn world to the 150 by 96 box.
    pic.gameObject().AddComponent<RectMask>();
    cell.onImage = &pic.gameObject();
    // Must remain the picture box's single child at this point: ThemePictures takes a child count
    // of one as the sign that nothing has been drawn yet.
    RectTransform& cover = Fill("Locked", pic);
    Panel(cover, Color(0.55f, 0.57f, 0.66f, 0.82f), 0).raycastTarget = false;
    Icon(Box("Lock", cover, {0.5f, 0.5f}, {0, 0}, {34, 34}), "lock", Color::White());
    cell.offImage = &cover.gameObject();

    cell.titleText = &Label(Box("Title", card, {0, 1}, {180, -18}, {300, 34}), "", 24, kPopUpInk,
                            true, TextAnchor::MiddleLeft);
    cell.detailText = &Label(Box("Detail", card, {0, 1}, {180, -54}, {250, 44}), "", 15,
                             Color::FromHex("#6A7090"), false, TextAnchor::UpperLeft);

    // The level count, USE and IN USE groups share this right-hand place and rely on Refresh to
    // keep just one of them active.
    RectTransform& count = Box("LevelCount", card, {1, 0.5f}, {-18, 0}, {200, 64});
    cell.levelCount = &count.gameObject();
    cell.levelCountText = &Label(Box("Text", count, {0.5f, 1}, {0, 0}, {200, 30}), "", 18,
                                 kPopUpInk, true, TextAnchor::MiddleRight);
    RectTransform& track = Box("Progress", count, {1, 0}, {0, 6}, {180, 14});
    Panel(track, Color::FromHex("#E3E5F2"), 7).raycastTarget = false;
    RectTransform& fill = Fill("Fill", track);
    cell.progress = &Panel(fill, kPopUpAccent, 7);
    // The filled type is what makes the fillAmount set in Refresh show as a bar.
    cell.progress->type = Image::Type::Filled;
    cell.progress->raycastTarget = false;

    RectTransform& use = Box("Use", card, {1, 0.5f}, {-18, 0}, {132, 56});
    cell.useButton = &RoundButton(use, kPopUpAccent, 28);
    Label(Fill("Text", use), "USE", 22, Color::White(), true, TextAnchor::MiddleCenter);
    cell.use = &use.gameObject();

    RectTransform& used = Box("Used", card, {1, 0.5f}, {-18, 0}, {150, 56});
    Panel(used, Color::FromHex("#2F9448"), 28).raycastTarget = false;
    Icon(Box("Icon", used, {0, 0.5f}, {16, 0}, {26, 26}), "check", Color::White());
    Label(Box("Text", used, {1, 0.5f}, {-16, 0}, {100, 40}), "IN USE", 20, Color::White(), true,
          TextAnchor::MiddleRight);
    cell.used = &used.gameObject();
    return cell;
}

// Draws each row's picture once it knows its entry.
class ThemePictures : public Component {
  public:
    // Has to be set right after the component is added, since LateUpdate uses it without a check.
    ThemeListController* list = nullptr;
    size_t drawn = 0;

  protected:
    void LateUpdate() override {
        // Runs each frame and not once, so rows rebuilt by UpdateList get their pictures too. A
        // row whose entry has no attribute is passed over.
        for (ThemeCellController* r : list->rows())
            if (RectTransform* pic = r->onImage ? &RectTransform::Of(*r->onImage) : nullptr;
                pic && pic->transform().childCount() == 1) {
                const auto& w = list->Table()[size_t(r->item)].attribute;
                if (w) {
                    DrawWorldThumbnail(*pic, *w);
                    // The lock's cover stays in front of the picture.
                    r->offImage->transform().SetAsLastSibling();
                }
            }
    }
};

}  // namespace

ThemeListController& BuildThemeList(RectTransform& canvasRoot, Button& opener) {
    PopUpParts pop = PopUp(canvasRoot, "ThemeList", "THEMES", {660, 0});
    GameObject& panelObject = pop.panel->gameObject();
    RectTransform& content = ScrollColumn(*pop.box);

    auto& list = panelObject.AddComponent<ThemeListController>();
    list.content = &content;
    list.themeCellTemplate = BuildThemeRow;
    // The new theme takes effect by restarting the scene. With no controller present the choice is
    // still saved, and an error is logged.
    list.restart = [] {
        if (SceneController* s = SceneController::instance())
            s->Restart();
        else
            log::Error("no scene navigator to restart in the new theme");
    };
    panelObject.AddComponent<ThemePictures>().list = &list;

    // Lives on the opening button and not in the panel, so the count can be seen while the pop-up
    // is closed.
    auto& badge = opener.gameObject().AddComponent<ThemeNotifBadgeController>();
    badge.text = &CornerBadge(RectTransform::Of(opener.gameObject()), badge.badge);
    AnimatedPanel* p = pop.panel;
    pop.bindings->bag += opener.onClick.Subscribe([p] { p->Show(); });
    return list;
}

}  // namespace zv
