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
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "play/hud_look.h"

namespace zv::editor {

// ---------------------------------------------------------------- controller

std::string LevelEditorSettingsController::FormatNumber(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::abs(value) * scale) / scale;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    std::string digits = buf, fraction;
    if (const size_t dot = digits.find('.'); dot != std::string::npos) {
        fraction = digits.substr(dot);
        digits.resize(dot);
    }
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(size_t(i), ",");
    return (value < 0 && rounded > 0 ? "-" : "") + digits + fraction;
}

LevelEditorController* LevelEditorSettingsController::Editor() const {
    // Gone first when the scene unloads with the panel open.
    return editor && LevelEditorController::instance == editor ? editor : nullptr;
}

LevelInfo* LevelEditorSettingsController::Level() const {
    return Editor() ? editor->ActiveLevelInfo() : nullptr;
}

void LevelEditorSettingsController::Show() {
    gameObject().SetActive(true);
}

bool LevelEditorSettingsController::shown() const {
    return gameObject().activeInHierarchy();
}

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
    ShowTempo(editor->Tempo());
    if (tempoSlider)
        tempoSlider->SetValueWithoutNotify(float(editor->Tempo()));
    if (speedSlider)
        speedSlider->SetValueWithoutNotify(level->speed);
    if (speedText)
        speedText->text = FormatNumber(level->speed, 1);
    if (themeListAdapter)
        themeListAdapter->SetActiveIndex(themeListAdapter->IndexOf(level->mode));
    MarkDifficulty(level->hardness);
    // The tempo's moves while the panel is open are one undo step.
    editor->BeginGesture();
}

void LevelEditorSettingsController::OnDisable() {
    LevelEditorController* e = Editor();
    if (e)
        e->EndGesture();
    UserSettings& profile = UserSettings::Instance();
    if (e && e->showMissingNameTooltip && profile.creator && !profile.creator->empty())
        e->showMissingNameTooltip(false);
    profile.Save();
}

void LevelEditorSettingsController::Update() {
    if (engine().input().BackPressed())
        Validate();
}

void LevelEditorSettingsController::Validate() {
    const LevelInfo* level = Level();
    const std::string& name = level ? level->name : std::string();
    if (name.find_first_not_of(" \t\r\n") == std::string::npos) {
        ShowMessage(kNameMissing);
        return;
    }
    gameObject().SetActive(false);
}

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

void LevelEditorSettingsController::OnChangeTempo(float bpm) {
    if (!Editor())
        return;
    editor->SetTempo(bpm);
    ShowTempo(editor->Tempo());
}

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

// A caption and a text field across `width`; the field's box is named after the caption.
InputField& Field(RectTransform& card, const std::string& caption, Vec2 pos, float width,
                  int limit) {
    RectTransform& label = At(card, caption + " Label", {0, 1}, pos + Vec2(0, 28), {width, 18});
    Label(label, caption, 12, TextAnchor::MiddleLeft).color = kMuted;
    RectTransform& box = At(card, caption, {0, 1}, pos, {width, 34});
    Image& face = box.gameObject().AddComponent<Image>();
    face.color = kRowDark;
    face.cornerRadius = 8;
    RectTransform& text = CreateUiObject("Text", &box);
    text.Stretch();
    text.sizeDelta = {-20, 0};
    InputField& field = box.gameObject().AddComponent<InputField>();
    field.textComponent = &Label(text, "", 16, TextAnchor::MiddleLeft);
    field.textComponent->fontStyle = FontStyle::Normal;
    field.characterLimit = limit;
    return field;
}

// A caption with its value at the right and a slider below.
Slider& SliderRow(RectTransform& card, const std::string& caption, Vec2 pos, float width,
                  Text*& value) {
    RectTransform& label = At(card, caption + " Label", {0, 1}, pos + Vec2(0, 22), {width, 20});
    Label(label, caption, 12, TextAnchor::MiddleLeft).color = kMuted;
    RectTransform& shown = At(card, caption + " Value", {0, 1}, pos + Vec2(0, 22), {width, 20});
    value = &Label(shown, "", 16, TextAnchor::MiddleRight);
    RectTransform& bar = At(card, caption, {0, 1}, pos, {width, 14});
    Image& track = bar.gameObject().AddComponent<Image>();
    track.color = kRowDark;
    track.cornerRadius = 7;
    RectTransform& fill = CreateUiObject("Fill", &bar);
    fill.anchorMin = {0, 0};
    fill.anchorMax = {0, 1};
    fill.pivot = {0, 0.5f};
    fill.sizeDelta = {0, 0};
    Image& fillFace = fill.gameObject().AddComponent<Image>();
    fillFace.color = kAccent;
    fillFace.cornerRadius = 7;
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

// A caption and one chip per difficulty after it, on one line centred at `pos`.
void DifficultyRow(RectTransform& card, Vec2 pos, LevelEditorSettingsController& c) {
    constexpr float kCaption = 100, kChip = 120, kGap = 10;
    RectTransform& row = At(card, "Difficulty", {0, 1}, pos, {kCaption + 4 * (kChip + kGap), 34});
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
        chip.label = chip.button->transform().Find("Label")->gameObject().GetComponent<Text>();
        c.difficultyChips.push_back(chip);
        x += kChip + kGap;
    }
}

}  // namespace

LevelEditorSettingsController& BuildLevelSettings(RectTransform& root,
                                                  LevelEditorController& editor) {
    RectTransform* panel = nullptr;
    RectTransform& card = PanelCard(root, "Level Settings", "LEVEL SETTINGS", {900, 520}, panel);
    auto& c = panel->gameObject().AddComponent<LevelEditorSettingsController>();
    c.editor = &editor;
    constexpr float kLeft = 235, kRight = 665, kWidth = 400;
    c.nameText = &Field(card, "Name", {kLeft, -100}, kWidth, 40);
    c.artistText = &Field(card, "Artist", {kLeft, -158}, kWidth, 40);
    c.creatorText = &Field(card, "User name", {kRight, -100}, kWidth, 20);
    c.linkText = &Field(card, "Link", {kRight, -158}, kWidth, 200);
    c.tempoSlider = &SliderRow(card, "Tempo", {kLeft, -222}, kWidth, c.tempoText);
    c.tempoSlider->SetRange(kTempoMin, kTempoMax);
    c.tempoSlider->wholeNumbers = true;
    c.speedSlider = &SliderRow(card, "Speed", {kRight, -222}, kWidth, c.speedText);
    c.speedSlider->SetRange(kSpeedMin, kSpeedMax);

    DifficultyRow(card, {450, -262}, c);

    RectTransform& modes = At(card, "Mode List", {0.5f, 0}, {0, 138}, {860, 164});
    c.themeListAdapter = &BuildThemeListAdapter(modes);
    c.themeListAdapter->modes = EditorShell::Current().LevelModes();

    Button& done = TextButton(card, "Done", "Done", {0.5f, 0}, {0, 30}, {180, 44}, kAccent);
    LevelEditorSettingsController* s = &c;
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
    for (const LevelEditorSettingsController::DifficultyChip& chip : c.difficultyChips)
        bag +=
            chip.button->onClick.Subscribe([s, d = chip.difficulty] { s->OnChangeDifficulty(d); });
    return c;
}

}  // namespace zv::editor
