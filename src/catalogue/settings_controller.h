// The settings screen: the profile's switches and sliders, the data-sharing switch, the user
// name, the privacy and contact pages, the backup file's export and import, and the audio
// offset with its calibration. It opens over whatever scene is showing, on a canvas of its
// own, and closes with its button or Escape.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace zv {

namespace midi {
class StreamPlayer;
}
class AudioCalibration;
class Button;
class Image;
class RectTransform;
class Slider;
class Text;
class Toggle;
class UserSettings;

class SettingsController : public Component {
  public:
    static constexpr const char* kFileSaved = "File saved.";
    static constexpr const char* kFileNotSaved = "File couldn't save.";
    static constexpr const char* kImportError = "Couldn't import. Error: ";
    static constexpr const char* kPermissionQuestion = "Permission is not given. Open settings?";
    static constexpr double kSaveDelaySeconds = 1;
    static constexpr float kSpeedSnap = 0.15f;

    Toggle* autoPilot = nullptr;
    Toggle* backgroundTracks = nullptr;
    Toggle* focusMode = nullptr;
    Toggle* vibrations = nullptr;
    Toggle* sound = nullptr;
    Toggle* privacyPolicyAccepted = nullptr;
    Slider* sensitivity = nullptr;
    Slider* speed = nullptr;
    Text* username = nullptr;
    Text* audioOffset = nullptr;
    GameObject* calibrationPanel = nullptr;
    AudioCalibration* calibration = nullptr;
    Text* calibrationText = nullptr;
    Image* calibrationFlash = nullptr;
    Button* calibrationAccept = nullptr;
    Button* calibrationRedo = nullptr;

    // The profile it edits; the loaded one when null.
    UserSettings* profile = nullptr;

    // --- what other screens provide (the shell fills these)
    // Opens the level's user-name panel; the panel raises onUsernameChange after a rename.
    static inline std::function<void()> openUsernamePanel;
    static inline Event<> onUsernameChange;
    // Tells the ad-measurement service of a change of the profile's data-sharing answer.
    static inline std::function<void(bool)> setDataSharingStatus;
    // A yes/no question (the shared confirmation dialog); without it the answer is no.
    static inline std::function<void(const std::string&, std::function<void(bool)>)> confirm;
    // Where the profile's sound switch sends the master volume (0 or 1).
    static inline std::function<void(float)> setMasterVolume;
    static void ResetStatics();

    // --- the screen's controls
    void UpdateVibrationSettings(bool on);
    void UpdateSoundSettings(bool on);
    void UpdateAutopilot(bool on);
    void UpdateBackgroundTracks(bool on);
    void UpdateFocusMode(bool on);
    void UpdatePrivacyPolicyStatus(bool on);
    void OnSensitivityChanged(float value);
    void OnSpeedChanged(float value);
    void OnUsernameClick();
    void OpenPrivacyPage();
    void OpenContactPage();
    void ExportSettings();
    void ImportSettings();
    // The calibration: start (or redo), keep the measured offset, set it back to zero.
    void StartCalibration();
    void AcceptCalibration();
    void ResetAudioOffset();
    void Close();

    // Sets every control from the profile; called when the screen shows.
    void Refresh();
    // Pending delayed saves, for tests.
    bool sensitivitySavePending() const { return sensitivitySave_ != 0; }
    bool speedSavePending() const { return speedSave_ != 0; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    UserSettings& Profile();
    void SaveLater(uint64_t& pending);
    Routine SaveAfterDelay(uint64_t* pending);
    Routine Export();
    Routine Import();
    void ShowOffset();
    void AskForPermission();

    uint64_t sensitivitySave_ = 0;
    uint64_t speedSave_ = 0;
    bool importing_ = false;
    Subscription usernameSub_;
    SubscriptionBag calibrationSubs_;
};

// Builds the screen on a canvas of its own above everything and shows it. `clicks` is the
// player the calibration sounds through (the play scene's stream player); null makes one.
SettingsController& OpenSettingsScreen(midi::StreamPlayer* clicks = nullptr);
// The open screen, or null.
SettingsController* OpenedSettingsScreen();

// The offset the game applies to the music: the profile's, from now on.
void ApplyAudioOffset(int offsetMs);

}  // namespace zv
