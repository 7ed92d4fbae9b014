// Sections: small signal tools; the voices; the SoundFont 2 writer; the preset map.
#include "catfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace zv::catfont {
namespace {

// Synthesizes a set of cat voices as 16-bit mono samples and packs them into a SoundFont 2 image,
// which is written to disk through a temporary file. Each voice function feeds oscillators and
// seeded noise through small filters, and ToPcm normalises the result. BuildSoundFont lays the
// samples end to end, then emits record tables that refer to one another by running index: presets
// to instruments, instruments to zones, zones to samples. Those links are plain numbers, so the
// order in VoiceIndex, SynthesizeVoices, Instruments and kFamilies must stay in step.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSampleRate;

// --- small signal tools

// xorshift64*: the noise of every voice comes from its own fixed seed.
struct Noise {
    // Must start nonzero: a zero state stays zero under the shifts, and Next would then return -1
    // for ever.
    uint64_t s;
    double Next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        // The top 53 bits fill a double's mantissa exactly, giving a value in [-1, 1).
        return double((s * 2685821657736338717ull) >> 11) / double(1ull << 53) * 2 - 1;
    }
};

// A band-pass biquad (constant peak gain) whose centre may move every sample.
struct BandPass {
    // The last two inputs and outputs. Coefficients are not kept, so each Run call can use a new
    // centre without resetting the filter; one instance must serve one signal, in sample order.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Run(double x, double freq, double q) {
        // The cap, 9922.5 Hz at this rate, keeps the centre under half the sample rate, so sin(w)
        // and with it alpha stay positive.
        const double w = 2 * kPi * std::min(freq, kRate * 0.45) / kRate;
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        const double b0 = alpha / a0, b2 = -alpha / a0;
        const double a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct OnePoleLow {
    double y = 0;
    double Run(double x, double freq) {
        // The share of the gap to the input closed per sample: about 0.13 for a 500 Hz cutoff, so
        // a higher cutoff follows faster.
        const double k = 1 - std::exp(-2 * kPi * freq / kRate);
        y += k * (x - y);
        return y;
    }
};

// Equal temperament with key 69 at 440 Hz; 12 keys up doubles the frequency, so key 62 gives about
// 293.7 Hz and key 74 twice that.
double KeyHz(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// Rises over `attack` seconds and fades out over the last `release` seconds.
double Envelope(double t, double length, double attack, double release) {
    double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    const double left = length - t;
    // A raised cosine: gain 1 with `release` seconds left, 0.5 at half of that and 0 at the end.
    // Clamping `left` holds it at 0 for times past the end.
    if (left < release)
        a *= 0.5 - 0.5 * std::cos(kPi * std::max(0.0, left) / release);
    return a;
}

// Scales by the loudest sample, so the levels inside a voice function matter only relative to each
// other; `peak` alone sets the final height. The 1e-9 floor avoids dividing by zero on silence.
std::vector<int16_t> ToPcm(const std::vector<double>& x, double peak = 0.85) {
    double top = 1e-9;
    for (double v : x)
        top = std::max(top, std::abs(v));
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(x[i] / top * peak, -1.0, 1.0) * 32767));
    return out;
}

// `seconds` of a voice whose sample at time t (u: 0..1 through it) `f` gives, normalised.
template <class F>
std::vector<int16_t> Voice(double seconds, uint64_t seed, double peak, F f) {
    // Part frames are dropped: 0.25 s is 5512.5 frames and gives 5512.
    const size_t n = size_t(seconds * kRate);
    std::vector<double> y(n);
    Noise noise{seed};
    // Calls `f` once per sample in rising time order. The callers' lambdas depend on that, since
    // they advance phases and filter histories captured by reference.
    for (size_t i = 0; i < n; ++i)
        y[i] = f(double(i) / kRate, double(i) / double(n), noise);
    return ToPcm(y, peak);
}

// A harmonic-rich voiced source: the sum of the harmonics below the formants' reach.
double Voiced(double phase, double f0) {
    // Keeps partials at or below 8 kHz, under the 11025 Hz limit where they would alias. At 587 Hz
    // that is 13 harmonics; at 131 Hz the cap of 28 applies. The 1/k weights give a sawtooth-like
    // spectrum.
    const int harmonics = std::clamp(int(8000 / std::max(f0, 1.0)), 1, 28);
    double v = 0;
    for (int k = 1; k <= harmonics; ++k)
        v += std::sin(k * phase) / k;
    return v;
}

// --- the voices

// "mee-ow": the pitch rises and falls around `f0` while the mouth opens from "ee" to "a"
// and closes to "oo".
std::vector<int16_t> Meow(double f0, double seconds, uint64_t seed) {
    BandPass f1, f2, f3;
    double phase = 0;
    return Voice(seconds, seed, 0.85, [&](double t, double u, Noise& noise) {
        // Starts at 0.9 of f0, peaks near 1.17 a little before the middle and ends near 0.82.
        const double bend = 0.9 + 0.3 * std::sin(kPi * std::min(1.0, u * 1.15)) - 0.08 * u;
        const double vibrato = 1 + 0.012 * std::sin(2 * kPi * 5.5 * t) * u;
        const double f = f0 * bend * vibrato;
        // Phase is summed step by step because f changes every sample; computing it as 2*pi*f*t
        // would make the pitch overshoot the intended curve.
        phase += 2 * kPi * f / kRate;
        const double src = Voiced(phase, f) + 0.06 * noise.Next();
        // Widest at u = 0.36 and closed again from u = 0.71. It moves both lower formants and the
        // loudness, so the first formant goes from 450 Hz up to about 957 Hz and down to 330 Hz.
        const double open = std::sin(kPi * std::min(1.0, u * 1.4));  // 0 closed, 1 wide
        const double fa = 450 + 550 * open - 120 * u;
        const double fb = 2300 - 900 * u - 300 * open;
        const double v =
            f1.Run(src, fa, 4) + 0.7 * f2.Run(src, fb, 6) + 0.25 * f3.Run(src, 3200, 8);
        return v * Envelope(t, seconds, 0.03, seconds * 0.3) * (0.35 + 0.65 * open);
    });
}

// A quick rising trill, "mrrp?".
std::vector<int16_t> Chirp(double f0, double seconds, uint64_t seed) {
    BandPass f1, f2;
    double phase = 0;
    return Voice(seconds, seed, 0.85, [&](double t, double u, Noise& noise) {
        // The squared term saves most of the rise for the end: 0.8 of f0 at the start, 0.94
        // halfway, 1.35 at the finish.
        const double f = f0 * (0.8 + 0.55 * u * u);
        phase += 2 * kPi * f / kRate;
        const double trill = 0.55 + 0.45 * std::sin(2 * kPi * 32 * t);
        const double src = Voiced(phase, f) + 0.05 * noise.Next();
        const double v = f1.Run(src, 700 + 500 * u, 4) + 0.8 * f2.Run(src, 1900 + 800 * u, 6);
        return v * trill * Envelope(t, seconds, 0.01, seconds * 0.35);
    });
}

// A purr: a low voiced hum around `f0` pulsed about 26 times a second, breath on top. The
// loop runs a whole number of pulses and its end is blended into what precedes its start,
// so it can sound for as long as a note is held.
Sample Purr(double f0, int key, uint64_t seed) {
    constexpr double kPulse = 26;
    const double lead = 0.1;
    const int pulses = 26;  // one second of loop
    // Whole pulses per loop put the pulse at the same point of its cycle on both sides of the
    // seam. A fractional count would make the rhythm stumble on each pass.
    const double loopSeconds = pulses / kPulse;
    const size_t loopStart = size_t(lead * kRate);
    const size_t loopLength = size_t(loopSeconds * kRate);
    const size_t n = loopStart + loopLength;
    std::vector<double> y(n);
    Noise noise{seed};
    OnePoleLow breath;
    BandPass body;
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        phase += 2 * kPi * f0 / kRate;
        const double pulse = std::pow(0.5 + 0.5 * std::sin(2 * kPi * kPulse * t), 2);
        const double tone = body.Run(Voiced(phase, f0), f0 * 3, 1.2) + 0.3 * std::sin(phase);
        const double air = breath.Run(noise.Next(), 500);
        // The pulse swings the gain between 0.25 and 1, so the hum never stops between beats. The
        // 50 ms ramp ends inside the 100 ms lead-in and so stays out of the loop.
        y[i] = (tone + 1.5 * air) * (0.25 + 0.75 * pulse) * std::min(1.0, t / 0.05);
    }
    const size_t fade = size_t(0.06 * kRate);
    // The hum and the noise do not repeat after one loop, so the last 1323 frames fade into frames
    // 882 to 2204, those just before loopStart. The jump from the last frame back to 2205 then
    // continues a run that was already contiguous. The fade must not be longer than the lead-in,
    // or the source index would fall below zero.
    for (size_t i = n - fade; i < n; ++i) {
        const double w = double(i - (n - fade)) / double(fade);
        y[i] = (1 - w) * y[i] + w * y[i - loopLength];
    }
    // loopEnd is n, one past the last frame, which is how the sample header counts it too.
    Sample s{"Purr", ToPcm(y, 0.7), key, true, uint32_t(loopStart), uint32_t(n)};
    return s;
}

// A paw on a cushion: a soft sine that drops in pitch, with a muffled touch.
std::vector<int16_t> Thump(uint64_t seed) {
    OnePoleLow soft;
    double phase = 0;
    return Voice(0.3, seed, 0.85, [&](double t, double, Noise& noise) {
        // The pitch falls from 138 Hz towards 48 Hz with a 30 ms time constant.
        phase += 2 * kPi * (48 + 90 * std::exp(-t / 0.03)) / kRate;
        const double touch = soft.Run(noise.Next(), 900) * std::exp(-t / 0.01);
        return (std::sin(phase) + 2 * touch) * std::exp(-t / 0.09);
    });
}

// A hiss, short (a closed hi-hat) or long (a cymbal).
std::vector<int16_t> Hiss(double seconds, uint64_t seed) {
    BandPass high, mid;
    return Voice(seconds, seed, 0.6, [&](double t, double, Noise& noise) {
        const double x = noise.Next();
        const double v = high.Run(x, 6500, 1.5) + 0.5 * mid.Run(x, 3500, 2);
        // The decay scales with the length, so short and long hisses both fall to about 4% by
        // their end. The 4 ms rise avoids a click.
        return v * std::min(1.0, t / 0.004) * std::exp(-t / (seconds * 0.3));
    });
}

// "prrt": a rolled tongue in a burst of breath, for the snare.
std::vector<int16_t> Prrt(uint64_t seed) {
    BandPass band;
    double phase = 0;
    return Voice(0.25, seed, 0.85, [&](double t, double, Noise& noise) {
        phase += 2 * kPi * 210 / kRate;
        const double roll = 0.5 + 0.5 * std::sin(2 * kPi * 38 * t);
        // The roll modulates only the voiced part; the filtered noise decays smoothly beside it.
        const double v = band.Run(noise.Next(), 2200, 1.2) * 1.6 + 0.5 * Voiced(phase, 210) * roll;
        return v * std::min(1.0, t / 0.003) * std::exp(-t / 0.07);
    });
}

// The stored order; the instruments refer to these indices.
enum VoiceIndex {
    kMeowShortLow,
    kMeowShortHigh,
    kMeowLongLow,
    kMeowLongHigh,
    kChirp,
    kPurr,
    kThump,
    kHissShort,
    kHissLong,
    kPrrt,
};

// --- the SoundFont 2 writer

struct Out {
    std::vector<uint8_t> b;
    void U8(uint8_t v) { b.push_back(v); }
    // Low byte first, as RIFF requires, whatever the byte order of the host; U32 builds on this.
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void Tag(const char* t) {
        for (int i = 0; i < 4; ++i)
            U8(uint8_t(t[i]));
    }
    void Name(const std::string& s) {  // a fixed 20-byte, zero-padded name
        // At most 19 characters are copied, so the last byte is zero even for a long name.
        for (size_t i = 0; i < 20; ++i)
            U8(i < s.size() && i < 19 ? uint8_t(s[i]) : 0);
    }
    void Append(const Out& o) { b.insert(b.end(), o.b.begin(), o.b.end()); }
};

Out Chunk(const char* tag, const Out& body) {
    Out o;
    o.Tag(tag);
    // The size leaves out the 8-byte header and the pad byte below, which only keeps the next
    // chunk on an even offset.
    o.U32(uint32_t(body.b.size()));
    o.Append(body);
    if (body.b.size() % 2)
        o.U8(0);
    return o;
}

Out List(const char* type, const std::vector<Out>& chunks) {
    Out body;
    body.Tag(type);
    for (const Out& c : chunks)
        body.Append(c);
    return Chunk("LIST", body);
}

Out Text(const char* tag, const std::string& s) {
    Out body;
    for (char c : s)
        body.U8(uint8_t(c));
    body.U8(0);
    // This padding belongs to the text and is counted in the chunk size, unlike the pad in Chunk:
    // 12 characters plus the terminator make 13, stored as 14.
    if (body.b.size() % 2)
        body.U8(0);
    return Chunk(tag, body);
}

// Generator numbers of the SoundFont 2.01 format.
enum Gen : uint16_t {
    kPan = 17,
    kAttackVol = 34,
    kHoldVol = 35,
    kDecayVol = 36,
    kSustainVol = 37,
    kReleaseVol = 38,
    kInstrument = 41,
    kKeyRange = 43,
    kInitialAttenuation = 48,
    kSampleId = 53,
    kSampleModes = 54,
    kScaleTuning = 56,
    kRootKey = 58,
};

// Times are stored as 1200 * log2(seconds): 1 s is 0, 0.5 s is -1200 and 0.004 s is -9559. The
// argument must be above zero, as log2(0) has no finite value.
int16_t Timecents(double seconds) {
    return int16_t(std::lround(1200 * std::log2(seconds)));
}

// One key range of an instrument and the sample it plays. The defaults of scaleTuning, rootKey,
// attenuation and pan mean "leave it to the format", and BuildSoundFont writes no generator for
// them.
struct Zone {
    int lo = 0, hi = 127;
    int sample = 0;
    double attack = 0.004, release = 0.18;
    // Cents per key: 100 is normal semitone tuning, 0 plays every key at the same pitch.
    int scaleTuning = 100;
    int rootKey = -1;     // -1: the sample's own
    int attenuation = 0;  // centibels
    int pan = 0;          // -500..500
};

struct Instrument {
    std::string name;
    std::vector<Zone> zones;
};

std::vector<Instrument> Instruments() {
    auto pitched = [](std::string name, int low, int high, double release) {
        // The split lies between the two roots, 62 and 74, so around the middle of the keyboard
        // neither sample is shifted by more than about half an octave.
        Zone a{0, 67, low, 0.004, release};
        Zone b{68, 127, high, 0.004, release};
        return Instrument{std::move(name), {a, b}};
    };
    std::vector<Instrument> list = {
        pitched("Short Meow", kMeowShortLow, kMeowShortHigh, 0.12),
        pitched("Long Meow", kMeowLongLow, kMeowLongHigh, 0.2),
        {"Chirp", {Zone{0, 127, kChirp, 0.003, 0.1}}},
        {"Purr", {Zone{0, 127, kPurr, 0.04, 0.35}}},
    };
    // The kit: every key has a sound of fixed pitch, toms are chirps tuned by key.
    auto fixed = [](int lo, int hi, int sample, double release, int attenuation = 0, int pan = 0) {
        Zone z{lo, hi, sample, 0.001, release};
        z.scaleTuning = 0;
        z.attenuation = attenuation;
        z.pan = pan;
        return z;
    };
    auto tom = [](int lo, int hi, int pan) {
        Zone z{lo, hi, kChirp, 0.001, 0.1};
        // With root 50 and 50 cents per key, key 41 sounds 450 cents below the recorded chirp and
        // key 48 only 100 below, so the toms climb in quarter-tone steps.
        z.rootKey = 50;
        z.scaleTuning = 50;
        z.pan = pan;
        return z;
    };
    Instrument kit{"Cat Kit", {}};
    // The ranges cover 0 to 127 without gap or overlap; keep it so when editing, or a key falls
    // silent or sounds twice.
    kit.zones = {
        fixed(0, 36, kThump, 0.1),
        fixed(37, 40, kPrrt, 0.1),
        tom(41, 41, -250),
        fixed(42, 42, kHissShort, 0.05, 30, 150),
        tom(43, 43, -150),
        fixed(44, 44, kHissShort, 0.05, 40, 150),
        tom(45, 45, -50),
        fixed(46, 46, kHissLong, 0.15, 30, 150),
        tom(47, 48, 100),
        fixed(49, 59, kHissLong, 0.4, 20, -200),
        fixed(60, 127, kMeowShortHigh, 0.1, 20),
    };
    list.push_back(kit);
    return list;
}

// The kit's position in the list from Instruments(), after the four melodic ones. A new melodic
// instrument pushes it back and this must follow.
constexpr int kKitInstrument = 4;

// --- the preset map: each family of eight General MIDI programs has one cat voice

struct Family {
    const char* name;
    // An index into the list from Instruments(): 0 short meow, 1 long meow, 2 chirp, 3 purr.
    int instrument;
};
constexpr Family kFamilies[16] = {
    {"Piano", 0},  {"Bells", 2},  {"Organ", 3}, {"Guitar", 0}, {"Bass", 1}, {"Strings", 1},
    {"Choir", 1},  {"Brass", 1},  {"Reed", 1},  {"Pipe", 2},   {"Lead", 1}, {"Pad", 3},
    {"Effect", 3}, {"Ethnic", 0}, {"Knock", 2}, {"Noise", 0},
};
// The drum kits a song may ask for on channel 10; all are the same cats.
constexpr int kKits[] = {0, 8, 16, 24, 25, 32, 40, 48, 56};

}  // namespace

std::vector<Sample> SynthesizeVoices() {
    // Push order must match VoiceIndex, since zones store only the number. The root key of each
    // pitched voice repeats the key given to KeyHz; if they differ, the voice plays out of tune.
    std::vector<Sample> s;
    s.push_back({"Meow Short Low", Meow(KeyHz(62), 0.34, 11), 62});
    s.push_back({"Meow Short High", Meow(KeyHz(74), 0.3, 12), 74});
    s.push_back({"Meow Long Low", Meow(KeyHz(62), 0.85, 13), 62});
    s.push_back({"Meow Long High", Meow(KeyHz(74), 0.75, 14), 74});
    s.push_back({"Chirp", Chirp(KeyHz(72), 0.18, 15), 72});
    s.push_back(Purr(KeyHz(48), 48, 16));
    s.push_back({"Paw Thump", Thump(17), 36});
    s.push_back({"Hiss Short", Hiss(0.14, 18), 60});
    s.push_back({"Hiss Long", Hiss(0.6, 19), 60});
    s.push_back({"Prrt", Prrt(20), 60});
    return s;
}

std::vector<uint8_t> BuildSoundFont() {
    const std::vector<Sample> samples = SynthesizeVoices();
    const std::vector<Instrument> instruments = Instruments();

    // sdta: every sample followed by the 46 zero frames the format asks for.
    Out smpl;
    struct Placed {
        uint32_t start, end;
    };
    std::vector<Placed> placed;
    for (const Sample& s : samples) {
        // Positions count 16-bit frames, not bytes, hence the division; `end` is one past the last
        // real frame, before the zeros.
        const auto start = uint32_t(smpl.b.size() / 2);
        for (int16_t v : s.pcm)
            smpl.U16(uint16_t(v));
        placed.push_back({start, uint32_t(start + s.pcm.size())});
        for (int i = 0; i < 46; ++i)
            smpl.U16(0);
    }

    // pdta, instruments first.
    Out inst, ibag, igen, imod, shdr;
    int bagIndex = 0, genIndex = 0;
    auto gen = [&](Out& o, uint16_t op, uint16_t amount) {
        o.U16(op);
        o.U16(amount);
        ++genIndex;
    };
    for (const Instrument& in : instruments) {
        inst.Name(in.name);
        // A record stores only its first zone; the range ends where the next record's begins. The
        // starts here are 0, 2, 4, 5 and 6, and the "EOI" record closes the kit at 17.
        inst.U16(uint16_t(bagIndex));
        for (const Zone& z : in.zones) {
            ibag.U16(uint16_t(genIndex));
            ibag.U16(0);
            ++bagIndex;
            // The format wants the key range first in a zone and the sample last. The low key sits
            // in the low byte: 68 to 127 is 68 + 127 * 256 = 32580.
            gen(igen, kKeyRange, uint16_t(z.lo | z.hi << 8));
            if (z.pan)
                gen(igen, kPan, uint16_t(int16_t(z.pan)));
            gen(igen, kAttackVol, uint16_t(Timecents(z.attack)));
            gen(igen, kReleaseVol, uint16_t(Timecents(z.release)));
            if (z.attenuation)
                gen(igen, kInitialAttenuation, uint16_t(z.attenuation));
            if (z.scaleTuning != 100)
                gen(igen, kScaleTuning, uint16_t(z.scaleTuning));
            if (z.rootKey >= 0)
                gen(igen, kRootKey, uint16_t(z.rootKey));
            if (samples[size_t(z.sample)].loops)
                gen(igen, kSampleModes, 1);
            gen(igen, kSampleId, uint16_t(z.sample));
        }
    }
    // Closing records for each table: readers take the end of the last real entry from them, so
    // they must follow all zones.
    inst.Name("EOI");
    inst.U16(uint16_t(bagIndex));
    ibag.U16(uint16_t(genIndex));
    ibag.U16(0);
    igen.U32(0);
    for (int i = 0; i < 10; ++i)
        imod.U8(0);
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        shdr.Name(s.name);
        shdr.U32(placed[i].start);
        shdr.U32(placed[i].end);
        // Loop points are absolute positions in smpl, so the voice's own offsets are shifted by
        // its start. Voices that do not loop get their full span, which goes unused because no
        // zone sets sample modes for them.
        shdr.U32(s.loops ? placed[i].start + s.loopStart : placed[i].start);
        shdr.U32(s.loops ? placed[i].start + s.loopEnd : placed[i].end - 1);
        shdr.U32(kSampleRate);
        shdr.U8(uint8_t(s.rootKey));
        shdr.U8(0);
        shdr.U16(0);
        shdr.U16(1);  // mono
    }
    shdr.Name("EOS");
    for (int i = 0; i < 26; ++i)
        shdr.U8(0);

    // The presets: 128 programs of bank 0, then the kits of bank 128.
    Out phdr, pbag, pgen, pmod;
    int presetBag = 0, presetGen = 0;
    // One zone per preset, playing `instrument`; the terminal record has none (-1).
    auto preset = [&](const std::string& name, int program, int bank, int instrument) {
        phdr.Name(name);
        phdr.U16(uint16_t(program));
        phdr.U16(uint16_t(bank));
        phdr.U16(uint16_t(presetBag));
        phdr.U32(0);
        phdr.U32(0);
        phdr.U32(0);
        pbag.U16(uint16_t(presetGen));
        pbag.U16(0);
        // The terminal record still needs its phdr and pbag entries, which carry the final
        // indices, but adds no generator.
        if (instrument < 0)
            return;
        ++presetBag;
        pgen.U16(kInstrument);
        pgen.U16(uint16_t(instrument));
        ++presetGen;
    };
    for (int program = 0; program < 128; ++program) {
        // Program 42, for example, falls in family 5 and becomes "Cat Strings 3" on the long meow.
        const Family& f = kFamilies[program / 8];
        preset("Cat " + std::string(f.name) + " " + std::to_string(program % 8 + 1), program, 0,
               f.instrument);
    }
    for (int kit : kKits)
        preset("Cat Kit " + std::to_string(kit), kit, 128, kKitInstrument);
    preset("EOP", 0, 0, -1);
    pgen.U32(0);
    for (int i = 0; i < 10; ++i)
        pmod.U8(0);

    Out ifil;
    ifil.U16(2);
    ifil.U16(1);
    const Out info =
        List("INFO", {Chunk("ifil", ifil), Text("isng", "EMU8000"), Text("INAM", "Zorvane Cats"),
                      Text("ICMT", "Cat voices synthesized by zorvane-catfont"),
                      Text("ISFT", "zorvane-catfont")});
    const Out sdta = List("sdta", {Chunk("smpl", smpl)});
    // The format fixes the order of these nine chunks, so keep it even though the tables are built
    // in another one.
    const Out pdta = List("pdta", {Chunk("phdr", phdr), Chunk("pbag", pbag), Chunk("pmod", pmod),
                                   Chunk("pgen", pgen), Chunk("inst", inst), Chunk("ibag", ibag),
                                   Chunk("imod", imod), Chunk("igen", igen), Chunk("shdr", shdr)});
    Out body;
    body.Tag("sfbk");
    body.Append(info);
    body.Append(sdta);
    body.Append(pdta);
    return Chunk("RIFF", body).b;
}

bool WriteSoundFont(const std::string& path, std::string* error) {
    const std::vector<uint8_t> bytes = BuildSoundFont();
    // Written beside the target and renamed only when complete, so a failed write leaves an
    // existing file at `path` as it was.
    const std::string temp = path + ".part";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // One check covers open, write and flush, because a stream that has failed stays failed.
        // The enclosing block closes the file before the rename.
        if (!f.flush()) {
            if (error)
                *error = "cannot write " + temp;
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        if (error)
            *error = "cannot move " + temp + " to " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace zv::catfont
