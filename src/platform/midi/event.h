// The timed events a song is made of, in the two shapes the game reads: the note event the
// player delivers (times already converted with the tempo map) and the file event behind it.
#pragma once
#include <cstdint>

namespace zv::midi {

// Command codes as they appear in `NoteEvent::Command` and `FileEvent::commandCode`.
enum : uint8_t {
    kNoteOff = 128,
    kNoteOn = 144,
    kKeyPressure = 160,
    kControlChange = 176,
    kProgramChange = 192,
    kChannelPressure = 208,
    kPitchBend = 224,
    kSysEx = 240,        // F0 message
    kSysExEscape = 247,  // F7 continuation or escaped bytes
    kMeta = 255,
};

// Meta event types.
enum : uint8_t {
    kMetaSequenceNumber = 0x00,
    kMetaText = 0x01,
    kMetaCopyright = 0x02,
    kMetaTrackName = 0x03,
    kMetaInstrument = 0x04,
    kMetaLyric = 0x05,
    kMetaMarker = 0x06,
    kMetaCuePoint = 0x07,
    kMetaChannelPrefix = 0x20,
    kMetaEndOfTrack = 0x2F,
    kMetaTempo = 0x51,
    kMetaSmpteOffset = 0x54,
    kMetaTimeSignature = 0x58,
    kMetaKeySignature = 0x59,
    kMetaSequencerSpecific = 0x7F,
};

// One event as the song player delivers it. For channel events `Value` is the note, program,
// controller number, pressure or 14-bit bend, and `Velocity` the velocity or controller value;
// for a set-tempo meta event `Value` is the microseconds per quarter note.
struct NoteEvent {
    int32_t Track = 0;
    int64_t Tick = 0;
    int32_t Index = -1;   // position in the song's full event list; -1 for events made by code
    float RealTime = 0;   // milliseconds from the song start
    uint8_t Command = 0;  // a command code above
    uint8_t Meta = 0;     // meta type when Command is kMeta
    int32_t Value = 0;
    int32_t Channel = 0;  // 0-15
    int32_t Velocity = 0;
    int64_t Duration = 0;  // note-on: milliseconds to its note-off, -1 when it has none
    int32_t Length = 0;    // note-on: ticks to its note-off
    int32_t Delay = 0;     // milliseconds before a note sent by code is sounded
};
// Kept by the million in a laid-out song (its playable and simplified notes).
static_assert(sizeof(NoteEvent) <= 56);

// The file's own event. Note-ons and note-offs are linked (`pair`); a note-on with velocity 0
// is stored as a note-off. Meta and sysex payloads live in Song::data. Both shapes are made on
// demand from the song's stored records (below).
struct FileEvent {
    int64_t absoluteTime = 0;  // ticks
    int32_t NoteLength = 0;    // note-on: ticks to the matching note-off
    int32_t pair = -1;         // index of the matching note-on / note-off, -1 when unmatched
    int32_t track = 0;
    int32_t value = 0;        // 14-bit bend, or microseconds per quarter for set-tempo
    uint32_t dataOffset = 0;  // meta / sysex payload in Song::data
    uint32_t dataSize = 0;
    uint8_t commandCode = 0;
    uint8_t channel = 0;     // 1-16 for channel events, 0 otherwise
    uint8_t noteNumber = 0;  // note, controller number or key of key pressure
    uint8_t velocity = 0;    // velocity, controller value or pressure
    uint8_t patch = 0;       // program change: the program; the game may overwrite it
    uint8_t metaType = 0;
};

// A file event whose program (`patch`) can be changed in the song it came from.
struct FileEventRef : FileEvent {
    FileEventRef(const FileEvent& f, uint8_t& p) : FileEvent(f), patch(p) {}
    uint8_t& patch;
};

// How a song keeps an event: 24 bytes, the note event and file event computed from it.
struct StoredEvent {
    int64_t tick = 0;
    float ms = 0;
    // Note-on and note-off: index of the matching event, -1 when unmatched. Meta and sysex:
    // the payload's offset in Song::data, its size stored in the four bytes before it. Pitch
    // bend: the 14-bit value.
    int32_t aux = -1;
    uint16_t track = 0;
    uint8_t command = 0;  // a command code above
    uint8_t channel = 0;  // 1-16 for channel events, 0 otherwise
    uint8_t a = 0;        // note, controller, key, program or meta type
    uint8_t b = 0;        // velocity, controller value or pressure
    uint8_t patch = 0;    // program change: the program the game plays, first as read
    uint8_t unused = 0;
};
static_assert(sizeof(StoredEvent) == 24);

}  // namespace zv::midi
