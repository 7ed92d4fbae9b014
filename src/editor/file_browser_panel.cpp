/*
 * Shows the file picker's current folder as a scrolling list of rows and turns taps into calls on
 * that picker. Build makes the widgets once and leaves them hidden; Rebuild then reads the
 * picker's browser and remakes the rows from nothing, or hides the panel if there is no browser.
 * The panel keeps no copy of the folder, so the handlers ask the picker for its browser anew, act
 * on it and finish with Rebuild.
 */
#include "editor/file_browser_panel.h"

#include "editor/editor_look.h"
#include "platform/engine/engine.h"
#include "platform/os/file_picker.h"
#include "platform/ui/back_action.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"

namespace zv::editor {
namespace {

constexpr float kRow = 34, kGap = 4;

// A plain caption (the look's labels are bold).
Text& Caption(RectTransform& rt, const std::string& s, float size, TextAnchor align) {
    Text& t = look::Label(rt, s, size, align);
    t.fontStyle = FontStyle::Normal;
    return t;
}

Button& Pill(RectTransform& parent, const std::string& name, const std::string& label, Vec2 pos) {
    return look::TextButton(parent, name, label, Vec2(0.5f, 0), pos, Vec2(150, 40));
}

}  // namespace

FileBrowserPanel& FileBrowserPanel::Build(RectTransform& parent) {
    RectTransform& root = CreateUiObject("File Browser", &parent);
    root.Stretch();
    Image& dim = root.gameObject().AddComponent<Image>();
    dim.color = Color(0.05f, 0.06f, 0.12f, 0.97f);
    // The component goes on the parent, not on root: hiding the panel deactivates root, and the
    // object that carries this component has to stay active to notice the next opening.
    FileBrowserPanel& p = parent.gameObject().AddComponent<FileBrowserPanel>();
    p.panel = &root.gameObject();
    RectTransform& folder = look::At(root, "Folder", Vec2(0.5f, 1), Vec2(0, -30), Vec2(880, 30));
    folder.anchorMin.x = 0;
    folder.anchorMax.x = 1;
    folder.sizeDelta.x = -80;  // the rows' margins
    p.folderText = &Caption(folder, "", 16, TextAnchor::MiddleLeft);
    p.folderText->overflow = Text::Overflow::FitKeepEnd;  // the folder's own name shows

    RectTransform& view = CreateUiObject("View", &root);
    view.Stretch();
    view.sizeDelta = Vec2(-80, -130);
    view.anchoredPosition = Vec2(0, 5);
    view.gameObject().AddComponent<RectMask>();
    view.gameObject().AddComponent<Image>().color = Color(0, 0, 0, 0);
    RectTransform& content = CreateUiObject("Content", &view);
    // Pinned to the top edge with its pivot there, so the height that Rebuild sets extends the
    // content downwards.
    content.anchorMin = Vec2(0, 1);
    content.anchorMax = Vec2(1, 1);
    content.pivot = Vec2(0.5f, 1);
    ScrollRect& scroll = view.gameObject().AddComponent<ScrollRect>();
    scroll.content = &content;
    scroll.horizontal = false;
    p.rows = &content;

    auto& bind = root.gameObject().AddComponent<look::Bindings>();
    FileBrowserPanel* self = &p;
    bind.bag += Pill(root, "Up", "Up", Vec2(-260, 30)).onClick.Subscribe([self] { self->Up(); });
    Button& choose = Pill(root, "Choose Folder", "Save here", Vec2(0, 30));
    bind.bag += choose.onClick.Subscribe([self] { self->ChooseFolder(); });
    p.chooseFolder = &choose.gameObject();
    bind.bag +=
        Pill(root, "Cancel", "Cancel", Vec2(260, 30)).onClick.Subscribe([self] { self->Cancel(); });
    BackAction::Runs(root.gameObject(), [self] { self->Cancel(); });
    root.gameObject().SetActive(false);
    return p;
}

void FileBrowserPanel::Awake() {
    opened_ = os::FilePicker::Instance().opened.Subscribe([this] { Rebuild(); });
}

// Opening arrives as an event, but the end of a pick is found by polling here. Testing shown_
// first keeps a hidden panel from rebuilding every frame.
void FileBrowserPanel::Update() {
    // A pick that ends elsewhere (a test, the command line) closes the panel.
    if (shown_ && !os::FilePicker::Instance().busy())
        Rebuild();
}

void FileBrowserPanel::Rebuild() {
    os::FileBrowser* b = os::FilePicker::Instance().browser();
    shown_ = b != nullptr;
    if (panel) {
        panel->SetActive(shown_);
        panel->transform().SetAsLastSibling();
    }
    // Deferred: the row whose click got here is still running.
    for (Button* r : rowButtons) {
        // Destroy acts later, so the old row is hidden now; otherwise it would still show among
        // the new ones.
        r->gameObject().SetActive(false);
        engine().Destroy(r->gameObject());
    }
    // Cleared before the early return too, so no pointer to a destroyed button is left when the
    // panel closes.
    rowButtons.clear();
    if (!b)
        return;
    folderText->text = b->folder().string();
    chooseFolder->SetActive(b->foldersOnly());
    const auto& entries = b->entries();
    // Each row takes 34 + 4 = 38 units, so ten entries give a height of 380, with a gap after the
    // last row.
    rows->sizeDelta = Vec2(0, float(entries.size()) * (kRow + kGap));
    for (size_t i = 0; i < entries.size(); ++i) {
        RectTransform& row = CreateUiObject("Entry " + std::to_string(i), rows);
        row.anchorMin = Vec2(0, 1);
        row.anchorMax = Vec2(1, 1);
        row.pivot = Vec2(0.5f, 1);
        row.sizeDelta = Vec2(-20, kRow);
        // Rows are placed downwards from the top: entry 2 sits at -76.
        row.anchoredPosition = Vec2(0, -float(i) * (kRow + kGap));
        Image& face = row.gameObject().AddComponent<Image>();
        face.color = Color::FromHex(entries[i].folder ? "#2B3160" : "#3A4272");
        face.cornerRadius = 8;
        RectTransform& text = CreateUiObject("Name", &row);
        text.Stretch();
        text.sizeDelta = Vec2(-24, 0);
        Caption(text, (entries[i].folder ? "/ " : "") + entries[i].name, 15,
                TextAnchor::MiddleLeft);
        Button& button = row.gameObject().AddComponent<Button>();
        auto& bag = row.gameObject().AddComponent<look::Bindings>().bag;
        // The handler keeps the index, not the entry. That holds because rows are remade after
        // each action of this panel, and Open checks the range again.
        bag += button.onClick.Subscribe([this, i] { Open(i); });
        rowButtons.push_back(&button);
    }
}

void FileBrowserPanel::Open(size_t row) {
    os::FilePicker& picker = os::FilePicker::Instance();
    os::FileBrowser* b = picker.browser();
    if (!b || row >= b->entries().size())
        return;
    // A copy, so the path stays valid whatever Open or Choose does to the browser's own list.
    const os::BrowserEntry e = b->entries()[row];
    if (e.folder)
        b->Open(e.path);
    else
        picker.Choose(e.path);
    // Rebuild fetches the browser again instead of using b, which may be gone once a file is
    // chosen.
    Rebuild();
}

void FileBrowserPanel::Up() {
    if (os::FileBrowser* b = os::FilePicker::Instance().browser())
        b->Up();
    Rebuild();
}

void FileBrowserPanel::ChooseFolder() {
    os::FilePicker& picker = os::FilePicker::Instance();
    // The folder being shown is itself the result, so no row has to be selected.
    if (os::FileBrowser* b = picker.browser())
        picker.Choose(b->folder());
    Rebuild();
}

void FileBrowserPanel::Cancel() {
    os::FilePicker::Instance().Cancel();
    Rebuild();
}

}  // namespace zv::editor
