// Reading and checking what clients send: level records to publish, scores, ids and user
// names. Independent of HTTP, so the fuzzer drives exactly what the handlers run.
#pragma once
#include <cstddef>
#include <cstdint>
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

// Parses and checks a publish body into `out` as the game would load it: JSON, id,
// enumerations, speeds, text sizes and a song within the limit that the game's MIDI reader
// loads with notes to play. `notes`, when given, receives the song's note count.
std::string ParsePublish(const std::string& body, const RequestLimits& limits, LevelInfo& out,
                         int64_t* notes = nullptr);
// `secret`, when given, receives the body's "userSecret".
std::string ParseScore(const std::string& body, ScoreInfo& out, std::string* secret = nullptr);
// The "userSecret" member of a score or publish body, empty when absent; an error message
// when it is not a short text.
std::string ReadUserSecret(const std::string& body, std::string& secret);

// `text` safe for a log line or a terminal: control characters, backslashes and bytes that
// are not UTF-8 become escapes.
std::string Printable(const std::string& text);

}  // namespace zv::server
