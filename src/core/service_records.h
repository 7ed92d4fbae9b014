// The records the level service and the game exchange: publish answers, level lists,
// score submissions and leaderboards. Shared by the game's client and the service.
#pragma once
#include <string>
#include <vector>

#include "core/level_info.h"

namespace zv {

// How the service's 403 message for a user name that is someone else's ends ("The name X"
// before it); the game asks its player for another name when it reads it.
inline constexpr const char* kNameTakenTail = " belongs to another player; send its userSecret.";

struct PublishResponse {
    std::string message;
    std::string verificationId;

    template <class V>
    void Fields(V& v) {
        v("message", message);
        v("verificationId", verificationId);
    }
};

struct UserLevelsResponse {
    std::vector<LevelInfo> levelInfos;

    template <class V>
    void Fields(V& v) {
        v("levelInfos", levelInfos);
    }
};

struct ScoreInfo {
    std::string levelId;
    std::string username;
    int score = 0;

    template <class V>
    void Fields(V& v) {
        v("levelId", levelId);
        v("username", username);
        v("score", score);
    }
};

struct LeaderboardEntry {
    std::string username;
    int score = 0;

    template <class V>
    void Fields(V& v) {
        v("username", username);
        v("score", score);
    }
};

// The best scores first. min and max are those of `leaderboard`, count its length;
// globalCount and globalMin cover every score of the level.
struct LeaderboardResponse {
    std::vector<LeaderboardEntry> leaderboard;
    int min = 0;
    int max = 0;
    int count = 0;
    int globalCount = 0;
    int globalMin = 0;

    template <class V>
    void Fields(V& v) {
        v("leaderboard", leaderboard);
        v("min", min);
        v("max", max);
        v("count", count);
        v("globalCount", globalCount);
        v("globalMin", globalMin);
    }
};

// JSON text in both directions; FromJson throws std::runtime_error naming the member
// at fault.
std::string ToJson(const PublishResponse& r);
std::string ToJson(const UserLevelsResponse& r);
std::string ToJson(const ScoreInfo& r);
std::string ToJson(const LeaderboardResponse& r);
void FromJson(const std::string& text, PublishResponse& r);
void FromJson(const std::string& text, UserLevelsResponse& r);
void FromJson(const std::string& text, ScoreInfo& r);
void FromJson(const std::string& text, LeaderboardResponse& r);

}  // namespace zv
