/*
 * Builds the settings panel in code and carries values both ways between its controls and the open
 * level. Opening the panel fills the controls without firing their change events; after that each
 * change event writes its value straight into the level or, for the tempo, into the song. Both the
 * done button and the back action go through the same name check, and deactivating the panel ends
 * the tempo's undo step and saves the profile. A separate layout component on the same panel
 * places the rows and redoes this when the available width changes.
 */
#include "editor/level_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/messages.h"
#include "core/user_settings.h"
#include "editor/editor_hooks.h"
#include "editor/editor_look.h"
#include "editor/level_editor_controller.h"
#include "editor/theme_list_adapter.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/ui/back_action.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "play/hud_look.h"

namespace zv::editor {

// ---------------------------------------------------------------- controller

std::string LevelEditorSettingsController::FormatNumber(double value, int decimals) {
    // Rounding happens here because printf alone would turn 2.5 into "2" at no decimals;
    // std::round gives 3. The sign is left off until the end so that the grouping below sees
    // digits only.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::abs(value) * scale) / scale;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    std::string digits = buf, fraction;
    // Splits off the point and the decimals, so that commas go into the whole part only. With no
    // decimals there is no point and the fraction stays empty.
    if (const size_t dot = digits.find('.'); dot != std::string::npos) {
        fraction = digits.substr(dot);
        digits.resize(dot);
    }
    // Works from the right, so an insertion does not shift the places still to come: "1234567"
    // becomes "1234,567" at 4, then "1,234,567" at 1. Stopping above 0 keeps "123" from getting a
    // leading comma.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(size_t(i), ",");
    // The sign depends on the rounded value too: -0.04 with one decimal gives "0.0", not "-0.0".
    return (value < 0 && rounded > 0 ? "-" : "") + digits + fraction;
}

// Compares addresses without touching the object behind `editor`, so callers get null as soon as
// the shared instance is no longer this editor.
LevelEditorController* LevelEditorSettingsController::Editor() const {
    // Gone first when the scene unloads with the panel open.
    return editor && LevelEditorController::instance == editor ? editor : nullptr;
}

// Null when the editor is gone or has no level open. The pointer leads into the editor's own
// record, so fetch it anew for each use instead of keeping it.
LevelInfo* LevelEditorSettingsController::Level() const {
    return Editor() ? editor->ActiveLevelInfo() : nullptr;
}

// Filling the controls is left to OnEnable, which runs on activation.
void LevelEditorSettingsController::Show() {
    gameObject().SetActive(true);
}

bool LevelEditorSettingsController::shown() const {
    return gameObject().activeInHierarchy();
}

// Uses the setters without notification, because the ordinary change events would write the values
// back and mark an untouched level as changed. Without a level the controls stay as they are and
// no undo step is opened.
void LevelEditorSettingsController::OnEnable() {
    const LevelInfo* level = Level();
    if (!level)
        return;
    if (nameText)
        nameText->SetTextWithoutNotify(level->name);
    if (artistText)
        artistText->SetTextWithoutNotify(level->artist);
    if (creatorText)
        creatorText->SetTextWithoutNotify(level->creator);
    // The tempo belongs to the song, not to the level record, so it comes from the editor. The
    // label takes it directly instead of from the slider, which only spans 40 to 240.
    ShowTempo(editor->Tempo());
    if (tempoSlider)
        tempoSlider->SetValueWithoutNotify(float(editor->Tempo()));
    if (speedSlider)
        speedSlider->SetValueWithoutNotify(level->speed);
    if (speedText)
        speedText->text = FormatNumber(level->speed, 1);
    if (themeListAdapter)
        themeListAdapter->SetActiveIndex(themeListAdapter->IndexOf(level->mode));
    // Only marks the chip; OnChangeDifficulty would also report a change to the level.
    MarkDifficulty(level->hardness);
    // The tempo's moves while the panel is open are one undo step.
    editor->BeginGesture();
}

// Also runs when the scene unloads, hence the checked editor pointer. The profile is saved whether
// or not the editor is still there.
void LevelEditorSettingsController::OnDisable() {
    LevelEditorController* e = Editor();
    if (e)
        e->EndGesture();
    UserSettings& profile = UserSettings::Instance();
    // The tooltip callback may be unset, and calling an empty std::function throws. The hint goes
    // away only once the profile holds a non-empty author name.
    if (e && e->showMissingNameTooltip && profile.creator && !profile.creator->empty())
        e->showMissingNameTooltip(false);
    profile.Save();
}

// No level counts as a blank name, so the panel stays open then too. A name of spaces, tabs or
// line breaks is refused; " a" passes and is kept untrimmed.
void LevelEditorSettingsController::Validate() {
    const LevelInfo* level = Level();
    const std::string& name = level ? level->name : std::string();
    if (name.find_first_not_of(" \t\r\n") == std::string::npos) {
        ShowMessage(kNameMissing);
        return;
    }
    // Deactivating triggers OnDisable, which ends the undo step and saves the profile.
    gameObject().SetActive(false);
}

// Accepts a blank name, since the field may be empty for a moment while typing; Validate checks it
// on closing.
void LevelEditorSettingsController::OnChangeName(const std::string& name) {
    if (LevelInfo* l = Level()) {
        l->name = name;
        editor->LevelChanged();
    }
}

void LevelEditorSettingsController::OnChangeArtist(const std::string& artist) {
    if (LevelInfo* l = Level()) {
        l->artist = artist;
        editor->LevelChanged();
    }
}

// The profile's name is set even when no level is open; only the level's part depends on one.
void LevelEditorSettingsController::OnChangeCreator(const std::string& creator) {
    if (LevelInfo* l = Level()) {
        l->creator = creator;
        editor->LevelChanged();
    }
    // The default author of later levels and the name on the boards; saved on closing.
    UserSettings::Instance().creator = creator;
}

void LevelEditorSettingsController::ShowTempo(double bpm) {
    if (tempoText)
        tempoText->text = FormatNumber(bpm, 0);
}

// Reads the tempo back after setting it, so the label shows what the editor holds and not what the
// slider asked for. The gesture opened in OnEnable joins these calls into one undo step.
void LevelEditorSettingsController::OnChangeTempo(float bpm) {
    if (!Editor())
        return;
    editor->SetTempo(bpm);
    ShowTempo(editor->Tempo());
}

// Expects a speed already rounded to tenths by the subscription in BuildLevelSettings: 1.26 on the
// slider arrives as 1.3.
void LevelEditorSettingsController::OnChangeSpeed(float speed) {
    if (LevelInfo* l = Level()) {
        l->speed = speed;
        editor->LevelChanged();
    }
    if (speedText)
        speedText->text = FormatNumber(speed, 1);
}

void LevelEditorSettingsController::OnChangeMode(const LevelModeData& entry) {
    if (LevelInfo* l = Level()) {
        l->mode = entry.levelMode;
        editor->LevelChanged();
    }
}

void LevelEditorSettingsController::OnChangeDifficulty(LevelDifficulty difficulty) {
    if (LevelInfo* l = Level()) {
        l->hardness = difficulty;
        editor->LevelChanged();
    }
    MarkDifficulty(difficulty);
}

// Repaints every chip, so the earlier mark is cleared in the same pass. The marked chip has its
// difficulty's colour as the face and a dark label; the others have that colour on the label over
// a dark face.
void LevelEditorSettingsController::MarkDifficulty(LevelDifficulty difficulty) {
    marked_ = difficulty;
    for (const DifficultyChip& c : difficultyChips) {
        const bool on = c.difficulty == difficulty;
        if (c.face)
            c.face->color = on ? hud_look::DifficultyColor(c.difficulty) : look::kRowDark;
        if (c.label)
            c.label->color = on ? look::kBackdrop : hud_look::DifficultyColor(c.difficulty);
    }
}

// ---------------------------------------------------------------- look

namespace {

using namespace look;

constexpr float kTempoMin = 40, kTempoMax = 240, kSpeedMin = 0.5f, kSpeedMax = 3.f;

// A box that spans its parent's width at `y` below its top (its own top edge there).
RectTransform& TopSpan(RectTransform& parent, const std::string& name, float y, float height) {
    RectTransform& rt = CreateUiObject(name, &parent);
    // With the anchors at both top corners, a width delta of 0 means the full width of the parent,
    // so the strip follows when the layout resizes the row.
    rt.anchorMin = {0, 1};
    rt.anchorMax = {1, 1};
    rt.pivot = {0.5f, 1};
    rt.anchoredPosition = {0, y};
    rt.sizeDelta = {0, height};
    return rt;
}

// A row of its own: a caption over a text field; the field's box is named after the caption.
InputField& Field(RectTransform& card, const std::string& caption, int limit, RectTransform*& row) {
    // The position is a placeholder: the row is handed out through `row` so that SettingsLayout
    // can place it and set its width.
    row = &At(card, caption + " Row", {0, 1}, {0, 0}, {400, 62});
    Label(TopSpan(*row, caption + " Label", -8, 18), caption, 12, TextAnchor::MiddleLeft).color =
        kMuted;
    // Covers 28 to 62 below the row's top, ending exactly at the row's height of 62; the caption
    // above it takes 8 to 26.
    RectTransform& box = TopSpan(*row, caption, -28, 34);
    Image& face = box.gameObject().AddComponent<Image>();
    face.color = kRowDark;
    face.cornerRadius = 8;
    RectTransform& text = CreateUiObject("Text", &box);
    text.Stretch();
    text.sizeDelta = {-20, 0};
    InputField& field = box.gameObject().AddComponent<InputField>();
    field.textComponent = &Label(text, "", 16, TextAnchor::MiddleLeft);
    field.textComponent->fontStyle = FontStyle::Normal;
    // What is typed keeps its size, so that the caret stays at its end.
    field.textComponent->overflow = Text::Overflow::Cut;
    field.characterLimit = limit;
    return field;
}

// A row of its own: a caption with its value at the right over a slider.
Slider& SliderRow(RectTransform& card, const std::string& caption, Text*& value,
                  RectTransform*& row) {
    row = &At(card, caption + " Row", {0, 1}, {0, 0}, {400, 50});
    Label(TopSpan(*row, caption + " Label", 0, 20), caption, 12, TextAnchor::MiddleLeft).color =
        kMuted;
    // Shares the caption's strip; the two stay apart by their left and right alignment.
    value = &Label(TopSpan(*row, caption + " Value", 0, 20), "", 16, TextAnchor::MiddleRight);
    RectTransform& bar = TopSpan(*row, caption, -25, 14);
    Image& track = bar.gameObject().AddComponent<Image>();
    track.color = kRowDark;
    track.cornerRadius = 7;
    // Starts with no width at the bar's left end and spans its height; the slider gets it below as
    // its fill.
    RectTransform& fill = CreateUiObject("Fill", &bar);
    fill.anchorMin = {0, 0};
    fill.anchorMax = {0, 1};
    fill.pivot = {0, 0.5f};
    fill.sizeDelta = {0, 0};
    Image& fillFace = fill.gameObject().AddComponent<Image>();
    fillFace.color = kAccent;
    fillFace.cornerRadius = 7;
    // Fill and knob take no touches, so these land on the bar, which carries the Slider.
    fillFace.raycastTarget = false;
    RectTransform& handle = At(bar, "Handle", {0, 0.5f}, {0, 0}, {26, 26});
    Image& knob = handle.gameObject().AddComponent<Image>();
    knob.color = kInk;
    knob.cornerRadius = 13;
    knob.raycastTarget = false;
    Slider& s = bar.gameObject().AddComponent<Slider>();
    s.fillRect = &fill;
    s.handleRect = &handle;
    return s;
}

// A caption and one chip per difficulty after it, on one line.
RectTransform& DifficultyRow(RectTransform& card, LevelEditorSettingsController& c) {
    constexpr float kCaption = 100, kChip = 120, kGap = 10;
    // The width is 100 + 4 * 130 = 620. Chip centres fall at 170, 300, 430 and 560, so the last
    // chip ends exactly at 620. A fifth difficulty needs a wider row.
    RectTransform& row =
        At(card, "Difficulty", {0, 1}, {0, 0}, {kCaption + 4 * (kChip + kGap), 34});
    Label(At(row, "Caption", {0, 0.5f}, {kCaption / 2, 0}, {kCaption, 20}), "Difficulty", 12,
          TextAnchor::MiddleLeft)
        .color = kMuted;
    float x = kCaption + kGap + kChip / 2;
    for (LevelDifficulty d : {LevelDifficulty::Easy, LevelDifficulty::Medium, LevelDifficulty::Hard,
                              LevelDifficulty::Insane}) {
        const std::string name = DifficultyName(d);
        LevelEditorSettingsController::DifficultyChip chip;
        chip.difficulty = d;
        chip.button =
            &TextButton(row, "Difficulty " + name, name, {0, 0.5f}, {x, 0}, {kChip, 34}, kRowDark);
        chip.face = chip.button->gameObject().GetComponent<Image>();
        // Relies on TextButton naming its text child "Label".
        chip.label = chip.button->transform().Find("Label")->gameObject().GetComponent<Text>();
        c.difficultyChips.push_back(chip);
        x += kChip + kGap;
    }
    return row;
}

// Two columns of rows where the screen is wide enough for them; on a narrow (portrait) one,
// one column, the rows beneath each other and the card taller.
class SettingsLayout : public Component {
  public:
    static constexpr float kWideCard = 900, kMargin = 12;

    RectTransform* card = nullptr;
    RectTransform* modes = nullptr;
    RectTransform* difficulty = nullptr;
    // name, artist, tempo (left) and user name, link, speed (right)
    RectTransform* rows[2][3] = {};

    // Runs every frame but works only when the card's width changes. The width alone is enough to
    // compare, since 900 occurs only in the wide form and the narrow one stops at 680. Rows must
    // be set before the first run that finds a card, or they stay unplaced until the width
    // changes.
    void Apply() {
        RectTransform* screen = card ? card->parentRect() : nullptr;
        if (!screen)
            return;
        // A screen 924 wide leaves 900 and gets two columns; one of 800 leaves 776 and gets a
        // single column on a card of 680; one of 400 gives a card of 376.
        const float room = screen->size().x - 2 * kMargin;
        const bool wide = room >= kWideCard;
        const float width = wide ? kWideCard : std::min(680.f, room);
        if (width == width_)
            return;
        width_ = width;
        card->sizeDelta = {width, wide ? 520.f : 700.f};
        // The wide columns are centred at 235 and 665, so they cover 35 to 435 and 465 to 865,
        // with equal margins of 35 on the card of 900.
        const float column = wide ? 400 : width - 80;
        // The rows' middles: a field's row is 62 tall, a slider's 50.
        const float ys[2][3] = {{-86, -144, -215}, {-86, -144, -215}};
        // Gives the order name, artist, user name, link, tempo, speed: the text fields of both
        // sides come before the two sliders.
        const float narrowYs[2][3] = {{-86, -144, -322}, {-202, -260, -380}};
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 3; ++i)
                if (RectTransform* r = rows[side][i]) {
                    r->anchoredPosition = wide ? Vec2(side == 0 ? 235.f : 665.f, ys[side][i])
                                               : Vec2(width / 2, narrowYs[side][i]);
                    r->sizeDelta.x = column;
                }
        if (difficulty) {
            // The chips keep their fixed sizes, so the whole row is scaled down where it does not
            // fit: a card of 376 gives 336 / 620, about 0.54, while one of 680 keeps the full
            // size.
            difficulty->anchoredPosition = wide ? Vec2(450, -262) : Vec2(width / 2, -434);
            difficulty->transform().localScale =
                Vec3(std::min(1.f, (width - 40) / difficulty->sizeDelta.x));
        }
        if (modes)
            modes->sizeDelta.x = width - 40;
    }

  protected:
    void OnEnable() override { Apply(); }
    // Catches a resized or rotated screen while the panel is open.
    void LateUpdate() override { Apply(); }

  private:
    float width_ = -1;
};

}  // namespace

LevelEditorSettingsController& BuildLevelSettings(RectTransform& root,
                                                  LevelEditorController& editor) {
    RectTransform* panel = nullptr;
    RectTransform& card = PanelCard(root, "Level Settings", "LEVEL SETTINGS", {900, 520}, panel);
    auto& c = panel->gameObject().AddComponent<LevelEditorSettingsController>();
    c.editor = &editor;
    LevelEditorSettingsController* self = &c;
    // Going back passes the same name check as the done button, so it cannot leave a blank name
    // behind either.
    BackAction::Runs(panel->gameObject(), [self] { self->Validate(); });
    auto& layout = panel->gameObject().AddComponent<SettingsLayout>();
    layout.card = &card;
    c.nameText = &Field(card, "Name", 40, layout.rows[0][0]);
    c.artistText = &Field(card, "Artist", 40, layout.rows[0][1]);
    c.creatorText = &Field(card, "User name", 20, layout.rows[1][0]);
    c.linkText = &Field(card, "Link", 200, layout.rows[1][1]);
    c.tempoSlider = &SliderRow(card, "Tempo", c.tempoText, layout.rows[0][2]);
    c.tempoSlider->SetRange(kTempoMin, kTempoMax);
    c.tempoSlider->wholeNumbers = true;
    c.speedSlider = &SliderRow(card, "Speed", c.speedText, layout.rows[1][2]);
    c.speedSlider->SetRange(kSpeedMin, kSpeedMax);
    layout.difficulty = &DifficultyRow(card, c);

    RectTransform& modes = At(card, "Mode List", {0.5f, 0}, {0, 138}, {860, 164});
    layout.modes = &modes;
    c.themeListAdapter = &BuildThemeListAdapter(modes);
    c.themeListAdapter->modes = EditorShell::Current().LevelModes();
    // Needs the card, rows, chips and mode list set above; an earlier run without a card returns
    // before it stores a width, so this one still takes effect.
    layout.Apply();

    Button& done = TextButton(card, "Done", "Done", {0.5f, 0}, {0, 30}, {180, 44}, kAccent);
    LevelEditorSettingsController* s = &c;
    // The subscriptions sit on the panel's own object, next to the controller whose pointer they
    // capture. They are made last, so setting the ranges above cannot reach the handlers and
    // change the level.
    auto& bag = panel->gameObject().AddComponent<Bindings>().bag;
    bag += done.onClick.Subscribe([s] { s->Validate(); });
    bag += c.nameText->onValueChanged.Subscribe([s](const std::string& t) { s->OnChangeName(t); });
    bag +=
        c.artistText->onValueChanged.Subscribe([s](const std::string& t) { s->OnChangeArtist(t); });
    bag += c.creatorText->onValueChanged.Subscribe(
        [s](const std::string& t) { s->OnChangeCreator(t); });
    bag += c.linkText->onValueChanged.Subscribe([s](const std::string& t) { s->OnChangeLink(t); });
    bag += c.tempoSlider->onValueChanged.Subscribe([s](float v) { s->OnChangeTempo(v); });
    // The speed moves in tenths.
    bag += c.speedSlider->onValueChanged.Subscribe(
        [s](float v) { s->OnChangeSpeed(std::round(v * 10) / 10); });
    bag +=
        c.themeListAdapter->onClick.Subscribe([s](const LevelModeData& m) { s->OnChangeMode(m); });
    // Each handler copies its difficulty, because `chip` refers to a list element and should not
    // be captured beyond the loop.
    for (const LevelEditorSettingsController::DifficultyChip& chip : c.difficultyChips)
        bag +=
            chip.button->onClick.Subscribe([s, d = chip.difficulty] { s->OnChangeDifficulty(d); });
    return c;
}

}  // namespace zv::editor
