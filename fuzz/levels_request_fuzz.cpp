// Fuzzes what the level service reads from clients: publish and score bodies, and the
// song check behind a publish. An accepted body must be accepted again after a round trip
// through the record, or the service would store levels it later refuses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

#ifndef ZV_LIBFUZZER
// Without libFuzzer: replays every file of the folders or files given, as a test does.
int main(int argc, char** argv) {
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg = argv[i];
        std::vector<std::filesystem::path> inputs;
        if (std::filesystem::is_directory(arg)) {
            for (const auto& e : std::filesystem::directory_iterator(arg))
                if (e.is_regular_file())
                    inputs.push_back(e.path());
        } else {
            inputs.push_back(arg);
        }
        for (const auto& p : inputs) {
            std::ifstream in(p, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            std::string bytes = s.str();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++files;
        }
    }
    std::printf("replayed %d inputs\n", files);
    return files > 0 ? 0 : 1;
}
#endif
