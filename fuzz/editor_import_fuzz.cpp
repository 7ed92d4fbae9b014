// Fuzz target for the editor's import: any bytes are refused with the reader's reason or
// become an editable song, optionally cut at the long-song limit, whose written file reads
// back with the same notes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "editor/editor_song.h"
#include "platform/midi/reader.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

size_t NoteOns(const zv::editor::EditorSong& s) {
    size_t n = 0;
    for (const auto& e : s.events)
        n += e.IsNoteOn();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    for (bool cut : {false, true}) {
        auto song = zv::editor::EditorSong::Read(
            std::span(data, size), &error, cut ? std::optional<double>(100000) : std::nullopt);
        if (!song) {
            Check(!error.empty());
            return 0;
        }
        const std::vector<uint8_t> bytes = song->Bytes();
        auto again = zv::editor::EditorSong::Read(bytes, &error);
        Check(again.has_value());
        Check(NoteOns(*again) == NoteOns(*song));
    }
    return 0;
}
