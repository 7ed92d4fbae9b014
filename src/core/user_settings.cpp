/*
 * Holds the one loaded player profile, keeps it in the record store and makes the device follow
 * it. Instance loads on first use; loading and importing clamp the values and then bring haptics
 * and SoundFont into line. A backup is one file with two entries, the profile and the local
 * levels. Setters change memory and notify listeners but do not save, so callers have to call
 * Save.
 */
#include "core/user_settings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>

#include "core/calendar.h"
#include "core/local_level_group.h"
#include "core/messages.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/os/settings.h"
#include "platform/store/record_store.h"

namespace zv {
namespace {

std::unique_ptr<UserSettings>& installedProfile() {
    static std::unique_ptr<UserSettings> p;
    return p;
}

std::string& problem() {
    static std::string p;
    return p;
}

std::shared_ptr<ProfileDevices>& devices() {
    static std::shared_ptr<ProfileDevices> d;
    return d;
}

store::StoreSettings BackupSettings(const std::filesystem::path& path) {
    return {path, Settings::Instance().Text("backup.password")};
}

}  // namespace

UserSettingsData::UserSettingsData() : timeStamp(calendar::Now().LocalSeconds()) {}

UserSettings& UserSettings::Instance() {
    auto& p = installedProfile();
    if (!p)
        p = Load();
    return *p;
}

void UserSettingsData::ClampToRanges() {
    // NaN is replaced first because std::clamp would return it unchanged, its comparisons being
    // false. Infinities need no such care: they end at a limit.
    auto clamp = [](float& v, float lo, float hi, float fallback) {
        if (std::isnan(v))
            v = fallback;
        v = std::clamp(v, lo, hi);
    };
    clamp(playSpeed, kMinPlaySpeed, kMaxPlaySpeed, 1);
    clamp(sensitivity, kMinSensitivity, kMaxSensitivity, 1);
}

// Runs before Instance has filled its slot, so nothing called from here may call Instance(), or
// loading would start again. A missing entry is no problem to report; it just gives a new profile.
std::unique_ptr<UserSettings> UserSettings::Load() {
    problem().clear();
    auto profile = std::make_unique<UserSettings>();
    store::Entry e = store::Read(kStoreKey);
    if (e.status == store::EntryStatus::Found) {
        try {
            // Parsed into a separate object, so an entry that fails halfway leaves the new
            // profile's defaults untouched.
            UserSettingsData data;
            json::ReadInto(e.json, data);
            data.ClampToRanges();
            static_cast<UserSettingsData&>(*profile) = std::move(data);
        } catch (const json::Error& err) {
            // The store keeps a copy of the file: the next save replaces the entry.
            store::ReportBadEntry(kStoreKey, store::StoreSettings::Default(), err.what());
            problem() = std::string("entry \"") + kStoreKey + "\": " + err.what();
        }
    } else if (e.status == store::EntryStatus::Damaged) {
        problem() = e.error;
    }
    if (!problem().empty())
        log::Error("profile: the stored profile cannot be read (" + problem() +
                   "); starting with a new one");
    profile->SyncHaptics();
    // The banks have to be known before SyncSoundFont, which decides by their count.
    Devices().InitSoundBanks();
    profile->SyncSoundFont();
    return profile;
}

const std::string& UserSettings::loadProblem() {
    return problem();
}

namespace {
std::atomic<int> failedSaves{0};
// Told once: every change saves, and a dialog per change would bury the game.
std::atomic<bool> failureTold{false};
}  // namespace

// Haptics are synchronised here, so a changed vibrationEnabled reaches the device with the save,
// even if the write then fails.
bool UserSettings::Save() {
    SyncHaptics();
    bool ok = store::Save(kStoreKey, static_cast<const UserSettingsData&>(*this));
    if (ok) {
        failureTold = false;  // a later failure is news again
        return true;
    }
    ++failedSaves;
    // exchange returns the old flag, so only the first failure in a row shows the dialog; each one
    // is still counted.
    if (!failureTold.exchange(true))
        ShowMessage(SaveFailedMessage());
    return false;
}

std::string UserSettings::SaveFailedMessage() {
    return "Your progress could not be saved. Make sure the folder " + paths::DataDir().string() +
           " can be written to and has free space.";
}

int UserSettings::FailedSaves() {
    return failedSaves.load();
}

void UserSettings::SetDiamonds(int value) {
    if (value == _diamonds)
        return;
    // Listeners run before the field changes: the new count is their argument, while the profile
    // still holds the old one. SetStars does the same.
    onDiamondCountChange.Invoke(value);
    _diamonds = value;
}

void UserSettings::SetStars(int value) {
    if (value == _stars)
        return;
    onStarCountChange.Invoke(value);
    _stars = value;
}

void UserSettings::SetCatMode(bool value) {
    if (value == _catMode)
        return;
    // Here the field is set first, so listeners already see the new mode; the SoundFont follows
    // after them.
    _catMode = value;
    onCatModeChange.Invoke(value);
    SetCatSoundfont(value);
}

void UserSettings::SetCatSoundfont(bool value) {
    ProfileDevices& d = Devices();
    // Turning cat mode on needs a second SoundFont. With only one, the selection stays and is
    // saved as it is.
    if (!value || d.SoundFontCount() >= 2)
        d.SelectSoundFont(value ? 1 : 0);
    d.SaveSoundBankChoice();
}

void UserSettings::ClaimGoal(GoalType type) {
    claimedGoals[type] = true;
    onGoalClaimChange.Invoke(type);
}

std::string UserSettings::BackupFileName(int64_t utcSeconds) {
    return "ZorvaneBackup_" + calendar::Format(utcSeconds, "MM_dd_yyyy_HH_mm_ss") + ".txt";
}

std::filesystem::path UserSettings::ExportAsFilePath() {
    store::StoreSettings settings = BackupSettings(BackupFileName(calendar::Now().utcSeconds));
    std::filesystem::path path = store::FullPath(settings);
    const UserSettingsData& profile = Instance();
    // Both saves go to the same file under different keys. If either fails the file is removed, so
    // no backup with only half the data remains.
    if (!store::Save(kStoreKey, profile, settings) || !LocalLevelGroup::Instance().Save(settings)) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        throw store::Error("the backup file " + path.string() + " could not be written");
    }
    return path;
}

// Changes memory and devices only; the default store keeps the old data until the profile and the
// levels are saved. An entry the file lacks keeps its current value.
void UserSettings::ImportFromFilePath(const std::filesystem::path& path) {
    store::StoreSettings settings = BackupSettings(path);
    UserSettings& current = Instance();
    // Both are read before either is replaced, so a bad file changes nothing.
    UserSettingsData profile = store::LoadChecked<UserSettingsData>(kStoreKey, current, settings);
    profile.ClampToRanges();
    LocalLevelGroup levels = LocalLevelGroup::LoadChecked(settings, LocalLevelGroup::Instance());
    // Assigned in place, so references from Instance() stay valid.
    static_cast<UserSettingsData&>(current) = std::move(profile);
    LocalLevelGroup::Replace(std::move(levels));
    current.SyncHaptics();
    current.SyncSoundFont();
}

void UserSettings::SetDevices(std::shared_ptr<ProfileDevices> d) {
    devices() = std::move(d);
}

// Without an installed backend, or after SetDevices with null, a headless one is created and kept.
ProfileDevices& UserSettings::Devices() {
    auto& d = devices();
    if (!d)
        d = std::make_shared<HeadlessProfileDevices>();
    return *d;
}

// References from Instance() end here. The devices and the failed-save count are kept.
void UserSettings::Reset() {
    installedProfile().reset();
    problem().clear();
    LocalLevelGroup::Reset();
}

// The device is called only on a difference, so frequent saves do not switch it again.
void UserSettings::SyncHaptics() {
    ProfileDevices& d = Devices();
    if (d.HapticsEnabled() != vibrationEnabled)
        d.SetHapticsEnabled(vibrationEnabled);
}

void UserSettings::SyncSoundFont() {
    ProfileDevices& d = Devices();
    int wanted = _catMode ? 1 : 0;
    // With a single SoundFont installed cat mode stays on the normal one, as when it is
    // switched on; asking for the missing one on every start would be pointless.
    if (wanted >= d.SoundFontCount())
        wanted = 0;
    if (d.SelectedSoundFont() != wanted) {
        d.SelectSoundFont(wanted);
        d.SaveSoundBankChoice();
    }
}

}  // namespace zv
