/*
 * Checks the chunk layout of MIDI bytes by walking from header to end, and counts the playable
 * notes of a song that has already been parsed; the two functions share only the namespace.
 */
#include "server/midi_check.h"

namespace zv::server {
namespace {

// Each byte is widened before the shift, because a plain uint8_t becomes a signed int and 0x80 or
// more shifted by 24 would not fit.
uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

}  // namespace

std::string CheckStandardMidi(std::span<const uint8_t> bytes) {
    if (bytes.size() < 14 || Be32(bytes.data()) != 0x4D546864)  // "MThd"
        return "no MThd header";
    if (Be32(bytes.data() + 4) != 6)
        return "MThd length is not 6";
    uint16_t format = Be16(bytes.data() + 8);
    uint16_t tracks = Be16(bytes.data() + 10);
    if (format > 2)
        return "format " + std::to_string(format) + " is not 0, 1 or 2";
    if (tracks == 0)
        return "no tracks";
    if (format == 0 && tracks != 1)
        return "format 0 with " + std::to_string(tracks) + " tracks";
    if (Be16(bytes.data() + 12) == 0)
        return "division is 0";
    size_t at = 14;
    unsigned found = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8)
            return "truncated chunk header at byte " + std::to_string(at);
        uint32_t type = Be32(bytes.data() + at);
        uint64_t length = Be32(bytes.data() + at + 4);
        // The check above guarantees 8 bytes left, so the subtraction cannot wrap. In a 26-byte
        // file the chunk at 14 may have length 4, moving to 26; length 5 is refused.
        if (length > bytes.size() - at - 8)
            return "chunk at byte " + std::to_string(at) + " runs past the end";
        if (type == 0x4D54726B)
            ++found;  // "MTrk"
        at += 8 + length;
    }
    if (found != tracks)
        return "header names " + std::to_string(tracks) + " tracks but " + std::to_string(found) +
               " MTrk chunks follow";
    return "";
}

int64_t PlayableNotes(const midi::Song& song) {
    int64_t n = 0;
    // The condition adds 1 or 0. A note-on with velocity 0 is MIDI's other form of note-off, so it
    // does not count.
    for (const midi::NoteEvent& e : song.events)
        n += e.Command == midi::kNoteOn && e.Velocity > 0 && e.Length > 0;
    return n;
}

}  // namespace zv::server
