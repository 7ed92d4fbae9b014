// Hand-made Standard MIDI File bytes for the reader tests: every byte of a track is written
// out, so running status and odd encodings can be tested exactly.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zv::midi::testing {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

// A chunk of type `id` holding `body` (`lengthFix` is added to the stated length).
inline Bytes Chunk(const char* id, const Bytes& body, int lengthFix = 0) {
    Bytes b(id, id + 4);
    Put32(b, uint32_t(int64_t(body.size()) + lengthFix));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes Header(int format, int tracks, uint16_t division) {
    return Chunk("MThd", {0, uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks),
                          uint8_t(division >> 8), uint8_t(division)});
}

// A file of the given track bodies (each an MTrk body, end-of-track included by the caller).
inline Bytes File(int format, uint16_t division, std::initializer_list<Bytes> tracks) {
    Bytes b = Header(format, int(tracks.size()), division);
    for (const Bytes& t : tracks) {
        Bytes c = Chunk("MTrk", t);
        b.insert(b.end(), c.begin(), c.end());
    }
    return b;
}

inline const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Set-tempo meta event after `delta`.
inline Bytes TempoEvent(uint8_t delta, uint32_t us) {
    return {delta, 0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)};
}

}  // namespace zv::midi::testing
