// Runs an engine on the wall clock until something has happened, bounded by real seconds: a
// count of frames is no bound on a real-time wait (a fast build runs far more frames a second).
#pragma once
#include <functional>

namespace zv {
class Engine;
}

namespace zv::testing {

// Steps `engine` until `done` holds or `seconds` of real time have passed; the last answer.
bool RunUntilWithin(Engine& engine, const std::function<bool()>& done, double seconds = 60);

}  // namespace zv::testing
