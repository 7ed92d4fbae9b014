/*
 * Steps an engine against a steady-clock deadline that is tested only between steps.
 */
#include "tests/support/real_time.h"

#include <chrono>

#include "platform/engine/engine.h"

namespace zv::testing {

bool RunUntilWithin(Engine& engine, const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        engine.Step();
    }
    // The last step may have met the condition just as time ran out.
    return done();
}

}  // namespace zv::testing
