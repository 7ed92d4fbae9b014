// What the shell and the scenes it serves report to analytics. The services layer installs
// the funnel at start-up; until it does, events are dropped (a headless tool has none).
#pragma once
#include <string>

#include "core/level_info.h"
#include "platform/services/analytics.h"

namespace zv {

class GameAnalytics {
  public:
    virtual ~GameAnalytics() = default;
    virtual void LevelStart(const LevelInfo& level) = 0;
    virtual void LevelEnd(const LevelInfo& level, double seconds, bool success) = 0;
    // Any other event by its analytics name ("song_play", "use_mode_DEFAULT", "level_search"...)
    // with its fields; the funnel gives each its own shape.
    virtual void Report(const std::string& name, const services::Properties& fields) = 0;
    virtual void SetUserProperty(const std::string& key, const std::string& value) = 0;
    virtual void SetUserId(const std::string& id) = 0;

    static inline GameAnalytics* current = nullptr;
};

}  // namespace zv
