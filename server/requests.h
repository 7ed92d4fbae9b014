// Reading and checking what clients send: level records to publish, scores, ids and user
// names. Independent of HTTP, so the fuzzer drives exactly what the handlers run.
#pragma once
#include <cstddef>
#include <string>

#include "core/level_info.h"
#include "core/service_records.h"

namespace zv::server {

struct RequestLimits {
    size_t maxMidiBytes = 1u << 20;
};

// Each returns an empty string when the input is acceptable, else the message for the client.
std::string CheckLevelId(const std::string& id);       // a published level's code
std::string CheckBoardId(const std::string& levelId);  // a code or a built-in level's key
std::string CheckUserName(const std::string& name);

// Parses and checks a publish body into `out`: JSON, id, enumerations, text sizes and a
// song that is Base64 of a Standard MIDI File within the limit.
std::string ParsePublish(const std::string& body, const RequestLimits& limits, LevelInfo& out);
std::string ParseScore(const std::string& body, ScoreInfo& out);

}  // namespace zv::server
