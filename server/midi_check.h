// A structural check of Standard MIDI File bytes: enough for the service to refuse songs
// the game could not open, without decoding their events.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "platform/midi/song.h"

namespace zv::server {

// Empty when `bytes` hold an MThd header of length 6 with format 0-2, at least one track,
// followed by exactly that many MTrk chunks within the bytes (other chunk types may sit
// between them); otherwise what is wrong.
std::string CheckStandardMidi(std::span<const uint8_t> bytes);

// The notes the game builds tiles from: note-ons with a velocity and a length.
int64_t PlayableNotes(const midi::Song& song);

}  // namespace zv::server
