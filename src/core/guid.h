// Fresh GUID texts for record keys such as LevelInfo::localId. Core reads no entropy
// itself: the app seeds the sequence from the engine's random source at start-up; until
// then the ids are still unique within the run. Safe to call from any thread.
#pragma once
#include <cstdint>
#include <string>

namespace zv {

// 36 characters, lower-case hex in the 8-4-4-4-12 layout of a version-4 GUID.
std::string NewGuid();

// Restarts the sequence from `seed`; the same seed gives the same ids.
void SeedGuids(uint64_t seed);

// The text of the GUID whose 128 bits are hi:lo, with the version and variant bits set.
std::string FormatGuid(uint64_t hi, uint64_t lo);

}  // namespace zv
