/*
 * Mixes synthesizers and audio sources in fixed blocks, and passes work between the main and audio
 * threads through queues. Timed notes go through each Port's own queue, while changes to the set
 * of sources and synthesizers go through controls_. Render drains both at block boundaries, sends
 * replaced objects back through released_ and advances position_, which the ports use to place the
 * player's clock on the output.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace zv::audio {

// One synthesizer's place in the mix. The player sends to it on the main thread, and RenderBlock
// consumes on the audio thread; events_ is the handover between them.
class Mixer::Port final : public midi::SynthSink {
  public:
    Port(Mixer& mixer, Synthesizer& synth) : mixer_(mixer), synth_(&synth) {
        pending_.reserve(kPending);
    }

    int SampleRate() const override { return mixer_.sampleRate_; }

    void Clock(int64_t now) override { Anchor(now); }

    void Schedule(int64_t sample, const midi::SynthCommand& c) override {
        // A command sent before any Clock call sets the anchor itself.
        if (!anchored_)
            Anchor(sample);
        // A full queue loses the command and adds to the dropped count instead of blocking the
        // player.
        if (!events_.Push(Timed{sample + offset_, seq_++, c}))
            ++mixer_.dropped_;
    }

    // Audio thread: applies everything due before `end`, then renders one block.
    void RenderBlock(int64_t end, float* out) {
        Timed t;
        // Stops at the reserved size, so insert never allocates on the audio thread. The rest
        // waits in events_ for a later block.
        while (pending_.size() < kPending && events_.Pop(t)) {
            // Players send in time order, so this is nearly always an append.
            auto it = pending_.end();
            // Only strictly later commands are passed, so equal times keep their sending order:
            // with 100 and 200 waiting, another 100 lands between them.
            while (it != pending_.begin() && (it - 1)->at > t.at)
                --it;
            pending_.insert(it, t);
        }
        size_t n = 0;
        // Everything due in this block, or overdue, takes effect at the block's start.
        while (n < pending_.size() && pending_[n].at < end)
            synth_->Apply(pending_[n++].command);
        pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(n));
        synth_->Render(out, Synthesizer::kBlock);
    }

    // Audio thread. Returns the synthesizer replaced.
    Synthesizer* Swap(Synthesizer& next) {
        // The new synthesizer takes over the channel state before it is put in place, so the music
        // carries on with the same setup.
        next.AdoptChannels(*synth_);
        return std::exchange(synth_, &next);
    }
    Synthesizer& synth() { return *synth_; }

  private:
    struct Timed {
        int64_t at = 0;
        uint64_t seq = 0;
        midi::SynthCommand command;
    };
    // Commands held on the audio thread until their block; reserved once, never grown.
    static constexpr size_t kPending = 4096;

    // Ties the player's clock to the output: `now` is heard `latency` frames after the frames
    // rendered so far. Re-tied only when the two clocks have drifted far apart, so frame
    // jitter never moves the notes.
    void Anchor(int64_t now) {
        // With 48000 frames played, latency 512 and now at 1000, the offset is 47512, so a command
        // at 1000 is due at frame 48512. At 48000 Hz the limit is 4800 frames, and smaller drift
        // leaves the offset alone.
        const int64_t expected = mixer_.Position() + mixer_.latency_ - now;
        const int64_t limit = std::max<int64_t>(mixer_.latency_, mixer_.sampleRate_ / 10);
        if (!anchored_ || expected - offset_ > limit || offset_ - expected > limit) {
            offset_ = expected;
            anchored_ = true;
        }
    }

    Mixer& mixer_;
    Synthesizer* synth_;  // audio thread, once the port is added
    SpscQueue<Timed, 4096> events_;
    std::vector<Timed> pending_;  // audio thread
    // Main thread.
    uint64_t seq_ = 0;
    int64_t offset_ = 0;
    bool anchored_ = false;
};

Mixer::Mixer(int sampleRate, int latencyFrames)
    : sampleRate_(sampleRate),
      latency_(std::max(0, latencyFrames)),
      block_(2 * Synthesizer::kBlock),
      scratch_(2 * Synthesizer::kBlock) {}

Mixer::~Mixer() = default;

midi::SynthSink& Mixer::AddSynth(Synthesizer& synth) {
    const int n = portCount_.load(std::memory_order_relaxed);
    // Checked before anything changes, so a refused call leaves the mixer as it was.
    if (n == kMaxSynths)
        throw std::length_error("a mixer takes at most 8 synthesizers");
    ports_[size_t(n)] = std::make_unique<Port>(*this, synth);
    // Published complete: the audio thread reads the count before the port.
    portCount_.store(n + 1, std::memory_order_release);
    return *ports_[size_t(n)];
}

void Mixer::PushControl(const Control& c) {
    if (!controls_.Push(c))
        ++dropped_;
}

// Takes effect when the audio thread next starts a block, not on return.
void Mixer::AddSource(AudioSource& source) {
    PushControl({Control::Op::AddSource, nullptr, &source, nullptr, {}});
}

// The audio thread may still use the source after this returns. Keep it alive until CollectRetired
// hands it back.
void Mixer::RemoveSource(AudioSource& source) {
    PushControl({Control::Op::RemoveSource, nullptr, &source, nullptr, {}});
}

// The port must be one returned by AddSynth, since it is cast without a check. The replaced
// synthesizer comes back through CollectRetired and must live until then.
void Mixer::SwapSynth(midi::SynthSink& port, Synthesizer& next) {
    PushControl({Control::Op::Swap, static_cast<Port*>(&port), nullptr, &next, {}});
}

// Skips the port's timed queue: the command is applied at the start of a coming block, ahead of
// the notes due in it.
void Mixer::Send(midi::SynthSink& port, const midi::SynthCommand& command) {
    PushControl({Control::Op::Send, static_cast<Port*>(&port), nullptr, nullptr, command});
}

// Returns what the audio thread has let go of since the last call. The mixer deletes none of it;
// that is left to the owner.
Mixer::Retired Mixer::CollectRetired() {
    Retired r;
    Released x;
    while (released_.Pop(x)) {
        if (x.synth)
            r.synths.push_back(x.synth);
        if (x.source)
            r.sources.push_back(x.source);
    }
    return r;
}

int64_t Mixer::Position() const {
    return position_.load(std::memory_order_acquire);
}

void Mixer::ApplyControls() {
    // Peek leaves the control queued until it has been carried out. If the wait below is needed,
    // later controls wait behind it and their order holds.
    while (const Control* c = controls_.Peek()) {
        // What is let go of must reach the main thread; until there is room, wait a block.
        const bool releases = c->op == Control::Op::RemoveSource || c->op == Control::Op::Swap;
        if (releases && released_.Full())
            return;
        switch (c->op) {
            case Control::Op::AddSource:
                if (sourceCount_ < kMaxSources)
                    sources_[size_t(sourceCount_++)] = c->source;
                break;
            case Control::Op::RemoveSource: {
                auto end = sources_.begin() + sourceCount_;
                // Closes the gap and keeps the order of the others. The source is reported as
                // released even if it was not in the list, so its owner is not left waiting.
                auto it = std::remove(sources_.begin(), end, c->source);
                sourceCount_ = int(it - sources_.begin());
                released_.Push({nullptr, c->source});
                break;
            }
            case Control::Op::Swap:
                released_.Push({c->port->Swap(*c->synth), nullptr});
                break;
            case Control::Op::Send:
                c->port->synth().Apply(c->command);
                break;
        }
        Control done;
        controls_.Pop(done);
    }
}

void Mixer::RenderBlock() {
    constexpr int kBlock = Synthesizer::kBlock;
    // Controls come first, so a swapped synthesizer or added source covers the whole block.
    ApplyControls();
    std::fill(block_.begin(), block_.end(), 0.f);
    const int64_t end = blockStart_ + kBlock;
    // Pairs with the release in AddSynth, so each port counted here is fully built.
    const int ports = portCount_.load(std::memory_order_acquire);
    for (int p = 0; p < ports; ++p) {
        // Each port renders into scratch_, which is then summed; sources add straight into block_.
        ports_[size_t(p)]->RenderBlock(end, scratch_.data());
        for (int i = 0; i < 2 * kBlock; ++i)
            block_[size_t(i)] += scratch_[size_t(i)];
    }
    for (int s = 0; s < sourceCount_; ++s)
        sources_[size_t(s)]->MixInto(block_.data(), kBlock);
}

// Serves requests of any size from fixed blocks. After a block is used up, a request for kBlock +
// 10 frames copies one whole block and 10 frames of the next, and the remainder waits for the
// following call.
void Mixer::Render(float* out, int frames) {
    constexpr int kBlock = Synthesizer::kBlock;
    while (frames > 0) {
        if (blockUsed_ == kBlock) {
            // Advanced before rendering, because RenderBlock works out which commands are due from
            // the block's start.
            blockStart_ += kBlock;
            RenderBlock();
            blockUsed_ = 0;
        }
        const int n = std::min(frames, kBlock - blockUsed_);
        std::memcpy(out, block_.data() + 2 * blockUsed_, sizeof(float) * 2 * size_t(n));
        out += 2 * n;
        frames -= n;
        blockUsed_ += n;
        // Counts frames handed out, not rendered, so Position can lie inside the current block.
        position_.fetch_add(n, std::memory_order_release);
    }
}

}  // namespace zv::audio
