/*
 * Talks to the level service over HTTP: it publishes levels, reads one by code, fetches lists and
 * audio, and posts scores and play reports. Requests pass through Get or Post, which answer with a
 * ready-made connection error when there is no client, so the coroutines have one failure path.
 * After the await they check the status, read the body, and only then update shared state: the
 * local level group, the user settings or the two caches. Publishing and scoring also attach the
 * secret stored for the user name and keep one that the answer brings. The play scene reaches this
 * code through hooks that have to be installed first.
 */
#include "online/level_service.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "core/calendar.h"
#include "core/local_level_group.h"
#include "core/messages.h"
#include "core/remote_config.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/net/json_record.h"
#include "platform/os/settings.h"
#include "play/level_controller.h"
#include "play/play_scene.h"

namespace zv {
namespace {

OnlineShell& QuietShell() {
    static OnlineShell quiet;
    return quiet;
}

// Only the first occurrence of the token is replaced, and a text without it comes back unchanged.
// For example "a/{id}/b" with the value "X1" gives "a/X1/b".
std::string Replace(std::string text, const std::string& token, const std::string& value) {
    if (size_t at = text.find(token); at != std::string::npos)
        text.replace(at, token.size(), value);
    return text;
}

// Without a client every request fails as a connection would.
Task<net::HttpResponse> NoClient() {
    net::HttpResponse r;
    r.result = net::HttpResult::ConnectionError;
    r.error = "no HTTP client";
    return Completed(std::move(r));
}

// Joins the result's name, the HTTP status and the error text for the log. A zero status or an
// empty error is left out, so a 403 without error text reads as the name followed by " 403".
std::string Outcome(const net::HttpResponse& r) {
    std::string text = net::HttpResultName(r.result);
    if (r.status)
        text += " " + std::to_string(r.status);
    return r.error.empty() ? text : text + ": " + r.error;
}

int64_t NowUtc() {
    return calendar::Now().utcSeconds;
}

// The request body with the profile's secret for `name` beside the record's members.
std::string WithUserSecret(std::string body, const std::string& name) {
    const auto& secrets = UserSettings::Instance().userSecrets;
    const auto it = name.empty() ? secrets.end() : secrets.find(name);
    // With no name, no stored secret or a body that does not end in a brace, the body goes out as
    // it is. Otherwise the member is spliced in before the closing brace: {"id":"A"} becomes
    // {"id":"A","userSecret":"s"}.
    if (it == secrets.end() || it->second.empty() || body.size() < 2 || body.back() != '}')
        return body;
    body.pop_back();
    // dump() quotes and escapes the secret, so a quote mark inside it cannot end the JSON string
    // early.
    return body + ",\"userSecret\":" + json::Json(it->second).dump() + "}";
}

struct SecretAnswer {
    std::string userSecret;
    template <class V>
    void Fields(V& v) {
        v("userSecret", userSecret);
    }
};

// A name's first use answers its secret: the profile keeps it for every later request.
void KeepUserSecret(const std::string& name, const std::string& body) {
    SecretAnswer a;
    try {
        json::ReadInto(body, a);
    } catch (const std::exception&) {
        return;  // the record's own reader says what is wrong
    }
    // An answer without a secret leaves the stored one alone, so an ordinary reply does not wipe
    // it. One longer than 128 bytes is ignored in the same way.
    if (name.empty() || a.userSecret.empty() || a.userSecret.size() > 128)
        return;
    UserSettings& profile = UserSettings::Instance();
    profile.userSecrets[name] = a.userSecret;
    if (!profile.Save())
        log::Warning("the secret of the user name " + name + " could not be kept");
}

// A 403 can mean a taken level id or a taken user name, and only the text of the error body tells
// them apart. Publish relies on this: an id can be redrawn, a name has to be changed by the
// player.
bool NameTaken(const net::HttpResponse& r) {
    return r.status == 403 && r.errorBody.find(kNameTakenTail) != std::string::npos;
}

// Takes the level and the callback by value because the coroutine goes on after the hook that
// started it has returned; references to the caller's objects could be dead by then.
Task<void> PublishThen(LevelInfo level, PlayScene::Published done) {
    Task<PublishResult> publish = LevelService::Instance().Publish(std::move(level));
    PublishResult r = co_await publish;
    done(r.ok ? std::optional<LevelInfo>(r.level) : std::nullopt);
}

}  // namespace

void InstallPlaySceneHooks() {
    PlayScene::sendPlayReport = [](const LevelInfo& level) {
        LevelService::Instance().SendPlayRequest(level);
    };
    PlayScene::publishLevel = [](const LevelInfo& level, PlayScene::Published done) {
        (void)PublishThen(level, std::move(done));
    };
}

void RemovePlaySceneHooks() {
    PlayScene::sendPlayReport = nullptr;
    PlayScene::publishLevel = nullptr;
}

std::string FormatMessage(const std::string& pattern, const std::string& value) {
    return Replace(pattern, "{0}", value);
}

LevelService& LevelService::Instance() {
    static LevelService service;
    return service;
}

// Dereferences whichever client is found, so one must exist. Get and Post test for that before
// they call it.
net::HttpClient& LevelService::Http() const {
    return *(http ? http : net::HttpClient::Current());
}

OnlineShell& LevelService::Shell() const {
    return shell ? *shell : QuietShell();
}

Task<net::HttpResponse> LevelService::Get(const std::string& url) {
    return http || net::HttpClient::Current() ? Http().Get(url) : NoClient();
}

Task<net::HttpResponse> LevelService::Post(const std::string& url, std::string body) {
    return http || net::HttpClient::Current() ? Http().PostJson(url, std::move(body)) : NoClient();
}

std::string LevelService::NormaliseId(const std::string& text) {
    size_t a = 0, b = text.size();
    // The casts to unsigned char matter because isspace and toupper are undefined for negative
    // char values. "  ab1 " ends with a = 2 and b = 5 and becomes "AB1"; a text of blanks alone
    // becomes empty, which Read tests for.
    while (a < b && std::isspace(static_cast<unsigned char>(text[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1])))
        --b;
    std::string id = text.substr(a, b - a);
    for (char& c : id)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

std::string LevelService::RedrawId(int64_t unixSeconds) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string id = LevelCode(unixSeconds);
    Engine* engine = Engine::Current();
    // Adds up to kIdSuffix digits but stops at kMaxLevelId characters: a time code of 14 would get
    // two digits, not four. The time code itself is not cut.
    for (size_t i = 0; i < kIdSuffix && id.size() < kMaxLevelId; ++i) {
        // Without a running engine the digit comes from a new GUID, reduced modulo 36 to stay
        // inside kDigits.
        const int d = engine ? engine->random().Range(0, 36) : int(NewGuid()[0] % 36);
        id += kDigits[d];
    }
    return id;
}

Task<PublishResult> LevelService::Publish(LevelInfo level) {
    PublishResult result;
    // Kept because level.id may be overwritten below while the local copy is still filed under the
    // old id.
    const std::string originalId = level.id;
    Shell().ShowLoading();
    Task<net::HttpResponse> sent =
        Post(RemoteConfig::PUBLISH_URL(), WithUserSecret(ToJson(level), level.creator));
    net::HttpResponse answer = co_await sent;
    // 403 for the id: it is someone else's. A level we never published cannot own it, so it
    // takes a new id once; a published one keeps its id and the refusal stands.
    if (answer.status == 403 && !NameTaken(answer) && level.verificationId.empty() &&
        !level.published) {
        level.id = RedrawId(NowUtc());
        result.idRedrawn = true;
        log::Info("publish: level id " + originalId + " is taken; trying " + level.id);
        LocalLevelGroup& group = LocalLevelGroup::Instance();
        for (LevelInfo& local : group.levelInfos)
            if (local.id == originalId) {
                // The local copy is renamed before the second request, because the success path
                // looks the level up by its new id and would otherwise not find it.
                local.id = level.id;
                group.Save();
                break;
            }
        Task<net::HttpResponse> again =
            Post(RemoteConfig::PUBLISH_URL(), WithUserSecret(ToJson(level), level.creator));
        answer = co_await again;
    }
    // Hidden only after the possible second request and before the first co_return, so one
    // indicator covers both attempts and no exit leaves it showing.
    Shell().HideLoading();
    result.level = level;
    // Tested before the general failure, since a taken name is a 403 as well and would otherwise
    // be reported as a taken level id.
    if (NameTaken(answer)) {
        result.nameTaken = true;
        result.reason = "the name " + level.creator + " belongs to another player (HTTP 403)";
        log::Warning("publish " + level.id + ": " + result.reason);
        result.message = FormatMessage(kPublishNameTaken, level.creator);
        ShowMessage(result.message);
        co_return result;
    }
    if (!answer.ok()) {
        result.reason = answer.status == 403
                            ? "level " + level.id + " is published by another player (HTTP 403)"
                            : Outcome(answer);
        log::Warning("publish " + level.id + ": " + result.reason);
        result.message = FormatMessage(kPublishFailedWith, net::HttpResultName(answer.result));
        ShowMessage(result.message);
        co_return result;
    }
    PublishResponse reply;
    try {
        FromJson(answer.body, reply);
    } catch (const std::exception& e) {
        // A success status with a body that cannot be read still counts as a failure: the level is
        // not marked published and no secret is kept.
        result.reason = std::string("unreadable answer: ") + e.what();
        log::Warning("publish " + level.id + ": " + result.reason);
        result.message = kPublishFailed;
        ShowMessage(result.message);
        co_return result;
    }
    KeepUserSecret(level.creator, answer.body);
    // These marks also steer later calls: a level that is published or has a verificationId is not
    // given a new id when the service refuses it.
    level.published = true;
    level.publishedAt = SortableUtc(NowUtc());
    level.verificationId = reply.verificationId;
    LocalLevelGroup& group = LocalLevelGroup::Instance();
    for (LevelInfo& local : group.levelInfos)
        if (local.id == level.id) {
            // Overwrites the whole local record with the one just published. When no local level
            // has this id nothing is added, and the publish still succeeds.
            local = level;
            group.Save();
            break;
        }
    Shell().Report("level_publish", {{"levelId", level.id}});
    ClearUserLevels(UserListType::New);
    result.ok = true;
    result.level = level;
    result.message = reply.message;
    co_return result;
}

Task<std::optional<LevelInfo>> LevelService::Read(std::string idText) {
    const std::string id = NormaliseId(idText);
    // Checked before ShowLoading, so an empty code costs neither a request nor a loading
    // indicator.
    if (id.empty()) {
        ShowMessage(kEnterLevelId);
        co_return std::nullopt;
    }
    Shell().ShowLoading();
    // The code is typed by the player, so it is escaped to keep a character such as a slash inside
    // its one part of the address.
    const std::string url = Replace(RemoteConfig::READ_URL(), "{id}", net::EscapeUrlPart(id));
    Task<net::HttpResponse> sent = Get(url);
    net::HttpResponse answer = co_await sent;
    Shell().HideLoading();
    if (!answer.ok()) {
        log::Warning("read " + id + ": " + Outcome(answer));
        ShowMessage(kLoadFailed);
        Shell().Report("level_search_fail", {{"levelId", id}, {"message", Outcome(answer)}});
        co_return std::nullopt;
    }
    LevelInfo level;
    try {
        FromJson(answer.body, level);
    } catch (const std::exception& e) {
        // Said as a failed read is: the player is told, not left waiting.
        log::Warning("read " + id + ": " + e.what());
        ShowMessage(kLoadFailed);
        co_return std::nullopt;
    }
    co_return level;
}

Task<bool> LevelService::SearchLevelId(std::string idText) {
    Task<std::optional<LevelInfo>> read = Read(idText);
    std::optional<LevelInfo> level = co_await read;
    // Read has already shown the player a message, so nothing more is said here.
    if (!level)
        co_return false;
    Shell().Report("level_search", {{"levelId", level->id}});
    Shell().OpenLevel(*level);
    UserSettings& profile = UserSettings::Instance();
    // The rows of the online lists look their level id up in this collection to dim levels that
    // were opened. Storing the normalised code makes "ab1 " and "AB1" one entry.
    profile.lastPlayedUserSongIds.insert(NormaliseId(idText));
    profile.Save();
    co_return true;
}

void LevelService::SendPlayRequest(const LevelInfo& level) {
    if (level.id.empty())
        return;  // not a level of the service
    // Checked here because the answer is dropped: the connection error that Post makes up without
    // a client would go unnoticed.
    if (!http && !net::HttpClient::Current()) {
        log::Warning("play report: no HTTP client");
        return;
    }
    const std::string url = Replace(RemoteConfig::PLAY_URL(), "{id}", net::EscapeUrlPart(level.id));
    // Nobody reads the answer; the task is dropped.
    (void)Post(url, ToJson(level));
}

Task<std::vector<LevelInfo>> LevelService::RequestUserLevels(UserListType type) {
    // The test is for an entry, not for levels, so a fetched list that was empty is served from
    // the cache too.
    if (auto it = userListCache->find(type); it != userListCache->end())
        co_return it->second;
    std::string url = type == UserListType::OurPicks   ? RemoteConfig::PICKS_URL()
                      : type == UserListType::Trending ? RemoteConfig::TRENDING_URL()
                                                       : RemoteConfig::NEW_URL();
    Task<net::HttpResponse> sent = Get(url);
    net::HttpResponse answer = co_await sent;
    if (!answer.ok()) {
        log::Warning("list " + std::to_string(int(type)) + ": " + Outcome(answer));
        // Returned without a cache entry. UserLevelsListAdapter reads that absence as a failure,
        // which an empty vector alone could not tell it.
        co_return std::vector<LevelInfo>{};
    }
    UserLevelsResponse list;
    try {
        FromJson(answer.body, list);
    } catch (const std::exception& e) {
        // Shown empty rather than loading for ever; nothing cached, so asked again next time.
        log::Warning("list " + std::to_string(int(type)) + ": " + e.what());
        co_return std::vector<LevelInfo>{};
    }
    (*userListCache)[type] = list.levelInfos;
    co_return list.levelInfos;
}

std::string LevelService::AudioUrl(const std::string& file) {
    std::string base = Settings::Instance().Text("storage.objectUrl");
    if (base.empty() || base.back() != '/')
        base += '/';
    // "%2F" is an escaped slash, so folder and file name form a single part of the address. With
    // the base "b" and the file "x.ogg" the result is "b/audio%2Fx.ogg?alt=media".
    return base + "audio%2F" + net::EscapeUrlPart(file) + "?alt=media";
}

Task<std::shared_ptr<const std::vector<uint8_t>>> LevelService::GetAudioClip(std::string file) {
    if (auto it = cachedAudioClips->find(file); it != cachedAudioClips->end())
        co_return it->second;
    Task<net::HttpResponse> sent = Get(AudioUrl(file));
    net::HttpResponse answer = co_await sent;
    // An empty body counts as a failure even with a success status, so no empty clip enters the
    // cache.
    if (!answer.ok() || answer.body.empty()) {
        log::Warning("audio " + file + ": " + Outcome(answer));
        co_return nullptr;
    }
    auto clip =
        std::make_shared<const std::vector<uint8_t>>(answer.body.begin(), answer.body.end());
    (*cachedAudioClips)[file] = clip;
    co_return clip;
}

Task<ScoreResult> LevelService::SubmitScore(ScoreInfo score) {
    ScoreResult result;
    Task<net::HttpResponse> sent =
        Post(RemoteConfig::SUBMIT_SCORE_URL(), WithUserSecret(ToJson(score), score.username));
    net::HttpResponse answer = co_await sent;
    // Filled in before any return, so the caller can tell a lost connection from a refused name
    // even when there is no board.
    result.outcome = answer.result;
    result.nameTaken = NameTaken(answer);
    log::Info(std::string("score ") + score.levelId + ": " + Outcome(answer) +
              (result.nameTaken ? " (the name " + score.username + " is another player's)" : ""));
    if (!answer.ok())
        co_return result;
    // Done before the board is read, so a board that cannot be read does not lose the secret for
    // this name.
    KeepUserSecret(score.username, answer.body);
    LeaderboardResponse board;
    try {
        FromJson(answer.body, board);
    } catch (const std::exception& e) {
        log::Warning(std::string("score answer: ") + e.what());
        co_return result;
    }
    // Only logged: the empty board is still handed back, whereas an unreadable answer leaves
    // result.board without a value.
    if (board.leaderboard.empty())
        log::Error("Empty response");
    result.board = std::move(board);
    co_return result;
}

}  // namespace zv
