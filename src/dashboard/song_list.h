// The dashboard's song list: the renderer that picks the songs (section filters, search,
// a rotated slice of the catalogue), the list view's adapter with its fixed header rows and
// the section bar that sticks to the top, the section bar's own adapter, and two pieces of
// scroll-dependent chrome (groups that fade while the list is scrolled, a footer held
// under the last row).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/level_info.h"
#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/tween/tween.h"
#include "platform/ui/scroll_view.h"

namespace zv {

class CanvasGroup;
class Image;
class LevelButtonControllerNew;
class SongListRenderer;
struct UserSettingsData;

// The name a section has in analytics and on its cell ("Pop", "MovieAndSeries").
std::string SectionName(MusicSection section);

// ---------------------------------------------------------------- song list view

struct SongListParams {
    // Header rows before the songs, in order; the adapter owns them.
    std::vector<RectTransform*> staticRows;
    // Builds one song row under the list's content; its object carries the song button.
    std::function<RectTransform&(RectTransform& content)> itemTemplate;
    float itemHeight = 112;
    // Header row whose first child sticks to the top; -1 none.
    int stickyItemIndex = -1;
    // Distance from the top of the list at which it sticks.
    float stickyOffset = 60;
};

class SongListAdapter : public Component, public ListAdapter {
  public:
    SongListParams params;
    // Catalogue position of each song, for its background.
    std::function<int(const LevelInfo&)> catalogueIndex;
    std::vector<Color> backgroundList;

    // Made by the scene with a ListView on the same object.
    ListView& list();
    // Replaces the songs shown (the header placeholders go in front).
    void SetItems(const std::vector<LevelInfo>& songs);
    // The songs now shown, without the header rows.
    const std::vector<LevelInfo>& songs() const { return songs_; }
    int headerCount() const { return int(params.staticRows.size()); }
    // The song button of a visible song row; null for a header or an unbound index.
    LevelButtonControllerNew* ButtonAt(int index) const;
    // The header child that sticks, and whether it is pinned over the list now.
    RectTransform* stickyHeader() const { return sticky_; }
    bool stickyPinned() const { return pinned_; }

    int ItemCount() const override { return headerCount() + int(songs_.size()); }
    float ItemSize(int index) const override;
    RectTransform& CreateRow(int index, RectTransform& content) override;
    void BindRow(RectTransform& row, int index) override;
    bool CanReuse(const RectTransform& row, int index) const override;
    void DisposeRow(RectTransform& row) override;

  protected:
    void Awake() override;
    bool wantsUpdate() const override { return false; }

  private:
    bool IsHeader(const RectTransform& row) const;
    void UpdateSticky();

    std::vector<LevelInfo> songs_;
    RectTransform* sticky_ = nullptr;
    bool pinned_ = false;
    Subscription scroll_;
};

// ---------------------------------------------------------------- renderer

class SongListRenderer : public Component {
  public:
    // Offset into the catalogue for a rotated list, and how many songs (-1: all).
    int start = 0;
    int length = -1;
    SongListAdapter* sla = nullptr;
    MusicSection activeSection = MusicSection::All;
    std::vector<LevelInfo> filteredLevelInfos;
    // The catalogue listed; null: the loaded one.
    const std::vector<LevelInfo>* catalogue = nullptr;
    // The profile the filters read; null: UserSettings::Instance().
    const UserSettingsData* profile = nullptr;
    static constexpr double kSectionScrollSeconds = 0.4;

    void RenderSongList();
    void FilterBySection(MusicSection section);
    std::vector<LevelInfo> GetItemsByFilter(MusicSection section) const;
    void Search(const std::string& text);

  protected:
    // Each time the list is shown again (the first time, the scene renders it once wired).
    void OnEnable() override {
        if (sla)
            RenderSongList();
    }
    bool wantsUpdate() const override { return false; }

  private:
    const std::vector<LevelInfo>& Catalogue() const;
    const UserSettingsData& Profile() const;
    void Show(const std::vector<LevelInfo>& songs);
    Routine HandOver(std::vector<LevelInfo> songs);
    uint64_t handOver_ = 0;
};

// ---------------------------------------------------------------- section bar

struct MusicSectionData {
    MusicSection section = MusicSection::All;
    std::string sprite;  // icon of the cell
    Color color;         // the cell's face
    std::string title;   // the cell's label; empty: the section's name
};

struct MyListItemModel {
    int index = 0;
    MusicSection section = MusicSection::All;
    std::string sprite;
};

class SongSectionAdapter : public Component, public ListAdapter {
  public:
    static constexpr double kCentreSeconds = 0.15;
    std::vector<MusicSectionData> sectionsData;
    SongListRenderer* slr = nullptr;
    float cellWidth = 132;
    // Where the chosen section is remembered (the dashboard's LastSelectedSongSection).
    MusicSection* lastSelected = nullptr;
    // The genre-click event with the section's name.
    std::function<void(const std::string& section)> genreClick;
    std::function<void()> clickSound;

    ListView& list();
    const std::vector<MyListItemModel>& models() const { return models_; }
    void HandleClick(const MyListItemModel& model);
    // The cell button of a visible section; null otherwise.
    class Button* CellButton(MusicSection section) const;

    int ItemCount() const override { return int(models_.size()); }
    float ItemSize(int) const override { return cellWidth; }
    RectTransform& CreateRow(int index, RectTransform& content) override;
    void BindRow(RectTransform& row, int index) override;

  protected:
    void Awake() override;
    void Start() override;
    bool wantsUpdate() const override { return false; }

  private:
    std::vector<MyListItemModel> models_;
};

// One cell of the section bar.
class MyListItemViewsHolder : public Component {
  public:
    Image* backgroundImage = nullptr;
    Image* icon = nullptr;
    class Text* label = nullptr;
    GameObject* activeIndicator = nullptr;
    class Button* button = nullptr;
    MyListItemModel model;
    Event<const MyListItemModel&> onClick;
    SubscriptionBag bindings;

  protected:
    bool wantsUpdate() const override { return false; }
};

// ---------------------------------------------------------------- chrome

// Fades its groups out once the list is scrolled past `threshold` and back in above it.
class SongListListener : public Component {
  public:
    static constexpr double kFadeSeconds = 0.5;
    std::vector<CanvasGroup*> objectsToHide;
    float threshold = 100;
    ScrollRect* scroll = nullptr;

    // The scroll view's change notice.
    void OnScroll(Vec2 normalized);

  protected:
    void Start() override;
    bool wantsUpdate() const override { return false; }

  private:
    float last_ = 0;
    std::vector<tween::Tween> fades_;
    Subscription sub_;
};

// Keeps this box under the last row of `content`, 16 units from its end.
class StickyFooterController : public Component {
  public:
    RectTransform* content = nullptr;
    ScrollRect* scrollView = nullptr;

  protected:
    void LateUpdate() override;
};

}  // namespace zv
