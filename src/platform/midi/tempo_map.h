// Converts between ticks and milliseconds of a song, one segment per tempo in force. The
// conversions follow the usual Standard MIDI File time computation.
#pragma once
#include <cstdint>
#include <vector>

namespace zv::midi {

struct TempoSegment {
    int64_t fromTick = 0;
    double cumul = 0;  // milliseconds at fromTick
    double ratio = 0;  // milliseconds per tick
    uint32_t MicrosecondsPerQuarterNote = 500000;
};

class TempoMap {
  public:
    static constexpr uint32_t kDefaultTempo = 500000;  // 120 BPM

    // One segment at 120 BPM.
    TempoMap() : TempoMap(480) {}
    explicit TempoMap(int ticksPerQuarter);
    // A fixed rate, used for SMPTE divisions: `ticksPerSecond` ticks every second, tempo
    // events do not change it.
    static TempoMap Fixed(double ticksPerSecond);

    // Appends a tempo starting at `tick`; ticks must not decrease. A tempo at the tick of the
    // last segment replaces it.
    void Add(int64_t tick, uint32_t usPerQuarter);

    const std::vector<TempoSegment>& Segments() const { return segments_; }
    // The segment in force at `tick`; a tick exactly on a change belongs to the earlier
    // segment, which gives the same time.
    const TempoSegment& SegmentAt(double tick) const;
    double MsAt(double tick) const;
    double TickAt(double ms) const;
    int TicksPerQuarter() const { return ticksPerQuarter_; }
    bool IsFixed() const { return fixed_; }
    // Milliseconds of `ticks` inside segment `s`, computed from the integer tempo so that
    // whole beats come out exact.
    double Span(const TempoSegment& s, double ticks) const {
        return ticks * double(s.MicrosecondsPerQuarterNote) / divisor_;
    }

  private:
    std::vector<TempoSegment> segments_;
    int ticksPerQuarter_ = 480;
    bool fixed_ = false;
    double divisor_ = 480000;  // ticks per quarter x 1000
};

}  // namespace zv::midi
