// What the shell and the scenes it serves report to analytics. The services layer installs
// the funnel at start-up; until it does, events are dropped (a headless tool has none).
#pragma once
#include <string>

#include "core/level_info.h"

namespace zv {

class GameAnalytics {
  public:
    virtual ~GameAnalytics() = default;
    virtual void LevelStart(const LevelInfo& level) = 0;
    virtual void LevelEnd(const LevelInfo& level, double seconds, bool success) = 0;
    // The catalogue's song events: "song_play", "spend_diamonds", "watch_ad_success".
    virtual void SongEvent(const std::string& event, const std::string& title) = 0;
    virtual void CharacterEvent(const std::string& event, int index) = 0;
    // An event without fields ("use_mode_..." and the like).
    virtual void CustomEvent(const std::string& name) = 0;
    virtual void SetUserProperty(const std::string& key, const std::string& value) = 0;
    virtual void SetUserId(const std::string& id) = 0;

    static inline GameAnalytics* current = nullptr;
};

}  // namespace zv
