// The player profile: currency, unlocks, per-song results, goals, tutorials, the chosen
// character and theme, and the switches of the settings screen. One per install, loaded
// from the encrypted store on first use and written back after every change; a backup
// file carries it, with the player's own levels, to this or another device.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/profile_devices.h"
#include "platform/engine/event.h"

namespace zv {

// Everything the profile stores, in its stored order. A member missing from a stored
// profile keeps the default given here.
struct UserSettingsData {
    UserSettingsData();

    // The ranges a stored value is taken back into when read: a speed of 0 would freeze a
    // run, a sensitivity of 0 would leave the character deaf to the player.
    static constexpr float kMinPlaySpeed = 0.25f, kMaxPlaySpeed = 2.f;
    static constexpr float kMinSensitivity = 0.1f, kMaxSensitivity = 10.f;
    // Moves values outside their range to the nearest allowed one (NaN to the default).
    void ClampToRanges();

    bool soundsEnabled = true;
    bool autopilot = false;
    bool backgroundTracks = false;
    bool focusMode = false;
    bool vibrationEnabled = true;
    bool androidReviewAccepted = false;
    int maxLevel = 1;
    double lastAdShownTimestamp = 0;  // local seconds since 1970
    float sensitivity = 1;
    int character = 1;
    int catCharacter = 1;
    bool onboarded = false;
    float playSpeed = 1;
    std::vector<int> unlockedCharacters{1, 2};
    std::vector<int> unlockedCatCharacters{1, 2};
    std::vector<std::string> unlockedSongs;  // localId of each unlocked built-in song
    int numberOfCompletes = 0;
    int numberOfFails = 0;
    int numberOfSkips = 0;
    std::optional<std::string> creator;
    int _diamonds = 0;
    int _stars = 0;
    std::map<std::string, int> levelStarPairs;      // by song localId
    std::map<std::string, int> levelScorePairs;     // best score by song localId
    std::map<std::string, int> levelDistancePairs;  // best note events passed by song localId
    std::map<GoalType, bool> claimedGoals;
    std::map<TutorialType, bool> completedTutorials;
    // Local seconds since 1970 when this install's profile was first made: its identity.
    int64_t timeStamp = 0;
    std::optional<std::string> lastPlayedSongId;
    std::set<std::string> lastPlayedUserSongIds;  // codes of online levels opened
    bool _catMode = false;
    bool defaultModeTooltip = true;
    ThemeType activeTheme = ThemeType::Auto;
    // How late the sound reaches the player, from the settings screen's calibration.
    int audioOffsetMs = 0;
    // The level service's secret for each user name this player first used there, which
    // every later score or publish under that name carries. Never logged or shown.
    std::map<std::string, std::string> userSecrets;
    // The onboarding's answers: the age question (unset until answered) and whether ad data
    // may be shared, which the settings screen shows and changes.
    std::optional<bool> isAdult;
    bool dataSharingAllowed = false;

    template <class V>
    void Fields(V& v) {
        v("soundsEnabled", soundsEnabled);
        v("autopilot", autopilot);
        v("backgroundTracks", backgroundTracks);
        v("focusMode", focusMode);
        v("vibrationEnabled", vibrationEnabled);
        v("androidReviewAccepted", androidReviewAccepted);
        v("maxLevel", maxLevel);
        v("lastAdShownTimestamp", lastAdShownTimestamp);
        v("sensitivity", sensitivity);
        v("character", character);
        v("catCharacter", catCharacter);
        v("onboarded", onboarded);
        v("playSpeed", playSpeed);
        v("unlockedCharacters", unlockedCharacters);
        v("unlockedCatCharacters", unlockedCatCharacters);
        v("unlockedSongs", unlockedSongs);
        v("numberOfCompletes", numberOfCompletes);
        v("numberOfFails", numberOfFails);
        v("numberOfSkips", numberOfSkips);
        v("creator", creator);
        v("_diamonds", _diamonds);
        v("_stars", _stars);
        v("levelStarPairs", levelStarPairs);
        v("levelScorePairs", levelScorePairs);
        v("levelDistancePairs", levelDistancePairs);
        v("claimedGoals", claimedGoals);
        v("completedTutorials", completedTutorials);
        v("timeStamp", timeStamp);
        v("lastPlayedSongId", lastPlayedSongId);
        v("lastPlayedUserSongIds", lastPlayedUserSongIds);
        v("_catMode", _catMode);
        v("defaultModeTooltip", defaultModeTooltip);
        v("activeTheme", activeTheme);
        v("audioOffsetMs", audioOffsetMs);
        v("userSecrets", userSecrets);
        v("isAdult", isAdult);
        v("dataSharingAllowed", dataSharingAllowed);
    }
};

class UserSettings : public UserSettingsData {
  public:
    static constexpr const char* kStoreKey = "ESUserSettings";

    UserSettings() = default;
    explicit UserSettings(UserSettingsData data) : UserSettingsData(std::move(data)) {}
    UserSettings(const UserSettings&) = delete;
    UserSettings& operator=(const UserSettings&) = delete;

    // The profile; the first access loads it. The same object for the rest of the run:
    // an import changes its contents, so subscriptions and references stay valid.
    static UserSettings& Instance();
    // The stored profile, or a new one when there is none. A stored profile that cannot
    // be read is kept aside by the store, reported in the log and in loadProblem(), and a
    // new one is used. Then syncs the devices: the haptics switch, the SoundFont list, and
    // the SoundFont for cat mode.
    static std::unique_ptr<UserSettings> Load();
    // Why the last load could not use the stored profile; empty when it could.
    static const std::string& loadProblem();

    // Writes the whole profile to the default store; false, with the reason logged, when
    // nothing was written. The first failure since the last good save is also told to the
    // player through the message dialog.
    bool Save();
    static std::string SaveFailedMessage();
    // Saves that failed since the process started: a headless run that could not keep its
    // result says so.
    static int FailedSaves();

    // Writing a different value first notifies with the new value (readers still see the
    // old one), then stores it.
    int Diamonds() const { return _diamonds; }
    void SetDiamonds(int value);
    int Stars() const { return _stars; }
    void SetStars(int value);
    // Writing a different value stores it, notifies, then switches the SoundFont.
    bool CatMode() const { return _catMode; }
    void SetCatMode(bool value);
    // SoundFont 1 for cat mode when one is installed, else 0; saves the choice either way.
    void SetCatSoundfont(bool value);
    // Marks the goal claimed and notifies; the caller saves.
    void ClaimGoal(GoalType type);

    // Writes the backup file (profile and local levels, sealed with the backup password)
    // into the data folder and returns its full path. Throws store::Error when it could
    // not be written; no partial file is left.
    static std::filesystem::path ExportAsFilePath();
    // Replaces the profile and the local levels with the backup's. Throws store::Error
    // when the file or an entry cannot be read, leaving both as they were. Nothing is
    // written to the default store until the next Save.
    static void ImportFromFilePath(const std::filesystem::path& path);
    // "ZorvaneBackup_MM_dd_yyyy_HH_mm_ss.txt" for a UTC time.
    static std::string BackupFileName(int64_t utcSeconds);

    // The devices the profile drives; headless ones until the app installs others.
    static void SetDevices(std::shared_ptr<ProfileDevices> devices);
    static ProfileDevices& Devices();
    // Forgets the loaded profile and the local levels (tests); the next access loads again.
    static void Reset();

    Event<int> onDiamondCountChange;
    Event<int> onStarCountChange;
    Event<GoalType> onGoalClaimChange;
    Event<bool> onCatModeChange;

  private:
    void SyncHaptics();
    void SyncSoundFont();
};

}  // namespace zv
