// The platform services start-up: one task, started by the first caller and shared by
// every later one. It fails (the task holds the error) when the environment name is unusable.
#pragma once
#include <string>
#include <vector>

#include "platform/engine/task.h"

namespace zv::services {

class PlatformServices {
  public:
    // The shared start-up; `environment` counts only for the first call.
    static Task<void> Initialize(const std::string& environment);
    static bool initialized();
    static const std::string& environment();
    // Consent identifiers the custom-event service needs asked; none on the desktop.
    static std::vector<std::string> RequiredConsents();
    // Forgets the start-up (tests).
    static void Reset();
};

}  // namespace zv::services
