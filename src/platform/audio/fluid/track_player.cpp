/*
 * Decodes a whole track into stereo floats, then plays it by stepping a fractional frame position
 * through them. Load and LoadMemory share Decode and hand the result to Take, which installs it.
 * The controls and MixInto work on the same state under one mutex, and a rate_ of 0 marks that no
 * track is loaded.
 */
#include "platform/audio/fluid/track_player.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zv::audio {

namespace {

// The data source behind libsndfile's virtual file calls. It views the caller's bytes without
// copying them, which is enough because LoadMemory closes the file before it returns.
struct Memory {
    std::span<const uint8_t> bytes;
    sf_count_t pos = 0;
};

sf_count_t MemLength(void* u) {
    return sf_count_t(static_cast<Memory*>(u)->bytes.size());
}
sf_count_t MemSeek(sf_count_t offset, int whence, void* u) {
    auto* m = static_cast<Memory*>(u);
    const sf_count_t size = sf_count_t(m->bytes.size());
    sf_count_t p = whence == SEEK_SET   ? offset
                   : whence == SEEK_CUR ? m->pos + offset
                                        : size + offset;
    // Kept within the data, so MemRead never computes a negative remainder.
    m->pos = std::clamp<sf_count_t>(p, 0, size);
    return m->pos;
}
sf_count_t MemRead(void* dst, sf_count_t count, void* u) {
    auto* m = static_cast<Memory*>(u);
    // A read near the end is cut short: with 10 bytes left, a request for 64 returns 10, and the
    // next one returns 0.
    const sf_count_t n = std::min(count, sf_count_t(m->bytes.size()) - m->pos);
    if (n > 0)
        std::memcpy(dst, m->bytes.data() + m->pos, size_t(n));
    m->pos += std::max<sf_count_t>(n, 0);
    return std::max<sf_count_t>(n, 0);
}
// Fills the write slot of the callback table; files are opened for reading only.
sf_count_t MemWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t MemTell(void* u) {
    return static_cast<Memory*>(u)->pos;
}

// Decodes an open file to stereo floats.
bool Decode(SNDFILE* f, const SF_INFO& info, std::vector<float>& out, std::string* error) {
    if (info.channels < 1 || info.samplerate < 1) {
        if (error)
            *error = "the track has no audio";
        return false;
    }
    std::vector<float> buf(4096 * size_t(info.channels));
    out.clear();
    // The frame count from the header only sizes the reservation, capped at 2^28 frames so that a
    // huge value can't ask for unbounded memory. The loop below reads until the decoder runs out.
    if (info.frames > 0)
        out.reserve(size_t(std::min<sf_count_t>(info.frames, 1 << 28)) * 2);
    sf_count_t n;
    while ((n = sf_readf_float(f, buf.data(), 4096)) > 0) {
        for (sf_count_t i = 0; i < n; ++i) {
            const float* fr = &buf[size_t(i) * size_t(info.channels)];
            out.push_back(fr[0]);
            // Mono is copied to both sides; channels after the second are dropped.
            out.push_back(info.channels > 1 ? fr[1] : fr[0]);
        }
    }
    return true;
}

}  // namespace

// Installs a decoded track, paused at its start. Decoding happens before the lock is taken, so a
// playing track keeps sounding meanwhile, and a failed load leaves it untouched.
bool TrackPlayer::Take(std::vector<float> pcm, int rate) {
    std::lock_guard lock(mutex_);
    pcm_ = std::move(pcm);
    rate_ = rate;
    position_ = 0;
    playing_ = false;
    return true;
}

bool TrackPlayer::Load(const std::filesystem::path& path, std::string* error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        if (error)
            *error = "cannot decode " + path.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    std::vector<float> pcm;
    const bool ok = Decode(f, info, pcm, error);
    sf_close(f);
    return ok && Take(std::move(pcm), info.samplerate);
}

bool TrackPlayer::LoadMemory(std::span<const uint8_t> bytes, std::string* error) {
    Memory m{bytes};
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &m);
    if (!f) {
        if (error)
            *error = std::string("cannot decode the track: ") + sf_strerror(nullptr);
        return false;
    }
    std::vector<float> pcm;
    const bool ok = Decode(f, info, pcm, error);
    sf_close(f);
    return ok && Take(std::move(pcm), info.samplerate);
}

void TrackPlayer::Unload() {
    // Rate 0 with no samples is the unloaded state that the other methods test for.
    Take({}, 0);
}

bool TrackPlayer::IsLoaded() const {
    std::lock_guard lock(mutex_);
    return rate_ > 0;
}

void TrackPlayer::Play() {
    std::lock_guard lock(mutex_);
    // Stays false when no track is loaded.
    playing_ = rate_ > 0;
}

void TrackPlayer::Pause() {
    std::lock_guard lock(mutex_);
    playing_ = false;
}

void TrackPlayer::Stop() {
    std::lock_guard lock(mutex_);
    playing_ = false;
    position_ = 0;
}

bool TrackPlayer::IsPlaying() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

double TrackPlayer::Time() const {
    std::lock_guard lock(mutex_);
    return rate_ ? position_ / rate_ : 0.0;
}

void TrackPlayer::SetTime(double seconds) {
    std::lock_guard lock(mutex_);
    if (!rate_)
        return;
    // pcm_ holds two samples per frame, so half its size is the last allowed position. At 44100
    // Hz, 1.5 seconds becomes frame 66150.
    position_ = std::clamp(seconds * rate_, 0.0, double(pcm_.size() / 2));
}

double TrackPlayer::Length() const {
    std::lock_guard lock(mutex_);
    return rate_ ? double(pcm_.size() / 2) / rate_ : 0.0;
}

void TrackPlayer::SetPitch(double rate) {
    std::lock_guard lock(mutex_);
    // NaN would pass through clamp and spoil the position, so non-finite rates fall back to 1.
    // Rate 0 is allowed and holds the position still.
    pitch_ = std::isfinite(rate) ? std::clamp(rate, 0.0, 8.0) : 1.0;
}

double TrackPlayer::Pitch() const {
    std::lock_guard lock(mutex_);
    return pitch_;
}

void TrackPlayer::SetVolume(float volume) {
    std::lock_guard lock(mutex_);
    volume_ = std::clamp(volume, 0.f, 1.f);
}

// Adds the track to what is already in the buffer, so it must be given initialised samples.
void TrackPlayer::MixInto(float* out, int frames) {
    std::lock_guard lock(mutex_);
    if (!playing_ || !rate_)
        return;
    const size_t count = pcm_.size() / 2;
    // Track frames per output frame, which covers both resampling and pitch: a 44100 Hz track on a
    // 48000 Hz output advances 0.91875 at pitch 1 and 1.8375 at pitch 2.
    const double step = pitch_ * rate_ / outputRate_;
    for (int i = 0; i < frames; ++i) {
        const size_t k = size_t(position_);
        // Interpolation reads frame k + 1, so playback ends on reaching the last frame. The
        // position then moves to the full count, which makes Time equal Length.
        if (k + 1 >= count) {
            playing_ = false;
            position_ = double(count);
            return;
        }
        // Linear interpolation between neighbouring frames.
        const float t = float(position_ - double(k));
        out[2 * i] += volume_ * (pcm_[2 * k] + t * (pcm_[2 * k + 2] - pcm_[2 * k]));
        out[2 * i + 1] += volume_ * (pcm_[2 * k + 1] + t * (pcm_[2 * k + 3] - pcm_[2 * k + 1]));
        position_ += step;
    }
}

}  // namespace zv::audio
