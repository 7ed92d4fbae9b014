/*
 * Chooses the songs the dashboard shows and turns them into rows of a recycling list view.
 * RenderSongList copies the catalogue, rotated if asked, into filteredLevelInfos; section filters
 * and searches then read that copy, so it has to run before them. Their results go through Show to
 * SongListAdapter::SetItems, and the list view calls back for sizes, rows and bindings. A tap on a
 * section cell enters at SongSectionAdapter::HandleClick and takes the same path. The
 * scroll-driven fading and the footer at the end work on their own.
 */
#include "dashboard/song_list.h"

#include <algorithm>
#include <cctype>

#include "catalogue/level_button.h"
#include "catalogue/song_loader.h"
#include "core/level_group.h"
#include "core/user_settings.h"
#include "dashboard/dashboard.h"
#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_tween.h"

namespace zv {
namespace {

std::string Lower(std::string s) {
    // Works byte by byte. The cast matters because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto a = std::find_if_not(s.begin(), s.end(), blank);
    // The reverse search's base() points one past the last non-blank character, so "  ab " yields
    // the range 2 to 4, "ab". For a blank string a is the end and b the beginning, and the a < b
    // test gives an empty result.
    auto b = std::find_if_not(s.rbegin(), s.rend(), blank).base();
    return a < b ? std::string(a, b) : std::string();
}

// A song with no entry counts as 0 stars, so one that was never played falls under Unfinished.
int StarsOf(const UserSettingsData& p, const LevelInfo& l) {
    auto it = p.levelStarPairs.find(l.localId);
    return it == p.levelStarPairs.end() ? 0 : it->second;
}

}  // namespace

std::string SectionName(MusicSection s) {
    switch (s) {
        case MusicSection::None:
            return "None";
        case MusicSection::All:
            return "All";
        case MusicSection::Classical:
            return "Classical";
        case MusicSection::Game:
            return "Game";
        case MusicSection::Pop:
            return "Pop";
        case MusicSection::Edm:
            return "Edm";
        case MusicSection::MovieAndSeries:
            return "MovieAndSeries";
        case MusicSection::Insane:
            return "Insane";
        case MusicSection::Favorites:
            return "Favorites";
        case MusicSection::Unfinished:
            return "Unfinished";
        case MusicSection::Finished:
            return "Finished";
        case MusicSection::Retro:
            return "Retro";
        case MusicSection::New:
            return "New";
        case MusicSection::Modded:
            return "Modded";
    }
    // Reached by a value that matches no case; it comes out as its number, so the result is still
    // usable as a label.
    return std::to_string(int(s));
}

// ---------------------------------------------------------------- song list view

void SongListAdapter::Awake() {
    list().SetAdapter(this);
    scroll_ = list().onScroll.Subscribe([this](float) { UpdateSticky(); });
}

ListView& SongListAdapter::list() {
    // Adds the view on first use, so callers may rely on the reference whether or not the object
    // had one.
    ListView* l = gameObject().GetComponent<ListView>();
    return l ? *l : gameObject().AddComponent<ListView>();
}

void SongListAdapter::SetItems(const std::vector<LevelInfo>& songs) {
    songs_ = songs;
    list().ResetItems();  // before the list starts, its start measures
    UpdateSticky();
}

float SongListAdapter::ItemSize(int index) const {
    // Header heights come from the rows themselves; songs share one height, so the list can place
    // rows that do not exist yet.
    if (index < headerCount())
        return params.staticRows[size_t(index)]->sizeDelta.y;
    return params.itemHeight;
}

bool SongListAdapter::IsHeader(const RectTransform& row) const {
    // Compares addresses, as a header is one particular object and not a kind of row.
    return std::find(params.staticRows.begin(), params.staticRows.end(), &row) !=
           params.staticRows.end();
}

RectTransform& SongListAdapter::CreateRow(int index, RectTransform& content) {
    if (index < headerCount()) {
        RectTransform& header = *params.staticRows[size_t(index)];
        // The first child is remembered once. After pinning it no longer sits in the header, so
        // looking again could pick up a different child; the !sticky_ test prevents that.
        if (index == params.stickyItemIndex && !sticky_ && header.transform().childCount() > 0)
            sticky_ = &RectTransform::Of(header.transform().GetChild(0)->gameObject());
        return header;
    }
    RectTransform& row = params.itemTemplate(content);
    if (auto* lbc = row.gameObject().GetComponent<LevelButtonControllerNew>())
        SongLoader::SetLevelButtonControllerEvents(*lbc);
    return row;
}

void SongListAdapter::BindRow(RectTransform& row, int index) {
    if (index < headerCount()) {
        // Headers carry no song data, but one being bound means the layout may have moved, so the
        // bar's place is checked again.
        UpdateSticky();
        return;
    }
    // List indices count the headers: with 2 of them, index 5 is song 3. The button receives the
    // address of an element of songs_, which SetItems overwrites, so a change to songs_ has to be
    // followed by a list reset.
    const LevelInfo& song = songs_[size_t(index - headerCount())];
    auto* lbc = row.gameObject().GetComponent<LevelButtonControllerNew>();
    if (!lbc)
        return;
    lbc->SetLevelInfo(&song);
    // By catalogue position, so a song keeps its face under every filter.
    const int k = catalogueIndex ? catalogueIndex(song) : index - headerCount();
    // Colours repeat along the catalogue: with 4 of them, position 10 takes colour 2. A negative
    // position is treated as 0, which keeps the index in range.
    if (lbc->background && !backgroundList.empty())
        lbc->background->color = backgroundList[size_t(std::max(0, k)) % backgroundList.size()];
    row.gameObject().name = "Song " + std::to_string(k);
}

bool SongListAdapter::CanReuse(const RectTransform& row, int index) const {
    // A header index accepts nothing but its own object, and a song index accepts any row that is
    // not a header. Without this, recycling could bind a song into a header.
    if (index < headerCount())
        return &row == params.staticRows[size_t(index)];
    return !IsHeader(row);
}

void SongListAdapter::DisposeRow(RectTransform& row) {
    // Headers exist once and are handed out again by CreateRow, so they are switched off here
    // instead of going to the base class's disposal.
    if (IsHeader(row))
        row.gameObject().SetActive(false);
    else
        ListAdapter::DisposeRow(row);
}

LevelButtonControllerNew* SongListAdapter::ButtonAt(int index) const {
    if (index < headerCount())
        return nullptr;
    // Looks the view up directly, since list() would add a missing one and this query must not
    // change the object.
    ListView* l = gameObject().GetComponent<ListView>();
    RectTransform* row = l ? l->GetRow(index) : nullptr;
    return row ? row->gameObject().GetComponent<LevelButtonControllerNew>() : nullptr;
}

// Measured against the offsets rather than the row's visibility, so a jump far down the
// list (End) pins the bar as a slow scroll does.
void SongListAdapter::UpdateSticky() {
    const int i = params.stickyItemIndex;
    if (i < 0 || i >= headerCount() || !sticky_)
        return;
    ListView& l = list();
    // Until the list has started and holds the sticky row, there are no offsets to measure.
    if (!l.initialized() || i >= l.itemCount())
        return;
    RectTransform& row = *params.staticRows[size_t(i)];
    // The distance left before the row reaches the sticking line. With the row at 200 and
    // stickyOffset 60, a scroll of 100 leaves 40 and the bar stays in its row; at 140 it reaches 0
    // and the bar pins.
    const float a = l.ItemOffset(i) - l.scrollOffset() - params.stickyOffset;
    if (a > 0) {
        // Reparenting happens just on the change of state, though this runs on each scroll notice.
        // The bar goes back into its row and fills it again, undoing the pinned layout below.
        if (pinned_) {
            sticky_->transform().SetParent(&row.transform(), false);
            sticky_->Stretch();
            pinned_ = false;
        }
        return;
    }
    if (!pinned_) {
        // Parented to the list's own object and not to the scrolled content, so scrolling no
        // longer carries it along.
        sticky_->transform().SetParent(&RectTransform::Of(gameObject()).transform(), false);
        pinned_ = true;
    }
    // Spans the full width, hangs stickyOffset below the top edge and keeps the height of the row
    // it left.
    sticky_->anchorMin = {0, 1};
    sticky_->anchorMax = {1, 1};
    sticky_->pivot = {0.5f, 1};
    sticky_->anchoredPosition = {0, -params.stickyOffset};
    sticky_->sizeDelta = {0, ItemSize(i)};
}

// ---------------------------------------------------------------- renderer

const std::vector<LevelInfo>& SongListRenderer::Catalogue() const {
    return catalogue ? *catalogue : LevelGroupController::levelGroup.levelInfos;
}

const UserSettingsData& SongListRenderer::Profile() const {
    return profile ? *profile : UserSettings::Instance();
}

void SongListRenderer::RenderSongList() {
    const std::vector<LevelInfo>& all = Catalogue();
    const int n = int(all.size());
    // A negative length stands for the whole catalogue and is replaced by the actual count, which
    // the comparison and the cut below need.
    if (length < 0)
        length = n;
    if (start == 0 && length == n) {
        filteredLevelInfos = all;
        // A section chosen on an earlier visit is shown again, as the tab and preview are.
        const MusicSection remembered = DashboardController::LastSelectedSongSection;
        activeSection = remembered;
        // For All the full list is shown directly; another section is picked out of
        // filteredLevelInfos, which is why that is filled first.
        Show(remembered == MusicSection::All ? filteredLevelInfos : GetItemsByFilter(remembered));
        return;
    }
    filteredLevelInfos.clear();
    // Rotates and keeps all songs: with 5 songs and start 3 the order is 3, 4, 0, 1, 2. start must
    // not be negative. An empty catalogue skips the loop, so the remainder by zero is never taken.
    for (int i = 0; i < n; ++i)
        filteredLevelInfos.push_back(all[size_t((i + start) % n)]);
    // The filter runs before the cut, so length limits the matching songs: 14 matches with length
    // 10 show the first 10, and songs beyond the tenth place of the rotation can still appear.
    std::vector<LevelInfo> shown = GetItemsByFilter(DashboardController::LastSelectedSongSection);
    if (int(shown.size()) > length)
        shown.resize(size_t(std::max(0, length)));
    Show(shown);
}

// Each case sets one test, which is then run over filteredLevelInfos; order is preserved. The
// profile is read at the time of the call, so new stars show up at the next filtering and not by
// themselves.
std::vector<LevelInfo> SongListRenderer::GetItemsByFilter(MusicSection section) const {
    const UserSettingsData& p = Profile();
    std::function<bool(const LevelInfo&)> keep;
    switch (section) {
        case MusicSection::All:
            return filteredLevelInfos;
        case MusicSection::Classical:
        case MusicSection::Game:
        case MusicSection::Pop:
        case MusicSection::Edm:
        case MusicSection::MovieAndSeries:
        case MusicSection::Retro:
            // The section value doubles as a flag in the song's genres, so a song with several
            // genres appears under each of them.
            keep = [section](const LevelInfo& l) { return HasFlags(l.genres, section); };
            break;
        case MusicSection::Insane:
            keep = [](const LevelInfo& l) { return l.hardness == LevelDifficulty::Insane; };
            break;
        case MusicSection::Unfinished:
            // Exactly 3 stars makes a song finished. This case and the next are complements, so a
            // song falls in one or the other.
            keep = [&p](const LevelInfo& l) { return StarsOf(p, l) != 3; };
            break;
        case MusicSection::Finished:
            keep = [&p](const LevelInfo& l) { return StarsOf(p, l) == 3; };
            break;
        case MusicSection::New:
            keep = [](const LevelInfo& l) { return l.isNew; };
            break;
        case MusicSection::Modded:
            keep = [](const LevelInfo& l) { return l.mode != LevelMode::Default; };
            break;
        default:
            // Sections without a test, such as None and Favorites, give an empty list.
            return {};
    }
    std::vector<LevelInfo> out;
    std::copy_if(filteredLevelInfos.begin(), filteredLevelInfos.end(), std::back_inserter(out),
                 keep);
    return out;
}

void SongListRenderer::FilterBySection(MusicSection section) {
    // Set here so that the section bar, refreshed after this call, marks the right cell.
    activeSection = section;
    Show(GetItemsByFilter(section));
    // Index 1 is the list's second row, headers included.
    if (sla)
        sla->list().ScrollTo(1, float(kSectionScrollSeconds));
}

void SongListRenderer::Search(const std::string& text) {
    // Ignores case and outer blanks, so " Mozart " finds "mozart" in a name or an artist. The
    // search covers all of filteredLevelInfos, whatever section is active, and blank text shows
    // all of it.
    const std::string t = Lower(Trim(text));
    if (t.empty()) {
        Show(filteredLevelInfos);
        return;
    }
    std::vector<LevelInfo> out;
    for (const LevelInfo& l : filteredLevelInfos)
        if (Lower(l.name).find(t) != std::string::npos ||
            Lower(l.artist).find(t) != std::string::npos)
            out.push_back(l);
    Show(out);
}

void SongListRenderer::Show(const std::vector<LevelInfo>& songs) {
    if (sla)
        sla->SetItems(songs);
}

// ---------------------------------------------------------------- section bar

void SongSectionAdapter::Awake() {
    list().orientation = ListView::Orientation::Horizontal;
    list().SetAdapter(this);
}

void SongSectionAdapter::Start() {
    // Rebuilt from sectionsData, which must therefore be filled before Start. The two vectors
    // share indices and BindRow reads both, so sectionsData must keep its length and order
    // afterwards.
    models_.clear();
    for (size_t i = 0; i < sectionsData.size(); ++i)
        models_.push_back({int(i), sectionsData[i].section, sectionsData[i].sprite});
    list().ResetItems();
}

ListView& SongSectionAdapter::list() {
    ListView* l = gameObject().GetComponent<ListView>();
    return l ? *l : gameObject().AddComponent<ListView>();
}

RectTransform& SongSectionAdapter::CreateRow(int, RectTransform& content) {
    // Builds an empty cell; everything that depends on the section is set in BindRow, so a cell
    // can serve any index.
    RectTransform& cell = CreateUiObject("Section", &content);
    auto& holder = cell.gameObject().AddComponent<MyListItemViewsHolder>();
    // The indicator is the cell's first child: a bright frame behind the face.
    RectTransform& ring = CreateUiObject("Active", &cell);
    ring.Stretch();
    ring.sizeDelta = {-4, -4};
    Image& ringImage = ring.gameObject().AddComponent<Image>();
    ringImage.color = Color::FromHex("#FFE066");
    ringImage.cornerRadius = 22;
    // Ring, icon and label ignore the pointer, leaving the tap to the face, which carries the
    // button.
    ringImage.raycastTarget = false;
    holder.activeIndicator = &ring.gameObject();

    RectTransform& face = CreateUiObject("Face", &cell);
    face.Stretch();
    // The face is 10 units smaller than the ring each way, and that difference is what shows as
    // the frame.
    face.sizeDelta = {-14, -14};
    holder.backgroundImage = &face.gameObject().AddComponent<Image>();
    holder.backgroundImage->cornerRadius = 18;
    RectTransform& icon = CreateUiObject("Icon", &face);
    icon.anchorMin = icon.anchorMax = {0.5f, 1};
    icon.pivot = {0.5f, 1};
    icon.anchoredPosition = {0, -10};
    icon.sizeDelta = {36, 36};
    holder.icon = &icon.gameObject().AddComponent<Image>();
    holder.icon->raycastTarget = false;
    RectTransform& label = CreateUiObject("Label", &face);
    label.anchorMin = {0, 0};
    label.anchorMax = {1, 0};
    label.pivot = {0.5f, 0};
    label.anchoredPosition = {0, 8};
    label.sizeDelta = {-8, 26};
    holder.label = &label.gameObject().AddComponent<Text>();
    holder.label->fontSize = 15;
    holder.label->fontStyle = FontStyle::Bold;
    holder.label->alignment = TextAnchor::MiddleCenter;
    holder.label->raycastTarget = false;

    holder.button = &face.gameObject().AddComponent<Button>();
    MyListItemViewsHolder* h = &holder;
    // A tap goes from the button to the holder's event and on to HandleClick. The model is read
    // when the tap comes, not when the cell is made, so a recycled cell reports the section it
    // shows now.
    holder.bindings +=
        holder.onClick.Subscribe([this](const MyListItemModel& m) { HandleClick(m); });
    holder.bindings += holder.button->onClick.Subscribe([h] { h->onClick.Invoke(h->model); });
    return cell;
}

void SongSectionAdapter::BindRow(RectTransform& row, int index) {
    auto* h = row.gameObject().GetComponent<MyListItemViewsHolder>();
    if (!h)
        return;
    const MusicSectionData& d = sectionsData[size_t(index)];
    h->model = models_[size_t(index)];
    h->icon->sprite = h->model.sprite;
    h->backgroundImage->color = d.color;
    h->label->text = d.title.empty() ? SectionName(d.section) : d.title;
    row.gameObject().name = "Section " + SectionName(d.section);
    // Without a renderer no cell is marked.
    if (h->activeIndicator)
        h->activeIndicator->SetActive(slr && h->model.section == slr->activeSection);
}

Button* SongSectionAdapter::CellButton(MusicSection section) const {
    ListView* l = gameObject().GetComponent<ListView>();
    if (!l)
        return nullptr;
    // Looks through the visible rows alone, as a section scrolled out of view may have no cell.
    for (const ListView::Row& r : l->VisibleRows())
        if (auto* h = r.rect->gameObject().GetComponent<MyListItemViewsHolder>())
            if (h->model.section == section)
                return h->button;
    return nullptr;
}

void SongSectionAdapter::HandleClick(const MyListItemModel& model) {
    if (clickSound)
        clickSound();
    // The choice is stored and the songs are filtered before the bar is refreshed, because BindRow
    // reads the renderer's activeSection to place the indicator.
    if (lastSelected)
        *lastSelected = model.section;
    if (slr)
        slr->FilterBySection(model.section);
    // The old cell's indicator goes and the new one's shows.
    list().Refresh();
    list().ScrollTo(model.index, float(kCentreSeconds), 0.5f);
    const MusicSection s = model.section;
    // All, Unfinished and Finished are not reported as genre clicks; the remaining sections are,
    // New and Insane among them.
    if (s != MusicSection::All && s != MusicSection::Unfinished && s != MusicSection::Finished &&
        genreClick)
        genreClick(SectionName(s));
}

// ---------------------------------------------------------------- chrome

void SongListListener::Start() {
    // scroll has to be assigned before Start, or no notices arrive.
    if (scroll)
        sub_ = scroll->onValueChanged.Subscribe([this](Vec2 n) { OnScroll(n); });
}

void SongListListener::OnScroll(Vec2 normalized) {
    if (!scroll)
        return;
    // The normalized position is 1 at the top, so it is turned round: 0.9 on content 2000 high
    // gives 200.
    const float d = (1 - normalized.y) * scroll->contentSize().y;
    // Acts on crossings alone. With threshold 100, going from 80 to 120 hides, 120 to 150 does
    // nothing, and 150 to 100 shows again.
    const bool hide = last_ <= threshold && d > threshold;
    const bool show = last_ > threshold && d <= threshold;
    last_ = d;
    if (!hide && !show)
        return;
    // Stops the fades of the previous crossing, so that two never drive the same group in opposite
    // directions.
    for (tween::Tween& t : fades_)
        t.Kill();
    fades_.clear();
    for (CanvasGroup* g : objectsToHide) {
        if (!g)
            continue;
        if (hide) {
            GameObject* o = &g->gameObject();
            // Hiding switches the object off when the fade ends, so the fade can be seen; showing
            // has to switch it on first for the same reason.
            fades_.push_back(tween::Fade(*g, 0.f, kFadeSeconds).SetLink(*g).OnComplete([o] {
                o->SetActive(false);
            }));
        } else {
            g->gameObject().SetActive(true);
            fades_.push_back(tween::Fade(*g, 1.f, kFadeSeconds).SetLink(*g));
        }
    }
}

void StickyFooterController::LateUpdate() {
    if (!content)
        return;
    RectTransform& me = RectTransform::Of(gameObject());
    // Recomputed as the content's height changes with the songs shown. Content 1000 high and a box
    // of 80 give -904.
    me.anchoredPosition.y = -(content->rect().height - me.rect().height - 16);
}

}  // namespace zv
