/*
 * Keeps one start-up result for the whole process: the first Initialize checks the name and stores
 * an already finished task, and later calls get that task whatever name they pass, until Reset.
 */
#include "platform/services/services.h"

#include <optional>
#include <stdexcept>

#include "platform/engine/log.h"

namespace zv::services {
namespace {

struct State {
    std::optional<Task<void>> task;
    std::string environment;
    bool ok = false;
};
State& state() {
    static State s;
    return s;
}

// Accepts 1 to 64 characters of lowercase ASCII, digits, '-' and '_': "test-2" passes, "Test" does
// not.
bool ValidName(const std::string& s) {
    if (s.empty() || s.size() > 64)
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

}  // namespace

Task<void> PlatformServices::Initialize(const std::string& environment) {
    State& s = state();
    // A failure is kept too, so a valid name after a bad one still gets the first error.
    if (s.task)
        return *s.task;
    if (!ValidName(environment)) {
        s.task = Task<void>::FromException(std::make_exception_ptr(
            std::invalid_argument("invalid environment name \"" + environment + "\"")));
    } else {
        s.environment = environment;
        s.ok = true;
        log::Info("services: started in environment " + environment);
        s.task = Completed();
    }
    return *s.task;
}

bool PlatformServices::initialized() {
    return state().ok;
}
const std::string& PlatformServices::environment() {
    return state().environment;
}
std::vector<std::string> PlatformServices::RequiredConsents() {
    return {};
}
void PlatformServices::Reset() {
    // The State object itself stays, so a reference from environment() remains valid but now reads
    // empty.
    state() = State{};
}

}  // namespace zv::services
