// Reads Standard MIDI Files (formats 0, 1 and 2; tick or SMPTE divisions) into a Song. Bad
// input of any kind gives an error message naming the fault, never a crash; memory is bounded
// by the input size and the limits below.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/midi/song.h"

namespace zv::midi {

struct ReadOptions {
    size_t maxBytes = 64u << 20;
    size_t maxEvents = 16u << 20;
};

struct ReadResult {
    std::unique_ptr<Song> song;  // null on failure
    std::string error;           // empty on success
    explicit operator bool() const { return song != nullptr; }
};

ReadResult ReadSong(std::span<const uint8_t> bytes, const ReadOptions& options = {});
ReadResult ReadSongFile(const std::filesystem::path& path, const ReadOptions& options = {});
// Reads a whole file into `bytes`, reusing its storage; returns the error, empty on success.
std::string LoadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                          size_t maxBytes = ReadOptions{}.maxBytes);

// Reads into `out`, reusing its storage; returns the error, empty on success. `out` is
// unspecified after a failure.
std::string ReadInto(std::span<const uint8_t> bytes, Song& out, const ReadOptions& options = {});

// Keeps its working memory between reads, for callers that load many songs.
class Reader {
  public:
    explicit Reader(ReadOptions options = {}) : options_(options) {}
    std::string Read(std::span<const uint8_t> bytes, Song& out);

  private:
    struct TempoChange {
        int64_t tick;
        uint32_t us;
    };
    std::string ParseTrack(int track, const uint8_t* base, const uint8_t* p, const uint8_t* end,
                           std::vector<StoredEvent>& ev, std::vector<uint8_t>& data);

    ReadOptions options_;
    std::vector<StoredEvent> raw_;  // every track's events, grouped by track
    std::vector<size_t> trackBegin_;
    std::vector<size_t> cur_;  // each track's next event in the merge
    std::vector<TempoChange> tempos_;
    std::vector<uint64_t> tree_;     // merge tournament: the loser at each node
    std::vector<uint64_t> winners_;  // the winner at each node, while the tree is built
    int32_t head_[16 * 128];
    int32_t tail_[16 * 128];
};

}  // namespace zv::midi
