/*
 * Streams interleaved stereo floats to disk as 16-bit PCM and loads such files back into floats.
 * The writer puts down a 44-byte header with zero sizes first, appends converted frames, and seeks
 * back to patch the two sizes when it closes, so the file is complete only after Close(). A failed
 * write sticks in failed_ until the next Open() and makes Close() report failure. ReadWav works on
 * its own: it loads the whole file and walks the chunks until it meets the samples.
 */
#include "platform/audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace zv::audio {

namespace {

void Le16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    // The top byte is widened first because shifting a promoted int by 24 could reach its sign
    // bit.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void Header(uint8_t* h, int sampleRate, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk header give 36.
    Le32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Le32(h + 16, 16);
    Le16(h + 20, 1);  // PCM
    Le16(h + 22, 2);
    Le32(h + 24, uint32_t(sampleRate));
    // Bytes per second at 2 channels of 2 bytes: 48000 Hz gives 192000.
    Le32(h + 28, uint32_t(sampleRate) * 4);
    Le16(h + 32, 4);
    Le16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Le32(h + 40, dataBytes);
}

}  // namespace

WavWriter::~WavWriter() {
    if (file_)
        Close();
}

bool WavWriter::Open(const std::filesystem::path& path, int sampleRate, std::string* error) {
    if (file_)
        Close();
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    frames_ = 0;
    failed_ = false;
    if (!file_) {
        if (error)
            *error = "cannot write " + path.string();
        return false;
    }
    uint8_t h[44];
    Header(h, sampleRate, 0);
    // The sample rate is kept in the header; Close() rewrites the sizes.
    failed_ = std::fwrite(h, 1, sizeof h, file_) != sizeof h;
    return !failed_;
}

bool WavWriter::Write(const float* frames, size_t count) {
    if (!file_ || failed_)
        return false;
    std::vector<uint8_t> buf(count * 4);
    // count is in frames, so 3 frames make 6 samples and 12 bytes.
    for (size_t i = 0; i < count * 2; ++i) {
        const float v = std::clamp(frames[i], -1.f, 1.f);
        Le16(&buf[i * 2], uint16_t(int16_t(std::lrint(v * 32767.f))));
    }
    failed_ = std::fwrite(buf.data(), 1, buf.size(), file_) != buf.size();
    frames_ += int64_t(count);
    return !failed_;
}

bool WavWriter::Close(std::string* error) {
    if (!file_)
        return false;
    bool ok = !failed_;
    const int64_t dataBytes = frames_ * 4;
    // The RIFF size field has 32 bits, which limits a file to 1073741814 frames; beyond that the
    // sizes are left unpatched and Close() fails.
    if (dataBytes > 0xFFFFFFFFll - 36)
        ok = false;
    uint8_t size[4];
    if (ok && std::fseek(file_, 4, SEEK_SET) == 0) {
        Le32(size, uint32_t(36 + dataBytes));
        ok = std::fwrite(size, 1, 4, file_) == 4;
        ok = ok && std::fseek(file_, 40, SEEK_SET) == 0;
        Le32(size, uint32_t(dataBytes));
        ok = ok && std::fwrite(size, 1, 4, file_) == 4;
    }
    // fclose comes first in the expression so the file is closed even when ok is already false.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok && error)
        *error = "cannot write " + path_.string();
    return ok;
}

bool ReadWav(const std::filesystem::path& path, WavData& out, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error)
            *error = path.string() + ": " + what;
        return false;
    };
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return fail("cannot open");
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) {
        return fail("not a WAV file");
    }
    size_t pos = 12;
    bool haveFormat = false;
    while (pos + 8 <= b.size()) {
        const uint32_t len = Get32(&b[pos + 4]);
        const size_t body = pos + 8;
        // Subtracting keeps a huge len from overflowing a sum; the loop condition ensures body is
        // within the buffer.
        if (len > b.size() - body)
            return fail("truncated chunk");
        if (!std::memcmp(&b[pos], "fmt ", 4)) {
            if (len < 16 || Get16(&b[body]) != 1 || Get16(&b[body + 14]) != 16) {
                return fail("only 16-bit PCM is read");
            }
            out.channels = Get16(&b[body + 2]);
            out.sampleRate = int(Get32(&b[body + 4]));
            haveFormat = true;
        } else if (!std::memcmp(&b[pos], "data", 4)) {
            if (!haveFormat)
                return fail("data before format");
            out.samples.resize(len / 2);
            for (size_t i = 0; i < out.samples.size(); ++i) {
                // Dividing by 32768 maps -32768 to exactly -1, while a written 1.0 is stored as
                // 32767 and returns slightly below 1.
                out.samples[i] = int16_t(Get16(&b[body + 2 * i])) / 32768.f;
            }
            return true;
        }
        // Chunks start on even offsets, so a 5-byte body is followed by one pad byte.
        pos = body + len + (len & 1);
    }
    return fail("no data chunk");
}

}  // namespace zv::audio
