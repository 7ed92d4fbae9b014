// The game's side of the level service and its storage bucket: publishing, reading a level
// by its code, play reports, the New, Trending and Picks lists, score submission and level
// audio. Every request goes through the platform HTTP client, so transfers never run on the
// main thread; the answers complete tasks on it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/level_info.h"
#include "core/service_records.h"
#include "platform/engine/task.h"
#include "platform/net/http.h"

namespace zv {

// What only the scenes above can do for the client; the shell fills it. Quiet by default,
// so headless commands and tests run the same code without a screen.
class OnlineShell {
  public:
    virtual ~OnlineShell() = default;
    virtual void ShowLoading() {}
    virtual void HideLoading() {}
    // Opens the play scene on `level` in Search mode.
    virtual void OpenLevel(const LevelInfo& /*level*/) {}
    // The interface sound of choosing a song.
    virtual void PlaySongSelect() {}
    // The title of a play mode's badge (the shared mode list); empty: no badge.
    virtual std::string ModeTitle(LevelMode /*mode*/) const { return {}; }
    // One analytics event with text fields.
    virtual void Report(const std::string& /*event*/,
                        const std::vector<std::pair<std::string, std::string>>& /*fields*/) {}
};

struct PublishResult {
    bool ok = false;
    LevelInfo level;      // as stored locally after a success; the record sent otherwise
    std::string message;  // the player's message when it failed, the service's when not
    std::string reason;   // why it failed, for the log and the command line
    // The service refused an id taken by someone else and the level went out again under
    // a new one.
    bool idRedrawn = false;
    // The level's creator name belongs to another player; nothing was stored.
    bool nameTaken = false;
};

struct ScoreResult {
    net::HttpResult outcome = net::HttpResult::ConnectionError;
    std::optional<LeaderboardResponse> board;  // on success with a readable answer
    // The user name belongs to another player: the player is to choose another.
    bool nameTaken = false;
};

class LevelService {
  public:
    static constexpr const char* kPublishFailed =
        "Unable to publish level. Please check your connection and try again.";
    // {0}: the outcome's name.
    static constexpr const char* kPublishFailedWith =
        "Unable to publish level ({0}). Please check your connection and try again.";
    // {0}: the level's creator name.
    static constexpr const char* kPublishNameTaken =
        "Unable to publish level: the name {0} belongs to another player. Please choose "
        "another user name.";
    static constexpr const char* kEnterLevelId = "Please enter level ID.";
    static constexpr const char* kLoadFailed =
        "Unable to load level. Please check level id and try again.";
    static constexpr size_t kMaxLevelId = 16;  // what the service accepts
    static constexpr size_t kIdSuffix = 4;     // random base-36 digits of a redrawn id

    // The process-wide client.
    static LevelService& Instance();

    OnlineShell* shell = nullptr;     // null: the quiet one
    net::HttpClient* http = nullptr;  // null: net::HttpClient::Current()
    // The caches, one level array per list and one clip per audio file name; the shell
    // points them at its shared references. They live as long as the process.
    std::map<UserListType, std::vector<LevelInfo>>* userListCache = &ownLists_;
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>>* cachedAudioClips =
        &ownAudio_;

    // Publishes `level` (as the play scene or the editor holds it). On success the record is
    // marked published with the answer's verificationId and replaces the local level with
    // the same id, and the New list is dropped. When the service says a never-published
    // level's id belongs to another player, a new id is drawn and the level sent once more.
    // Failures show the player's message and leave the local level as it was.
    Task<PublishResult> Publish(LevelInfo level);

    // The code as the service knows it: trimmed and upper-cased.
    static std::string NormaliseId(const std::string& text);
    // Reads one level by code; nullopt after showing why not.
    Task<std::optional<LevelInfo>> Read(std::string idText);
    // Reads the level and opens it in Search mode, remembering it as opened.
    Task<bool> SearchLevelId(std::string idText);

    // One play report of a level opened by code; the answer is not read.
    void SendPlayRequest(const LevelInfo& level);

    // The list from the cache, or fetched and cached; empty (and uncached) after an error.
    Task<std::vector<LevelInfo>> RequestUserLevels(UserListType type);
    void ClearUserLevels(UserListType type) { userListCache->erase(type); }

    // The bytes of a bucket audio file, fetched once and then served from memory; null
    // after an error.
    Task<std::shared_ptr<const std::vector<uint8_t>>> GetAudioClip(std::string file);

    // The bucket address of an audio file (its name escaped as one part of the address).
    static std::string AudioUrl(const std::string& file);

    // Back to the client's own caches (when the shared references that held them go).
    void UseOwnCaches() {
        userListCache = &ownLists_;
        cachedAudioClips = &ownAudio_;
    }

    // Posts a score and reads the board of the level. A score, like a publish, carries the
    // secret the profile keeps for its user name, and a secret answered for a name's first
    // use is kept there.
    Task<ScoreResult> SubmitScore(ScoreInfo score);

    // A fresh code for a level whose id was taken: its time code with a random suffix.
    static std::string RedrawId(int64_t unixSeconds);

    // The game around the client (a quiet one when none is installed).
    OnlineShell& Shell() const;

  private:
    net::HttpClient& Http() const;
    // Through the client; a connection error when there is none.
    Task<net::HttpResponse> Get(const std::string& url);
    Task<net::HttpResponse> Post(const std::string& url, std::string body);
    std::map<UserListType, std::vector<LevelInfo>> ownLists_;
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> ownAudio_;
};

// The play scene's play reports and its preview's publishing through the client.
void InstallPlaySceneHooks();
void RemovePlaySceneHooks();

// "{0}" of `pattern` replaced by `value`.
std::string FormatMessage(const std::string& pattern, const std::string& value);

}  // namespace zv
