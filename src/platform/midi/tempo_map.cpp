/*
 * Keeps a list of tempo segments, each storing the time at which it starts, so a conversion finds
 * one segment and measures from there. Add extends the list in tick order; MsAt and TickAt are
 * inverses over it.
 */
#include "platform/midi/tempo_map.h"

#include <algorithm>

namespace zv::midi {

TempoMap::TempoMap(int ticksPerQuarter)
    : ticksPerQuarter_(ticksPerQuarter > 0 ? ticksPerQuarter : 480),
      divisor_(ticksPerQuarter_ * 1000.0) {
    segments_.push_back({0, 0.0, kDefaultTempo / divisor_, kDefaultTempo});
}

TempoMap TempoMap::Fixed(double ticksPerSecond) {
    TempoMap m;
    // Reported as 120 BPM with half a second of ticks per quarter, so tick arithmetic that
    // assumes a quarter note still scales right.
    m.ticksPerQuarter_ = std::max(1, int(ticksPerSecond / 2 + 0.5));
    // Uses the unrounded rate, so rounding ticksPerQuarter_ does not shift times. At 1000 ticks
    // per second the divisor is 500000 and one tick lasts 1 ms.
    m.divisor_ = ticksPerSecond / 2 * 1000.0;
    m.segments_[0].ratio = 1000.0 / ticksPerSecond;
    m.fixed_ = true;
    return m;
}

void TempoMap::Add(int64_t tick, uint32_t usPerQuarter) {
    if (fixed_ || usPerQuarter == 0)
        return;
    TempoSegment& last = segments_.back();
    const double ratio = usPerQuarter / divisor_;
    if (tick <= last.fromTick) {
        last.ratio = ratio;
        last.MicrosecondsPerQuarterNote = usPerQuarter;
        return;
    }
    if (usPerQuarter == last.MicrosecondsPerQuarterNote)
        return;
    // With 480 ticks per quarter, a change from 500000 to 250000 at tick 960 starts at 1000 ms, so
    // tick 1440 falls at 1250 ms.
    segments_.push_back(
        {tick, last.cumul + Span(last, double(tick - last.fromTick)), ratio, usPerQuarter});
}

const TempoSegment& TempoMap::SegmentAt(double tick) const {
    // First segment whose start is >= tick; the one before it is in force.
    auto it =
        std::lower_bound(segments_.begin() + 1, segments_.end(), tick,
                         [](const TempoSegment& s, double t) { return double(s.fromTick) < t; });
    return *(it - 1);
}

double TempoMap::MsAt(double tick) const {
    const TempoSegment& s = SegmentAt(tick);
    return s.cumul + Span(s, tick - double(s.fromTick));
}

double TempoMap::TickAt(double ms) const {
    // The search skips the first segment, so times before 0 still find one.
    auto it = std::upper_bound(segments_.begin() + 1, segments_.end(), ms,
                               [](double m, const TempoSegment& s) { return m < s.cumul; });
    const TempoSegment& s = *(it - 1);
    return double(s.fromTick) + (ms - s.cumul) * divisor_ / double(s.MicrosecondsPerQuarterNote);
}

}  // namespace zv::midi
