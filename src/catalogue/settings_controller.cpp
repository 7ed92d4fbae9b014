/*
 * Builds the settings screen in code and connects its controls to the player's profile.
 * OpenSettingsScreen creates the widgets under an inactive root, subscribes the controller's
 * handlers, then activates the root so that OnEnable can fill the controls from the profile.
 * Switches save at once, while sliders change the profile at once and save after a delay that each
 * new movement restarts. Backup export and import run as routines that wait for the file picker,
 * and calibration measures an audio offset that must reach both the profile and MusicLoop. Close
 * writes a pending slider save and destroys the whole canvas.
 */
#include "catalogue/settings_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "catalogue/audio_calibration.h"
#include "core/messages.h"
#include "core/user_settings.h"
#include "platform/camera/screen.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/os/browser.h"
#include "platform/os/file_picker.h"
#include "platform/os/settings.h"
#include "platform/ui/back_action.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_kit.h"
#include "play/music_loop.h"

namespace zv {
namespace {

// The enabled screen, or null. OnEnable and OnDisable maintain it, and OpenSettingsScreen uses it
// to avoid building a second one.
SettingsController* opened = nullptr;

// Turns a setting that cannot be read into an empty string, so callers only have to handle the
// empty case.
std::string OptionalSetting(const char* key) {
    try {
        return Settings::Instance().Text(key);
    } catch (const std::exception&) {
        return {};
    }
}

// Fixed(1.256f, 2) gives "1.26". snprintf cuts off anything beyond the 32-byte buffer instead of
// overrunning it.
std::string Fixed(float v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, double(v));
    return buf;
}

}  // namespace

// These hooks are static and outlive any one screen, so they have to be cleared explicitly.
void SettingsController::ResetStatics() {
    openUsernamePanel = nullptr;
    setDataSharingStatus = nullptr;
    confirm = nullptr;
    setMasterVolume = nullptr;
}

// Changes only the running value in MusicLoop. The profile is stored separately, so callers that
// change the offset have to update both.
void ApplyAudioOffset(int offsetMs) {
    MusicLoop::audioOffsetMs = offsetMs;
}

UserSettings& SettingsController::Profile() {
    return profile ? *profile : UserSettings::Instance();
}

void SettingsController::OnEnable() {
    // Set before Refresh, so the screen already counts as open while its controls are being
    // filled.
    opened = this;
    Refresh();
    usernameSub_ = onUsernameChange.Subscribe([this] { Refresh(); });
}

void SettingsController::OnDisable() {
    // Guarded so that a screen being disabled does not unregister another one that has taken its
    // place.
    if (opened == this)
        opened = nullptr;
    usernameSub_ = {};
}

// Copies the profile into whichever controls exist. The WithoutNotify setters matter: ordinary
// ones would call the change handlers and save the profile again for each control.
void SettingsController::Refresh() {
    UserSettings& p = Profile();
    auto set = [](Toggle* t, bool on) {
        if (t)
            t->SetIsOnWithoutNotify(on);
    };
    set(autoPilot, p.autopilot);
    set(backgroundTracks, p.backgroundTracks);
    set(focusMode, p.focusMode);
    set(vibrations, p.vibrationEnabled);
    set(sound, p.soundsEnabled);
    // The onboarding's answer; a player who said they are under 18 is never offered sharing.
    set(privacyPolicyAccepted, p.dataSharingAllowed && p.isAdult.value_or(true));
    // An unanswered age question counts as adult here, so the switch is locked only for a player
    // whose isAdult is explicitly false.
    if (privacyPolicyAccepted)
        privacyPolicyAccepted->SetInteractable(p.isAdult.value_or(true));
    if (sensitivity)
        sensitivity->SetValueWithoutNotify(p.sensitivity);
    if (speed)
        speed->SetValueWithoutNotify(p.playSpeed);
    // Both a missing creator and an empty one read as "Not set".
    if (username)
        username->text = p.creator && !p.creator->empty() ? *p.creator : "Not set";
    ShowOffset();
}

void SettingsController::ShowOffset() {
    if (!audioOffset)
        return;
    const int ms = Profile().audioOffsetMs;
    audioOffset->text =
        ms == 0 ? "Audio offset: 0 ms" : "Audio offset: " + std::to_string(ms) + " ms";
}

void SettingsController::UpdateVibrationSettings(bool on) {
    Profile().vibrationEnabled = on;
    Profile().Save();
}

void SettingsController::UpdateSoundSettings(bool on) {
    // The volume hook is optional; without it the choice is still stored in the profile.
    if (setMasterVolume)
        setMasterVolume(on ? 1.f : 0.f);
    Profile().soundsEnabled = on;
    Profile().Save();
}

void SettingsController::UpdateAutopilot(bool on) {
    Profile().autopilot = on;
    Profile().Save();
}

void SettingsController::UpdateBackgroundTracks(bool on) {
    Profile().backgroundTracks = on;
    Profile().Save();
}

void SettingsController::UpdateFocusMode(bool on) {
    Profile().focusMode = on;
    Profile().Save();
}

void SettingsController::UpdatePrivacyPolicyStatus(bool on) {
    // The locked switch is only the visible half of the rule. Forcing the value here means that
    // neither the profile nor the sharing hook receives true for a player recorded as under 18.
    if (!Profile().isAdult.value_or(true))
        on = false;
    Profile().dataSharingAllowed = on;
    Profile().Save();
    if (setDataSharingStatus)
        setDataSharingStatus(on);
}

void SettingsController::OnSensitivityChanged(float value) {
    log::Info("sensitivity " + Fixed(value, 2));
    // The new value applies in memory at once; only the write to disk waits, so a drag does not
    // save at every step.
    Profile().sensitivity = value;
    SaveLater(sensitivitySave_);
}

void SettingsController::OnSpeedChanged(float value) {
    log::Info("speed " + Fixed(value, 2));
    // Makes normal speed easy to hit: any value closer to 1 than kSpeedSnap becomes exactly 1. The
    // slider is moved without notifying, otherwise this handler would be entered again.
    if (std::abs(value - 1.f) < kSpeedSnap) {
        value = 1.f;
        if (speed)
            speed->SetValueWithoutNotify(1.f);
    }
    Profile().playSpeed = value;
    SaveLater(speedSave_);
}

// Each call cancels the wait begun by the previous one, so a continuous drag ends in one save.
// Sensitivity and speed pass separate fields, so moving one slider does not cancel the other's
// timer.
void SettingsController::SaveLater(uint64_t& pending) {
    if (pending)
        StopRoutine(pending);
    pending = 0;
    pending = StartRoutine(SaveAfterDelay(&pending));
}

// The pointer refers to a member of this controller. A nonzero value there means a save is still
// owed, which is what Close checks, so it is reset when the wait is over.
Routine SettingsController::SaveAfterDelay(uint64_t* pending) {
    co_await WaitRealSeconds{kSaveDelaySeconds};
    *pending = 0;
    Profile().Save();
}

void SettingsController::OnUsernameClick() {
    if (openUsernamePanel)
        openUsernamePanel();
    else
        ShowMessage("User names come with the leaderboards of online levels.");
}

void SettingsController::OpenPrivacyPage() {
    // The configured link may be empty; the path of the local page is passed along with it.
    if (!os::OpenPage(OptionalSetting("links.privacy"), "legal/privacy.html"))
        ShowMessage("The privacy page could not be opened.");
}

void SettingsController::OpenContactPage() {
    std::string url = OptionalSetting("links.feedback");
    // Unlike the privacy page there is no local page to name here, so an empty link counts as a
    // failure without calling OpenUrl.
    if (url.empty() || !os::OpenUrl(url))
        ShowMessage("The contact page could not be opened.");
}

void SettingsController::ExportSettings() {
    StartRoutine(Export());
}

// Writes the backup to a file first, then hands that file to the picker. The exception text goes
// to the log, while the player sees only the general message.
Routine SettingsController::Export() {
    std::filesystem::path file;
    try {
        file = UserSettings::ExportAsFilePath();
    } catch (const std::exception& e) {
        log::Warning(std::string("backup not written: ") + e.what());
        ShowMessage(kFileNotSaved);
        co_return;
    }
    os::FilePicker& picker = os::FilePicker::Instance();
    // Only an outright denial stops the export; a permission still to be asked for goes on to the
    // picker.
    if (picker.CheckPermission() == os::StoragePermission::Denied) {
        AskForPermission();
        co_return;
    }
    // Awaited from a named task: GCC 12 mishandles temporaries in co_await.
    Task<os::ExportResult> exporting = picker.Export(file);
    const os::ExportResult r = co_await exporting;
    if (r.ok)
        ShowMessage(kFileSaved);
    else if (!r.error.empty())  // an empty error is the player closing the browser
        ShowMessage(kFileNotSaved);
}

void SettingsController::ImportSettings() {
    // Import waits across frames, so a second click could start another run. The flag covers this
    // screen's own import, including the permission question, and busy() covers the picker.
    if (importing_ || os::FilePicker::Instance().busy())
        return;
    StartRoutine(Import());
}

// Stricter than Export: it asks for permission when needed and goes on only if it is granted. From
// the first wait on, importing_ must be cleared on every way out, or the button would stay dead.
Routine SettingsController::Import() {
    importing_ = true;
    os::FilePicker& picker = os::FilePicker::Instance();
    os::StoragePermission permission = picker.CheckPermission();
    if (permission == os::StoragePermission::Ask) {
        Task<os::StoragePermission> asking = picker.RequestPermission();
        permission = co_await asking;
    }
    if (permission != os::StoragePermission::Granted) {
        importing_ = false;
        AskForPermission();
        co_return;
    }
    const std::vector<std::string> types{"text/plain"};
    Task<std::filesystem::path> picking = picker.PickFile(types);
    const std::filesystem::path path = co_await picking;
    // Cleared as soon as the picker answers, so the early exits below need not do it.
    importing_ = false;
    // An empty path means there is no file to import, and the profile stays as it is.
    if (path.empty())
        co_return;
    try {
        UserSettings::ImportFromFilePath(path);
    } catch (const std::exception& e) {
        ShowMessage(std::string(kImportError) + e.what());
        co_return;
    }
    Profile().Save();
    // MusicLoop keeps its own copy of the offset, so the imported one has to be pushed to it.
    ApplyAudioOffset(Profile().audioOffsetMs);
    // Every screen shows the imported profile after a fresh load of the scene.
    Engine& e = engine();
    // The name is copied before Close, and the lines after Close use only locals, because Close
    // destroys the object this routine belongs to.
    const std::string scene = e.activeScene();
    Close();
    if (!scene.empty())
        e.LoadScene(scene);
}

void SettingsController::AskForPermission() {
    // With no confirm hook there is no way to ask, so nothing happens.
    if (!confirm)
        return;
    confirm(kPermissionQuestion, [](bool yes) {
        if (yes)
            os::FilePicker::Instance().OpenAppSettings();
    });
}

// Serves both the first run and AGAIN, so it puts everything back to the starting look: panel
// shown, both buttons hidden and the instructions in place.
void SettingsController::StartCalibration() {
    if (!calibration)
        return;
    if (calibrationPanel)
        calibrationPanel->SetActive(true);
    if (calibrationAccept)
        calibrationAccept->gameObject().SetActive(false);
    if (calibrationRedo)
        calibrationRedo->gameObject().SetActive(false);
    if (calibrationText)
        calibrationText->text = "Tap along with the clicks\n(Space, a click or a touch)";
    // Drops the subscription from the previous run; otherwise each repeat would add another
    // handler for the same finish.
    calibrationSubs_ = {};
    calibrationSubs_ += calibration->finished.Subscribe([this] {
        if (calibrationRedo)
            calibrationRedo->gameObject().SetActive(true);
        // An empty result means the taps gave no usable offset. KEEP then stays hidden and only
        // another try is offered.
        if (calibration->result()) {
            if (calibrationText)
                calibrationText->text = "Your offset: " + std::to_string(*calibration->result()) +
                                        " ms\nKeep it, or try again";
            if (calibrationAccept)
                calibrationAccept->gameObject().SetActive(true);
        } else if (calibrationText) {
            calibrationText->text = "Too few taps landed near the clicks.\nTry again";
        }
    });
    // Begun last, when the handler and the panel are ready for it.
    calibration->Begin();
}

void SettingsController::AcceptCalibration() {
    if (!calibration || !calibration->result())
        return;
    // The result is copied into the profile before Cancel, so the saved value does not depend on
    // what Cancel does to the measurement.
    Profile().audioOffsetMs = *calibration->result();
    Profile().Save();
    ApplyAudioOffset(Profile().audioOffsetMs);
    calibration->Cancel();
    if (calibrationPanel)
        calibrationPanel->SetActive(false);
    ShowOffset();
}

void SettingsController::ResetAudioOffset() {
    Profile().audioOffsetMs = 0;
    Profile().Save();
    ApplyAudioOffset(0);
    ShowOffset();
}

void SettingsController::Close() {
    if (calibration)
        calibration->Cancel();
    // A pending slider save happens now rather than being lost with the screen.
    if (sensitivitySave_ || speedSave_)
        Profile().Save();
    // Marks both saves as done, so a second Close would not write the profile again on their
    // account.
    sensitivitySave_ = speedSave_ = 0;
    // The screen is the root of its own canvas.
    Transform* root = &transform();
    // The controller sits on the card, below the canvas. Destroying only its own object would
    // leave the canvas and the dimmed background on screen, so this climbs to the topmost parent.
    while (root->parent())
        root = root->parent();
    engine().Destroy(root->gameObject());
}

void SettingsController::Update() {
    if (calibrationFlash && calibration) {
        // While measuring, the flash uses the saved offset. Afterwards it uses the measured one,
        // if there is one, so the player can see the new value before keeping it.
        const int offset = calibration->state() == AudioCalibration::State::Measuring
                               ? Profile().audioOffsetMs
                               : calibration->result().value_or(Profile().audioOffsetMs);
        // A negative clock keeps the circle faint, as does the idle state.
        const bool on = calibration->state() != AudioCalibration::State::Idle &&
                        calibration->clock() >= 0 &&
                        AudioCalibration::FlashOn(calibration->clock(), offset);
        calibrationFlash->color.a = on ? 1.f : 0.15f;
    }
}

// ------------------------------------------------------------------ the screen

namespace {

const Color kInk = Color::FromHex("#20243A");
const Color kMuted = Color::FromHex("#6A7090");
const Color kCard = Color::FromHex("#FFFFFF");
const Color kPrimary = Color::FromHex("#FF4F8B");
const Color kAccent = Color::FromHex("#2FB8D6");
const Color kTrack = Color::FromHex("#D9DCEB");
const Color kDim(0.06f, 0.05f, 0.16f, 0.72f);

constexpr float kWidth = 560, kRow = 64, kPad = 28;

// A row of the list: full width, `height` tall, placed below the rows before it.
struct Rows {
    RectTransform* content;
    // Distance from the top of the content to the next row. Positions grow upwards in the UI,
    // hence the minus sign below: the first 64-high row sits at -28 and the next at -92.
    float y = kPad;

    RectTransform& Next(const std::string& name, float height) {
        RectTransform& r = CreateUiObject(name, content);
        r.anchorMin = {0, 1};
        r.anchorMax = {1, 1};
        r.pivot = {0.5f, 1};
        r.anchoredPosition = {0, -y};
        // The anchors span the full width, so the negative size takes kPad off each side: 560 wide
        // content gives 504 wide rows.
        r.sizeDelta = {-2 * kPad, height};
        y += height;
        return r;
    }
};

Toggle& Switch(Rows& rows, const std::string& name, const std::string& text) {
    RectTransform& row = rows.Next(name, kRow);
    // Narrowing the label by 110 and moving it left by half of that keeps its left edge in place
    // and frees the right end for the 84-wide switch.
    Label(Part(row, "Label", {0, 0}, {1, 1}, {-110, 0}, {-55, 0}), text, 24, kInk, false,
          TextAnchor::MiddleLeft);
    RectTransform& track = Part(row, "Switch", {1, 0.5f}, {1, 0.5f}, {84, 44}, {-42, 0});
    Fill(track, kTrack, 22, true);
    // The knobs mirror each other: 36 wide and centred 22 from its end of the track, each leaves a
    // gap of 4.
    Fill(Part(track, "Knob Off", {0, 0.5f}, {0, 0.5f}, {36, 36}, {22, 0}), kCard, 18, false);
    // The "on" face covers the off knob and carries its own knob on the right.
    RectTransform& on = Part(track, "On", {0, 0}, {1, 1});
    Image& onFace = Fill(on, kAccent, 22, false);
    Fill(Part(on, "Knob", {1, 0.5f}, {1, 0.5f}, {36, 36}, {-22, 0}), kCard, 18, false);
    Toggle& t = track.gameObject().AddComponent<Toggle>();
    t.graphic = &onFace;
    return t;
}

// Builds a label and a value above a bar. The value text is handed back through valueText and
// starts empty, because the caller decides how to write the number.
Slider& SliderRow(Rows& rows, const std::string& name, const std::string& text, float min,
                  float max, Text*& valueText) {
    RectTransform& row = rows.Next(name, kRow * 1.4f);
    Label(Part(row, "Label", {0, 0.55f}, {0.7f, 1}), text, 24, kInk, false, TextAnchor::MiddleLeft);
    valueText = &Label(Part(row, "Value", {0.7f, 0.55f}, {1, 1}), "", 22, kMuted, true,
                       TextAnchor::MiddleRight);
    RectTransform& bar = Part(row, "Bar", {0, 0.1f}, {1, 0.45f});
    Fill(bar, kTrack, 12, true);
    RectTransform& fillArea = Part(bar, "Fill Area", {0, 0}, {1, 1});
    RectTransform& fill = Part(fillArea, "Fill", {0, 0}, {0, 1});
    Fill(fill, kAccent, 12, false);
    RectTransform& handle = Part(bar, "Handle", {0, 0.5f}, {0, 0.5f}, {34, 34});
    Fill(handle, kPrimary, 17, false);
    Slider& s = bar.gameObject().AddComponent<Slider>();
    // The slider gets its fill and handle before its range is set, so both parts are already known
    // to it by then.
    s.fillRect = &fill;
    s.handleRect = &handle;
    s.SetRange(min, max);
    return s;
}

// The default size shrinks the pill by 12 by 10 within its anchors, which leaves gaps between
// neighbours. With both anchors on one point, as for Close, the size is absolute instead.
Button& Pill(RectTransform& parent, const std::string& name, const std::string& text,
             Vec2 anchorMin, Vec2 anchorMax, Color face, Color ink,
             Vec2 sizeDelta = Vec2(-12, -10)) {
    RectTransform& r = Part(parent, name, anchorMin, anchorMax, sizeDelta);
    Fill(r, face, 24, true);
    Label(Part(r, "Label", {0, 0}, {1, 1}), text, 22, ink, true, TextAnchor::MiddleCenter);
    return r.gameObject().AddComponent<Button>();
}

// Holds the subscriptions made while building. It sits on the screen's root, so they belong to the
// screen and not to the function that made them.
struct ScreenBindings : public Component {
    SubscriptionBag bag;

  protected:
    bool wantsUpdate() const override { return false; }
};

// The card fits any window: as large as the smaller side allows, refitted on resize.
class FitToWindow : public Component {
  public:
    CanvasScaler* scaler = nullptr;

  protected:
    void Update() override {
        // A window without area would give a scale of zero, so the last scale is kept.
        if (!scaler || Screen::width() <= 0 || Screen::height() <= 0)
            return;
        // Allows the 560 card 30 units of margin on each side, and a height of 720. A 1240 by 720
        // window gives min(2, 1) = 1; one of 310 by 720 gives 0.5.
        scaler->scaleFactor =
            std::min(float(Screen::width()) / (kWidth + 60), float(Screen::height()) / 720.f);
    }
};

}  // namespace

SettingsController* OpenedSettingsScreen() {
    return opened;
}

SettingsController& OpenSettingsScreen(midi::StreamPlayer* clicks) {
    // A repeated call returns the screen already there, and its clicks argument is then ignored.
    if (opened)
        return *opened;
    EnsureEventSystem();
    Canvas& canvas = CreateCanvas("SettingsCanvas", 900);
    canvas.gameObject().AddComponent<FitToWindow>().scaler =
        canvas.gameObject().GetComponent<CanvasScaler>();
    RectTransform& root = RectTransform::Of(canvas.gameObject());
    root.gameObject().SetActive(false);  // the controller's OnEnable reads the finished screen
    auto& bind = root.gameObject().AddComponent<ScreenBindings>();

    RectTransform& dim = Part(root, "Dim", {0, 0}, {1, 1});
    Fill(dim, kDim, 0, true);
    // Fixed in width and centred, but stretched in height: 40 less than the canvas, so 20 stay
    // free above and below.
    RectTransform& card = Part(root, "Card", {0.5f, 0}, {0.5f, 1}, {kWidth, -40});
    Fill(card, kCard, 32, true);
    auto& c = card.gameObject().AddComponent<SettingsController>();

    Label(Part(card, "Title", {0, 1}, {1, 1}, {-2 * kPad, 70}, {0, -45}), "SETTINGS", 34, kInk,
          true, TextAnchor::MiddleLeft);
    Button& close = Pill(card, "Close", "\xef\x80\x8d", {1, 1}, {1, 1}, kTrack, kInk, {56, 56});
    RectTransform::Of(close.gameObject()).anchoredPosition = {-50, -45};

    // Made 100 shorter and moved down by 50, so the whole reduction falls at the top, where the
    // title and the close button are.
    RectTransform& viewport = Part(card, "List", {0, 0}, {1, 1}, {0, -100}, {0, -50});
    viewport.gameObject().AddComponent<RectMask>();
    Fill(viewport, Color(0, 0, 0, 0), 0, true);
    RectTransform& content = CreateUiObject("Content", &viewport);
    content.anchorMin = {0, 1};
    content.anchorMax = {1, 1};
    content.pivot = {0.5f, 1};
    // Rows stack in the order of the calls below, so moving a call moves its row.
    Rows rows{&content};

    c.sound = &Switch(rows, "Sound", "Sound");
    c.vibrations = &Switch(rows, "Vibrations", "Vibrations");
    c.autoPilot = &Switch(rows, "AutoPilot", "Auto-pilot");
    c.backgroundTracks = &Switch(rows, "BackgroundTracks", "Background tracks");
    c.focusMode = &Switch(rows, "FocusMode", "Focus mode");
    c.privacyPolicyAccepted = &Switch(rows, "DataSharing", "Share game data");
    RectTransform& note = rows.Next("DataSharingNote", 72);
    Label(note,
          "On: game events go to the analytics-*.jsonl files in the data folder, on this "
          "computer only. Off: nothing is written to them. Your progress stays in the profile "
          "either way.",
          15, kMuted, false, TextAnchor::UpperLeft);

    // SliderRow sets these pointers. The handlers further down copy them, so the rows must be
    // built before the handlers are subscribed.
    Text* sensitivityValue = nullptr;
    Text* speedValue = nullptr;
    c.sensitivity = &SliderRow(rows, "Sensitivity", "Sensitivity", 0.2f, 2.f, sensitivityValue);
    c.speed = &SliderRow(rows, "Speed", "Speed", 0.5f, 1.5f, speedValue);

    RectTransform& nameRow = rows.Next("Username", kRow);
    Label(Part(nameRow, "Label", {0, 0}, {0.45f, 1}), "User name", 24, kInk, false,
          TextAnchor::MiddleLeft);
    Button& nameButton = Pill(nameRow, "Name", "", {0.45f, 0}, {1, 1}, kTrack, kInk);
    // The button's own label doubles as the name field: it is created empty and Refresh writes the
    // name into it.
    c.username = nameButton.gameObject().GetComponentInChildren<Text>(true);

    RectTransform& offsetRow = rows.Next("AudioOffset", kRow);
    c.audioOffset = &Label(Part(offsetRow, "Label", {0, 0}, {0.5f, 1}), "", 22, kInk, false,
                           TextAnchor::MiddleLeft);
    Button& calibrate =
        Pill(offsetRow, "Calibrate", "CALIBRATE", {0.5f, 0}, {0.8f, 1}, kAccent, kCard);
    Button& zero = Pill(offsetRow, "Reset", "RESET", {0.8f, 0}, {1, 1}, kTrack, kInk);

    RectTransform& pages = rows.Next("Pages", kRow);
    Button& privacy = Pill(pages, "Privacy", "PRIVACY", {0, 0}, {0.5f, 1}, kTrack, kInk);
    Button& contact = Pill(pages, "Contact", "CONTACT", {0.5f, 0}, {1, 1}, kTrack, kInk);
    RectTransform& backup = rows.Next("Backup", kRow);
    Button& exportButton = Pill(backup, "Export", "EXPORT", {0, 0}, {0.5f, 1}, kPrimary, kCard);
    Button& importButton = Pill(backup, "Import", "IMPORT", {0.5f, 0}, {1, 1}, kPrimary, kCard);
    // Known only after the last row, so a new row belongs above this line. The rows here end at
    // 919.2 and the bottom padding makes it 947.2.
    content.sizeDelta = {0, rows.y + kPad};

    ScrollRect& scroll = viewport.gameObject().AddComponent<ScrollRect>();
    scroll.content = &content;
    scroll.horizontal = false;

    // The calibration panel covers the list while it runs.
    RectTransform& cal = Part(card, "Calibration", {0, 0}, {1, 1});
    Fill(cal, kCard, 32, true);
    c.calibrationPanel = &cal.gameObject();
    SettingsController* screen = &c;
    // Back on the card closes the whole screen, while back on the calibration panel only cancels
    // the measurement and returns to the list.
    BackAction::Runs(card.gameObject(), [screen] { screen->Close(); });
    BackAction::Runs(cal.gameObject(), [screen] {
        screen->calibration->Cancel();
        screen->calibrationPanel->SetActive(false);
    });
    c.calibration = &cal.gameObject().AddComponent<AudioCalibration>();
    c.calibration->player = clicks;
    Label(Part(cal, "Title", {0, 1}, {1, 1}, {-2 * kPad, 70}, {0, -45}), "AUDIO OFFSET", 34, kInk,
          true, TextAnchor::MiddleLeft);
    c.calibrationText = &Label(Part(cal, "Text", {0, 0.55f}, {1, 0.85f}, {-2 * kPad, 0}), "", 24,
                               kInk, false, TextAnchor::MiddleCenter);
    RectTransform& flash = Part(cal, "Flash", {0.5f, 0.4f}, {0.5f, 0.4f}, {120, 120});
    c.calibrationFlash = &Fill(flash, kPrimary, 60, false);
    Label(Part(cal, "Hint", {0, 0.18f}, {1, 0.3f}, {-2 * kPad, 0}),
          "The circle flashes on the beat with the offset in use.", 17, kMuted, false,
          TextAnchor::MiddleCenter);
    c.calibrationAccept =
        &Pill(cal, "Accept", "KEEP", {0.05f, 0.04f}, {0.35f, 0.14f}, kAccent, kCard);
    c.calibrationRedo = &Pill(cal, "Redo", "AGAIN", {0.35f, 0.04f}, {0.65f, 0.14f}, kTrack, kInk);
    Button& stop = Pill(cal, "Stop", "CLOSE", {0.65f, 0.04f}, {0.95f, 0.14f}, kTrack, kInk);
    // Stays hidden until StartCalibration shows it.
    cal.gameObject().SetActive(false);

    auto* ctl = &c;
    // The inner handler captures by value because it outlives this function; only the outer
    // helper, used during building, may refer to locals.
    auto toggle = [&](Toggle* t, void (SettingsController::*fn)(bool)) {
        bind.bag += t->onValueChanged.Subscribe([ctl, fn](bool on) { (ctl->*fn)(on); });
    };
    toggle(c.sound, &SettingsController::UpdateSoundSettings);
    toggle(c.vibrations, &SettingsController::UpdateVibrationSettings);
    toggle(c.autoPilot, &SettingsController::UpdateAutopilot);
    toggle(c.backgroundTracks, &SettingsController::UpdateBackgroundTracks);
    toggle(c.focusMode, &SettingsController::UpdateFocusMode);
    toggle(c.privacyPolicyAccepted, &SettingsController::UpdatePrivacyPolicyStatus);
    // Reads the slider instead of the value passed to the handler, because OnSpeedChanged may have
    // snapped it. That is also why the controller is called first: the text then shows 1.00x and
    // not the raw position.
    auto showValue = [](Text* t, Slider* s) { t->text = Fixed(s->value(), 2) + "x"; };
    bind.bag +=
        c.sensitivity->onValueChanged.Subscribe([ctl, sensitivityValue, showValue](float v) {
            ctl->OnSensitivityChanged(v);
            showValue(sensitivityValue, ctl->sensitivity);
        });
    bind.bag += c.speed->onValueChanged.Subscribe([ctl, speedValue, showValue](float v) {
        ctl->OnSpeedChanged(v);
        showValue(speedValue, ctl->speed);
    });
    auto click = [&](Button& b, void (SettingsController::*fn)()) {
        bind.bag += b.onClick.Subscribe([ctl, fn] { (ctl->*fn)(); });
    };
    click(close, &SettingsController::Close);
    click(nameButton, &SettingsController::OnUsernameClick);
    click(calibrate, &SettingsController::StartCalibration);
    click(zero, &SettingsController::ResetAudioOffset);
    click(privacy, &SettingsController::OpenPrivacyPage);
    click(contact, &SettingsController::OpenContactPage);
    click(exportButton, &SettingsController::ExportSettings);
    click(importButton, &SettingsController::ImportSettings);
    click(*c.calibrationAccept, &SettingsController::AcceptCalibration);
    click(*c.calibrationRedo, &SettingsController::StartCalibration);
    // The same two steps as the back action. The offset in the profile is left alone, since only
    // AcceptCalibration stores a new one.
    bind.bag += stop.onClick.Subscribe([ctl] {
        ctl->calibration->Cancel();
        ctl->calibrationPanel->SetActive(false);
    });

    // Activation runs OnEnable, which registers the screen and fills the controls, so it comes
    // after every widget and handler is in place.
    root.gameObject().SetActive(true);
    // Refresh sets the sliders without notifying, so the handlers have not written the value texts
    // and they are filled in here.
    showValue(sensitivityValue, c.sensitivity);
    showValue(speedValue, c.speed);
    return c;
}

}  // namespace zv
