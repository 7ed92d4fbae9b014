// The editor's level settings: the open level's name, artist and author (the author's user
// name is the profile's too), the song's tempo, the level's speed, its difficulty and its play
// mode from the mode cards. Every change goes into the open level at once; the record reaches the
// device with the editor's next save. The panel stays open while the name is blank.
#pragma once
#include <string>
#include <vector>

#include "core/level_info.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zv {
class Button;
class Image;
class InputField;
class RectTransform;
class Slider;
class Text;
}  // namespace zv

namespace zv::editor {

class LevelEditorController;
class ThemeListAdapter;

class LevelEditorSettingsController : public Component {
  public:
    static constexpr const char* kNameMissing = "Please enter a song name";

    InputField* nameText = nullptr;
    InputField* artistText = nullptr;
    InputField* linkText = nullptr;
    InputField* creatorText = nullptr;
    Text* tempoText = nullptr;
    Text* speedText = nullptr;
    Slider* tempoSlider = nullptr;
    Slider* speedSlider = nullptr;
    ThemeListAdapter* themeListAdapter = nullptr;
    LevelEditorController* editor = nullptr;
    // One chip per difficulty, as the catalogue grades its songs; the level's is marked.
    struct DifficultyChip {
        LevelDifficulty difficulty = LevelDifficulty::Medium;
        Button* button = nullptr;
        Image* face = nullptr;
        Text* label = nullptr;
    };
    std::vector<DifficultyChip> difficultyChips;

    void Show();
    bool shown() const;
    // The done button: closes unless the level's name is blank.
    void Validate();

    void OnChangeName(const std::string& name);
    void OnChangeArtist(const std::string& artist);
    void OnChangeCreator(const std::string& creator);
    void OnChangeLink(const std::string&) {}
    void OnChangeTempo(float bpm);
    void OnChangeSpeed(float speed);
    void OnChangeMode(const LevelModeData& entry);
    void OnChangeDifficulty(LevelDifficulty difficulty);
    // The difficulty whose chip is marked.
    LevelDifficulty markedDifficulty() const { return marked_; }

    // `value` with `decimals` places, halves away from zero, thousands grouped by commas.
    static std::string FormatNumber(double value, int decimals);

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    LevelEditorController* Editor() const;
    LevelInfo* Level() const;
    void ShowTempo(double bpm);
    void MarkDifficulty(LevelDifficulty difficulty);
    LevelDifficulty marked_ = LevelDifficulty::Medium;
};

// The panel under `root` (hidden), wired to `editor`, in the editor's look.
LevelEditorSettingsController& BuildLevelSettings(RectTransform& root,
                                                  LevelEditorController& editor);

}  // namespace zv::editor
