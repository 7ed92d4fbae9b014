// The starting song of a new level is kept as a source and compiled; the shipped file must
// be what its source compiles to, and a level made from it opens with notes on two tracks.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "compile.h"
#include "platform/midi/reader.h"
#include "song.h"

namespace zv::editor {
namespace {

TEST(StartingSong, ShippedFileIsItsCompiledSource) {
    const std::filesystem::path dir = ZV_EDITOR_ASSETS;
    const std::vector<uint8_t> compiled =
        songc::CompileSong(songc::ParseSongFile((dir / "src" / "starting_song.song").string()));
    std::ifstream in(dir / "starting_song.mid", std::ios::binary);
    const std::vector<uint8_t> shipped((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(shipped, compiled) << "run zorvane-songc assets/editor/src/starting_song.song -o "
                                    "assets/editor/starting_song.mid";
    midi::ReadResult r = midi::ReadSong(shipped);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.song->trackCount, 2);
    EXPECT_LT(r.song->durationMs, 10000);
}

}  // namespace
}  // namespace zv::editor
