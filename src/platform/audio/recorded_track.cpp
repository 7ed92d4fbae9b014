/*
 * Keeps a track's loaded and playing state and its time without decoding any sound. Loading only
 * checks that there is something to read.
 */
#include "platform/audio/recorded_track.h"

#include <fstream>
#include <system_error>

namespace zv::audio {

bool SilentTrack::Load(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(path, ec);
    const auto size = regular ? std::filesystem::file_size(path, ec) : 0;
    std::ifstream in(path, std::ios::binary);
    // The size does not show that the file may be read, so the stream must open as well.
    if (!regular || ec || size == 0 || !in) {
        if (error)
            *error = "cannot read " + path.string();
        loaded_ = playing_ = false;
        return false;
    }
    loaded_ = true;
    time_ = 0;
    return true;
}

bool SilentTrack::LoadMemory(std::span<const uint8_t> bytes, std::string* error) {
    loaded_ = !bytes.empty();
    playing_ = false;
    time_ = 0;
    if (!loaded_ && error)
        *error = "no audio data";
    return loaded_;
}

// At rate 1.5, 2 real seconds move the time by 3; while paused it stands still.
void SilentTrack::Advance(double realSeconds) {
    if (playing_ && realSeconds > 0)
        time_ += realSeconds * pitch_;
}

}  // namespace zv::audio
