/*
 * Derives everything about a goal from two things held in UserSettings: the star total, compared
 * with the goal's threshold, and the set of claimed types. The list, the badge and the progress
 * screen keep no unlocked flag of their own, so a display is current only after it rereads the
 * profile. A free claim is stored straight from its click. A rewarded one only starts a video, and
 * the claim is stored when the success notice for ClaimGoal comes back to a controller that has a
 * current goal. Rows and screens hold pointers into the goal table, so a table passed in must
 * outlive them.
 */
#include "dashboard/goals.h"

#include <algorithm>
#include <cmath>

#include "catalogue/song_loader.h"
#include "core/user_settings.h"
#include "dashboard/widgets.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/scroll_view.h"
#include "play/reward_button.h"
#include "shell/animated_panel.h"
#include "shell/global_refs.h"

namespace zv {

using namespace widgets;

namespace {

// Shared by the list rows and the progress screen for the icon copy that lies beneath the coloured
// one.
const Color kGrey = Color::FromHex("#B8BBCF");

// Does nothing when there is no GlobalRefs instance; the claim itself is already stored by the
// callers at this point.
void Announce(const GoalItem& goal) {
    if (GlobalRefs* refs = GlobalRefs::instance()) {
        refs->PlayAudio(AudioNames::MultiplyDiamond);
        refs->ShowMessage(goal.name + " UNLOCKED!");
    }
}

std::string StarText(int stars, int of) {
    return std::to_string(stars) + "/" + std::to_string(of);
}

}  // namespace

// Reaching the threshold exactly is enough: 30 stars unlock a goal set at 30.
bool GoalItem::Unlocked(const UserSettings& p) const {
    return p.Stars() >= starsToUnlock;
}

// A threshold of zero or less counts as full, which also keeps the division from meeting a zero.
// Otherwise 15 stars towards 30 give 0.5, and 45 towards 30 are held at 1.
float GoalItem::Progress(const UserSettings& p) const {
    return starsToUnlock <= 0 ? 1.f : std::clamp(float(p.Stars()) / float(starsToUnlock), 0.f, 1.f);
}

// Claims are kept by type and not by table entry, so two entries sharing a GoalType would be
// claimed together.
bool GoalItem::Claimed(const UserSettings& p) const {
    return p.claimedGoals.contains(type);
}

// Does not check that the goal is unlocked; callers offer the claim only once its stars are
// reached. Passing false leaves an earlier claim in place.
void GoalItem::SetClaimed(UserSettings& p, bool claimed) const {
    if (claimed)
        p.ClaimGoal(type);
    p.Save();
}

// The entries must stay in rising star order, because NextGoal takes the first match. The table is
// built once and never changed, so pointers to its entries stay valid for rows and screens to
// keep.
const std::vector<GoalItem>& GoalTable() {
    auto c = [](const char* hex) { return Color::FromHex(hex); };
    static const std::vector<GoalItem> table = {
        {"LEVEL EDITOR", "Make your own levels, find levels by code and play in cat mode.", false,
         GoalType::LevelEditor, 10, "pencil", c("#FF8A3D")},
        {"ZEN MODE", "Play without losing: every note is a hit.", true, GoalType::ZenMode, 30,
         "heart", c("#2BB673")},
        {"AUTO-PILOT", "Let the runner find the notes by itself.", true, GoalType::AutoPilot, 50,
         "rocket", c("#4F7CFF")},
        {"BACKGROUND TRACKS", "Hear the song's other instruments while you run.", false,
         GoalType::BackgroundTracks, 75, "headphones", c("#00A8C0")},
        {"FIRST PERSON", "Run the track through the runner's eyes.", true, GoalType::VRMode, 100,
         "eye", c("#B45CFF")},
        {"PIANO TILES", "Tap falling tiles to the beat.", true, GoalType::PianoTiles, 140, "music",
         c("#E84A5F")},
    };
    return table;
}

// With the built-in table, 35 stars unlock the goals at 10 and 30; if the first is already
// claimed, the count is 1.
int ClaimableGoalCount(const std::vector<GoalItem>& table, const UserSettings& p) {
    return int(std::count_if(table.begin(), table.end(),
                             [&](const GoalItem& g) { return g.Unlocked(p) && !g.Claimed(p); }));
}

// Must run before the new total is stored. Rising from 8 to 12 with 8 still in the profile gives
// the goal at 10; with 12 already stored that goal would count as unlocked and be passed over for
// the one at 30.
const GoalItem* NextGoal(const std::vector<GoalItem>& table, const UserSettings& p, int oldStars) {
    for (const GoalItem& g : table)
        if (!g.Unlocked(p) && g.starsToUnlock > oldStars)
            return &g;
    return nullptr;
}

// ---------------------------------------------------------------- row

void GoalCellController::Start() {
    if (launchButton)
        clicks_ += launchButton->onClick.Subscribe([this] { OnLaunch(); });
    if (claimButton) {
        // The video button is handled through its reward controller's onPress, not through onClick
        // as the other two are. The press only passes the goal on; nothing is claimed yet.
        RewardedAdsButtonController& reward = RewardedAdsButtonController::Of(*claimButton);
        reward.mode = AdRewardMode::ClaimGoal;
        reward.location = GoalListController::kPlacement;
        RewardedAdsButtonController* r = &reward;
        reward.onPress = [this, r] {
            if (!item)
                return;
            // Set before the event goes out, so whatever the list starts in response already finds
            // this goal's name as the section.
            r->section = item->name;
            onClaim.Invoke(*item);
        };
    }
    if (claimFreeButton)
        clicks_ += claimFreeButton->onClick.Subscribe([this] {
            if (item)
                onFreeClaim.Invoke(*item);
        });
    // UpdateList adds the cell first and fills its fields afterwards without calling Refresh, so
    // this is what first puts content into the row.
    Refresh();
}

// Only the level editor goal has something to open, and only if an opener was supplied.
void GoalCellController::OnLaunch() {
    if (item && item->type == GoalType::LevelEditor && openEditor)
        openEditor();
}

// Needs the images, texts and state objects to be set; only a missing item is tolerated.
void GoalCellController::Refresh() {
    if (!item)
        return;
    const UserSettings& p = UserSettings::Instance();
    titleText->text = item->name;
    starCountText->text = StarText(p.Stars(), item->starsToUnlock);
    onImage->fillAmount = item->Progress(p);
    const bool unlocked = item->Unlocked(p), claimed = item->Claimed(p);
    bgImage->color = unlocked ? Color::White() : Color::FromHex("#E6E8F3");
    // Exactly one of these five objects ends up active, which lets them share the same place on
    // the card. A locked goal shows its star count; an unlocked one shows a claim matching its
    // rewarded flag, or once claimed, the open button for the editor goal and a plain label for
    // the others.
    starCount->SetActive(!unlocked);
    launch->SetActive(unlocked && claimed && item->type == GoalType::LevelEditor);
    equip->SetActive(unlocked && claimed && item->type != GoalType::LevelEditor);
    claim->SetActive(unlocked && !claimed && item->rewarded);
    claimFree->SetActive(unlocked && !claimed && !item->rewarded);
}

// ---------------------------------------------------------------- list

void GoalListController::OnEnable() {
    // Success notices are heard only while the list is enabled. Rebuilding on each enable picks up
    // stars earned in the meantime, since rows do not listen for star changes themselves.
    if (RewardedVideos* v = SongLoader::services.videos)
        video_ = v->onSuccess.Subscribe(
            [this](AdRewardMode m) { HandleRewardedAdControllerSuccess(m); });
    UpdateList();
}

void GoalListController::OnDisable() {
    video_.Reset();
}

void GoalListController::UpdateList() {
    // The builder adds this component before it assigns content, so there may be nothing to fill
    // yet.
    if (!content)
        return;
    // The subscriptions belong to events inside the old cells, so they are dropped before those
    // cells are destroyed.
    bindings_.Clear();
    for (GoalCellController* r : rows_)
        engine().Destroy(r->gameObject());
    rows_.clear();
    const auto& t = table ? *table : GoalTable();
    for (size_t i = 0; i < t.size(); ++i) {
        // Rows hang from the top edge and stretch across the content, each one rowHeight lower: at
        // the default 120, row 2 sits at -240.
        RectTransform& row = CreateUiObject("Goal " + std::to_string(i), content);
        row.anchorMin = {0, 1};
        row.anchorMax = {1, 1};
        row.pivot = {0.5f, 1};
        row.anchoredPosition = {0, -float(i) * rowHeight};
        row.sizeDelta = {0, rowHeight};
        auto& cell = row.gameObject().AddComponent<GoalCellController>();
        // Points into the table instead of copying, so the table must not be resized or freed
        // while rows exist.
        cell.item = &t[i];
        // Copied at this moment: a new openEditor given to the list reaches the rows only at the
        // next UpdateList.
        cell.openEditor = openEditor;
        RectTransform& card = Fill("Card", row, 8);
        cell.bgImage = &Panel(card, Color::White(), 20);
        cell.bgImage->raycastTarget = false;
        RectTransform& icon = Box("Icon", card, {0, 0.5f}, {18, 0}, {64, 64});
        Icon(icon, t[i].sprite, kGrey);
        // A coloured copy of the icon lies over the grey one and is filled vertically, so progress
        // shows as colour spreading over grey.
        RectTransform& colour = Fill("Colour", icon);
        cell.onImage = &Icon(colour, t[i].sprite, t[i].color);
        cell.onImage->type = Image::Type::Filled;
        cell.onImage->fillMethod = Image::FillMethod::Vertical;
        cell.titleText = &Label(Box("Title", card, {0, 1}, {100, -16}, {300, 32}), "", 22,
                                kPopUpInk, true, TextAnchor::MiddleLeft);
        Label(Box("Detail", card, {0, 0}, {100, 14}, {340, 40}), t[i].detail, 14,
              Color::FromHex("#6A7090"), false, TextAnchor::UpperLeft);
        // Makes one state object at the right of the card. Without a button pointer it becomes a
        // plain panel that takes no clicks, as for the claimed label.
        auto slot = [&](const char* name, const char* text, Color face, Button** button) {
            RectTransform& b = Box(name, card, {1, 0.5f}, {-18, 0}, {150, 54});
            if (button)
                *button = &RoundButton(b, face, 27);
            else
                Panel(b, face, 27).raycastTarget = false;
            Label(Fill("Text", b), text, 19, Color::White(), true, TextAnchor::MiddleCenter);
            return &b.gameObject();
        };
        cell.claim = slot("Claim", "\uf03d  CLAIM", kPopUpAccent, &cell.claimButton);
        cell.claimFree =
            slot("ClaimFree", "CLAIM", Color::FromHex("#2F9448"), &cell.claimFreeButton);
        cell.launch = slot("Launch", "OPEN", Color::FromHex("#FF8A3D"), &cell.launchButton);
        cell.equip = slot("Equip", "UNLOCKED", Color::FromHex("#8EA2FF"), nullptr);
        RectTransform& count = Box("StarCount", card, {1, 0.5f}, {-18, 0}, {150, 54});
        cell.starCount = &count.gameObject();
        Icon(Box("Star", count, {0, 0.5f}, {8, 0}, {28, 28}), "star", Color::FromHex("#FFB800"));
        cell.starCountText = &Label(Box("Text", count, {1, 0.5f}, {-8, 0}, {100, 40}), "", 22,
                                    kPopUpInk, true, TextAnchor::MiddleRight);
        bindings_ += cell.onClaim.Subscribe([this](const GoalItem& g) { HandleClaim(g); });
        bindings_ += cell.onFreeClaim.Subscribe([this](const GoalItem& g) { HandleFreeClaim(g); });
        rows_.push_back(&cell);
    }
    // Gives the scrolling area the height of all rows: six goals at 120 make 720.
    content->sizeDelta.y = float(t.size()) * rowHeight;
}

void GoalListController::HandleClaim(const GoalItem& goal) {
    // Remembered before the video is requested, because the success notice carries only a mode and
    // not which goal was being claimed. Without a video service the goal stays unclaimed and a
    // warning is logged.
    currentGoal = &goal;
    if (RewardedVideos* v = SongLoader::services.videos)
        v->Show(AdRewardMode::ClaimGoal, kPlacement);
    else
        log::Warning("no rewarded videos to claim " + goal.name);
}

void GoalListController::HandleRewardedAdControllerSuccess(AdRewardMode mode) {
    // Videos shown for other rewards arrive through the same event, so the mode has to be checked.
    // A null goal means no claim was started from this list.
    if (mode != AdRewardMode::ClaimGoal || !currentGoal)
        return;
    Claimed(*currentGoal);
}

void GoalListController::HandleFreeClaim(const GoalItem& goal) {
    Claimed(goal);
}

void GoalListController::Claimed(const GoalItem& goal) {
    // Stored before the rebuild, since the new rows read the claim from the profile to choose
    // which state to show.
    goal.SetClaimed(UserSettings::Instance(), true);
    Announce(goal);
    UpdateList();
}

// ---------------------------------------------------------------- badge

void GoalNotifBadgeController::Start() {
    UserSettings& p = UserSettings::Instance();
    // The total is written after its notice: count once it is stored.
    notices_ += p.onStarCountChange.Subscribe([this](int) {
        // The coroutine takes its data as parameters because they are copied into its frame,
        // whereas captures would die with the temporary lambda at the first suspension. The weak
        // pointer tells it after the wait whether this badge still exists.
        if (Engine* e = Engine::Current())
            e->StartRoutine(
                [](GoalNotifBadgeController* self, std::weak_ptr<int> alive) -> Routine {
                    co_await NextFrame{};
                    if (!alive.expired())
                        self->UpdateBadgeVisibility();
                }(this, lifetime()));
    });
    notices_ += p.onGoalClaimChange.Subscribe([this](GoalType) { UpdateBadgeVisibility(); });
    UpdateBadgeVisibility();
}

// Paired with Start and not with enabling, so the count also follows changes while the badge's
// object is inactive.
void GoalNotifBadgeController::OnDestroy() {
    notices_.Clear();
}

void GoalNotifBadgeController::UpdateBadgeVisibility() {
    const int n = ClaimableGoalCount(table ? *table : GoalTable(), UserSettings::Instance());
    if (badge)
        badge->SetActive(n > 0);
    if (text)
        text->text = std::to_string(n);
}

// ---------------------------------------------------------------- progress screen

void ProgressScreenController::Start() {
    if (claimFreeButton)
        clicks_ += claimFreeButton->onClick.Subscribe([this] { HandleClaim(); });
    // The free button claims directly, while this one only shows the video; the claim follows from
    // the success notice, which runs the same HandleClaim.
    if (claimButton) {
        RewardedAdsButtonController& reward = RewardedAdsButtonController::Of(*claimButton);
        reward.mode = AdRewardMode::ClaimGoal;
        reward.location = GoalListController::kPlacement;
        reward.section = "progress";
        reward.onPress = [] {
            if (RewardedVideos* v = SongLoader::services.videos)
                v->Show(AdRewardMode::ClaimGoal, GoalListController::kPlacement);
        };
    }
    if (closeButton)
        clicks_ += closeButton->onClick.Subscribe([this] {
            if (panel)
                panel->Hide();
        });
}

void ProgressScreenController::OnEnable() {
    if (RewardedVideos* v = SongLoader::services.videos)
        video_ = v->onSuccess.Subscribe(
            [this](AdRewardMode m) { HandleRewardedAdControllerSuccess(m); });
}

void ProgressScreenController::OnDisable() {
    video_.Reset();
}

void ProgressScreenController::Present(int from, int to) {
    oldStars = from;
    newStars = to;
    // Chosen while the profile still holds the old total, so a goal that this very rise reaches
    // can be picked. With no goal left the screen is switched off and no count starts.
    currentGoal = NextGoal(table ? *table : GoalTable(), UserSettings::Instance(), oldStars);
    if (!currentGoal) {
        gameObject().SetActive(false);
        return;
    }
    if (panel)
        panel->Show();
    else
        gameObject().SetActive(true);
    goalNameText->text = currentGoal->name;
    colorImage->sprite = grayImage->sprite = currentGoal->sprite;
    colorImage->color = currentGoal->color;
    colorImage->fillAmount = 0;
    // All three actions stay hidden during the count; Count turns on the one that applies.
    for (GameObject* o : {closePanel, claimPanel, claimFreePanel})
        o->SetActive(false);
    StartRoutine(Count());
}

Routine ProgressScreenController::Count() {
    // A copy, so the count keeps working on one goal even if currentGoal is changed while the
    // routine is suspended.
    const GoalItem goal = *currentGoal;
    const float of = float(std::max(1, goal.starsToUnlock));
    // The count runs from zero to newStars in kCountSeconds, whatever oldStars was. For 12 stars
    // towards 10, half the time shows 6/10 with the icon at 0.6; the end shows 12/10 with the fill
    // held at 1. The check sits after the drawing so that the final values are always shown.
    for (double t = 0;; t += engine().time().deltaTime) {
        const float k = float(std::min(1.0, t / kCountSeconds));
        const float v = k * float(newStars);
        colorImage->fillAmount = std::clamp(v / of, 0.f, 1.f);
        starCountText->text = StarText(int(v), goal.starsToUnlock);
        if (k >= 1)
            break;
        co_await NextFrame{};
    }
    co_await WaitSeconds{kHoldSeconds};
    // Compares with newStars and not with the profile, which may still hold the total from before
    // the level.
    if (newStars >= goal.starsToUnlock)
        (goal.rewarded ? claimPanel : claimFreePanel)->SetActive(true);
    else
        closePanel->SetActive(true);
}

void ProgressScreenController::HandleClaim() {
    if (!currentGoal)
        return;
    // Refers to the table entry, so it stays usable after the panel is hidden.
    const GoalItem& goal = *currentGoal;
    if (panel)
        panel->Hide();
    goal.SetClaimed(UserSettings::Instance(), true);
    Announce(goal);
}

void ProgressScreenController::HandleRewardedAdControllerSuccess(AdRewardMode mode) {
    // Ignores videos shown for other rewards, and any success that comes before Present has picked
    // a goal.
    if (mode == AdRewardMode::ClaimGoal && currentGoal)
        HandleClaim();
}

// ---------------------------------------------------------------- screens

GoalListController& BuildGoalList(RectTransform& root, Button& opener) {
    PopUpParts pop = PopUp(root, "Goals", "GOALS", {660, 0});
    auto& list = pop.panel->gameObject().AddComponent<GoalListController>();
    list.content = &ScrollColumn(*pop.box);
    auto& badge = opener.gameObject().AddComponent<GoalNotifBadgeController>();
    // CornerBadge hands back the text and sets the badge object through its second argument, so
    // both fields are filled by this one call.
    badge.text = &CornerBadge(RectTransform::Of(opener.gameObject()), badge.badge);
    AnimatedPanel* p = pop.panel;
    pop.bindings->bag += opener.onClick.Subscribe([p] { p->Show(); });
    return list;
}

ProgressScreenController& BuildProgressScreen(RectTransform& root) {
    PopUpParts pop = PopUp(root, "Progress", "NEXT GOAL", {560, 420});
    AnimatedPanel& panel = *pop.panel;
    RectTransform* box = pop.box;
    // The labels and icons made here are placeholders until Present and Count give them the goal's
    // name, sprite, colour and star count.
    auto& s = panel.gameObject().AddComponent<ProgressScreenController>();
    s.panel = &panel;
    RectTransform& icon = Box("Icon", *box, {0.5f, 1}, {0, -80}, {110, 110});
    s.grayImage = &Icon(icon, "", kGrey);
    s.colorImage = &Icon(Fill("Colour", icon), "", kPopUpAccent);
    s.colorImage->type = Image::Type::Filled;
    s.colorImage->fillMethod = Image::FillMethod::Vertical;
    s.goalNameText = &Label(Box("Name", *box, {0.5f, 1}, {0, -198}, {480, 40}), "", 26, kPopUpInk,
                            true, TextAnchor::MiddleCenter);
    RectTransform& count = Box("Stars", *box, {0.5f, 1}, {0, -246}, {240, 44});
    Icon(Box("Star", count, {0, 0.5f}, {10, 0}, {34, 34}), "star", Color::FromHex("#FFB800"));
    s.starCountText = &Label(Box("Text", count, {1, 0.5f}, {-10, 0}, {170, 44}), "", 28, kPopUpInk,
                             true, TextAnchor::MiddleRight);
    // All three actions are built at the same spot at the bottom of the box, which works because
    // Count shows just one of them.
    auto action = [&](const char* name, const char* text, Color face, Button*& b) {
        RectTransform& rt = Box(name, *box, {0.5f, 0}, {0, 28}, {280, 64});
        b = &RoundButton(rt, face, 32);
        Label(Fill("Text", rt), text, 22, Color::White(), true, TextAnchor::MiddleCenter);
        return &rt.gameObject();
    };
    s.claimPanel = action("Claim", "\uf03d  CLAIM", kPopUpAccent, s.claimButton);
    s.claimFreePanel = action("ClaimFree", "CLAIM", Color::FromHex("#2F9448"), s.claimFreeButton);
    s.closePanel = action("Continue", "CONTINUE", Color::FromHex("#8EA2FF"), s.closeButton);
    return s;
}

}  // namespace zv
