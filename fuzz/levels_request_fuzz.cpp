// Fuzzes what the level service reads from clients: publish and score bodies, and the
// song check behind a publish. An accepted body must be accepted again after a round trip
// through the record, or the service would store levels it later refuses.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/midi_check.h"
#include "server/requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zv::server;
    std::string body(reinterpret_cast<const char*>(data), size);
    RequestLimits limits;
    limits.maxMidiBytes = 64 * 1024;

    zv::LevelInfo level;
    if (ParsePublish(body, limits, level).empty()) {
        zv::LevelInfo again;
        if (!ParsePublish(zv::ToJson(level), limits, again).empty())
            std::abort();
    }
    zv::ScoreInfo score;
    if (ParseScore(body, score).empty()) {
        zv::ScoreInfo again;
        if (!ParseScore(zv::ToJson(score), again).empty())
            std::abort();
    }
    CheckStandardMidi({data, size});
    return 0;
}
