// The level record: one per playable song, built in or made in the editor, with its
// song data, texts, price, mode and tuning values. Also the level code made from a
// creation time and the record's JSON text form.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/guid.h"

namespace zv {

// A packaged song of a built-in level. The bytes are loaded by the catalogue; only the
// path travels in JSON, and player levels carry an empty reference.
struct MidiAsset {
    std::string path;
    std::shared_ptr<const std::vector<uint8_t>> bytes;

    bool empty() const { return !bytes || bytes->empty(); }
};

// JSON form of the reference: {"path": ...} or {} when there is none. Anything else met
// when reading is ignored, as the wire allows.
template <class J>
void to_json(J& j, const MidiAsset& a) {
    j = J::object();
    if (!a.path.empty())
        j["path"] = a.path;
}
template <class J>
void from_json(const J& j, MidiAsset& a) {
    if (!j.is_object())
        return;
    auto it = j.find("path");
    if (it != j.end() && it->is_string())
        a.path = it->template get<std::string>();
}

// The ranges a level's speeds must lie in for the game to play it.
inline constexpr float kMinLevelSpeed = 0.25f, kMaxLevelSpeed = 4.f;
inline constexpr float kMinHorizontalSpeed = 0.5f, kMaxHorizontalSpeed = 20.f;

struct LevelInfo {
    std::string name;
    std::string artist;
    MidiAsset file;
    std::vector<int> activeTracks{0};
    std::vector<int> interactiveChannels{0};
    std::string id;
    std::string verificationId;
    std::string creator;
    std::string filename;
    bool published = false;
    std::string createdAt;
    std::string publishedAt;
    LevelInfoType levelInfoType = LevelInfoType::Remote;
    std::string dataString;
    std::string localId = NewGuid();
    bool rewarded = true;
    LevelDifficulty hardness = LevelDifficulty::Medium;
    int diamondsToUnlock = 100;
    float duration = 1;
    int scaledDiamondsToUnlock = 100;
    MusicSection genres = MusicSection::None;
    bool isNew = true;
    int playCount = 0;
    bool discordUnlock = false;
    LevelMode mode = LevelMode::Default;
    std::vector<LevelExtra> extras;
    std::string creatorId;
    float speed = 1;
    std::string previewUrl;
    std::string url;
    std::string localPath;
    float maxHorizontalSpeed = 5;

    // What identifies the level towards the leaderboards: the code of an editor level
    // (even when still empty), the local key of any other.
    const std::string& UniqueId() const {
        return levelInfoType == LevelInfoType::UserDefined ? id : localId;
    }

    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("artist", artist);
        v("file", file);
        v("activeTracks", activeTracks);
        v("interactiveChannels", interactiveChannels);
        v("id", id);
        v("verificationId", verificationId);
        v("creator", creator);
        v("filename", filename);
        v("published", published);
        v("createdAt", createdAt);
        v("publishedAt", publishedAt);
        v("levelInfoType", levelInfoType);
        v("dataString", dataString);
        v("localId", localId);
        v("rewarded", rewarded);
        v("hardness", hardness);
        v("diamondsToUnlock", diamondsToUnlock);
        v("duration", duration);
        v("scaledDiamondsToUnlock", scaledDiamondsToUnlock);
        v("genres", genres);
        v("isNew", isNew);
        v("playCount", playCount);
        v("discordUnlock", discordUnlock);
        v("mode", mode);
        v("extras", extras);
        v("creatorId", creatorId);
        v("speed", speed);
        v("previewUrl", previewUrl);
        v("url", url);
        v("localPath", localPath);
        v("maxHorizontalSpeed", maxHorizontalSpeed);
    }
};

// One play mode as the mode lists show it; the badge is a sprite name of the UI layer.
struct LevelModeData {
    std::string title;
    std::string onSprite;
    LevelMode levelMode = LevelMode::Default;
};

// 2022-01-01 00:00:00 UTC in seconds since the Unix epoch: level codes count from here.
inline constexpr int64_t kLevelCodeEpoch = 1640995200;

// The code of a level created at `unixSeconds`: the seconds since kLevelCodeEpoch in
// base 36 (0-9, A-Z). A clock set before 2022 gives "0" rather than a negative code.
std::string LevelCode(int64_t unixSeconds);

// "yyyy-MM-ddTHH:mm:ss" in UTC, the sortable form of createdAt and publishedAt.
std::string SortableUtc(int64_t unixSeconds);

// The record as the game's JSON text, and back. FromJson throws std::runtime_error
// naming the member at fault; members it does not know are ignored.
std::string ToJson(const LevelInfo& level);
void FromJson(const std::string& text, LevelInfo& level);

}  // namespace zv
