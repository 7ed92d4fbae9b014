// A synthesizer sink that records what the players send. At 1000 samples per second a stamp
// reads directly as milliseconds of the player's clock.
#pragma once
#include <vector>

#include "platform/midi/synth_sink.h"

namespace zv::midi::testing {

struct Sent {
    int64_t sample;
    SynthCommand command;
};

class RecordingSink final : public SynthSink {
  public:
    explicit RecordingSink(int rate = 1000) : rate_(rate) {}
    int SampleRate() const override { return rate_; }
    void Clock(int64_t now) override { clocks.push_back(now); }
    void Schedule(int64_t sample, const SynthCommand& c) override { sent.push_back({sample, c}); }

    std::vector<Sent> Of(SynthCommand::Kind kind) const {
        std::vector<Sent> out;
        for (const Sent& s : sent) {
            if (s.command.kind == kind)
                out.push_back(s);
        }
        return out;
    }

    std::vector<int64_t> clocks;
    std::vector<Sent> sent;

  private:
    int rate_;
};

}  // namespace zv::midi::testing
