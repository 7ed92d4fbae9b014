#include "platform/audio/mixer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zv::audio {

class Mixer::Port final : public midi::SynthSink {
  public:
    Port(Mixer& mixer, Synthesizer& synth) : mixer_(mixer), synth_(synth) {}

    int SampleRate() const override { return mixer_.sampleRate_; }

    void Clock(int64_t now) override {
        std::lock_guard lock(mutex_);
        Anchor(now);
    }

    void Schedule(int64_t sample, const midi::SynthCommand& c) override {
        std::lock_guard lock(mutex_);
        if (!anchored_)
            Anchor(sample);
        Timed t{sample + offset_, seq_++, c};
        // Players send in time order, so this is nearly always an append.
        auto it = queue_.end();
        while (it != queue_.begin() && (it - 1)->at > t.at)
            --it;
        queue_.insert(it, t);
    }

    // Applies everything due before `end`, then renders one block.
    void RenderBlock(int64_t end, float* out) {
        {
            std::lock_guard lock(mutex_);
            size_t n = 0;
            while (n < queue_.size() && queue_[n].at < end)
                synth_.Apply(queue_[n++].command);
            queue_.erase(queue_.begin(), queue_.begin() + ptrdiff_t(n));
        }
        synth_.Render(out, Synthesizer::kBlock);
    }

    Synthesizer& synth() { return synth_; }

  private:
    struct Timed {
        int64_t at;
        uint64_t seq;
        midi::SynthCommand command;
    };

    // Ties the player's clock to the output: `now` is heard `latency` frames after the frames
    // rendered so far. Re-tied only when the two clocks have drifted far apart, so frame
    // jitter never moves the notes.
    void Anchor(int64_t now) {
        const int64_t expected = mixer_.Position() + mixer_.latency_ - now;
        const int64_t limit = std::max<int64_t>(mixer_.latency_, mixer_.sampleRate_ / 10);
        if (!anchored_ || expected - offset_ > limit || offset_ - expected > limit) {
            offset_ = expected;
            anchored_ = true;
        }
    }

    Mixer& mixer_;
    Synthesizer& synth_;
    std::mutex mutex_;
    std::vector<Timed> queue_;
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
    std::lock_guard lock(renderLock_);
    ports_.push_back(std::make_unique<Port>(*this, synth));
    return *ports_.back();
}

void Mixer::AddSource(AudioSource& source) {
    std::lock_guard lock(renderLock_);
    sources_.push_back(&source);
}

void Mixer::RemoveSource(AudioSource& source) {
    std::lock_guard lock(renderLock_);
    sources_.erase(std::remove(sources_.begin(), sources_.end(), &source), sources_.end());
}

int64_t Mixer::Position() const {
    return position_.load(std::memory_order_acquire);
}

void Mixer::RenderBlock() {
    constexpr int kBlock = Synthesizer::kBlock;
    std::fill(block_.begin(), block_.end(), 0.f);
    const int64_t end = blockStart_ + kBlock;
    for (auto& port : ports_) {
        port->RenderBlock(end, scratch_.data());
        for (int i = 0; i < 2 * kBlock; ++i)
            block_[size_t(i)] += scratch_[size_t(i)];
    }
    for (AudioSource* s : sources_)
        s->MixInto(block_.data(), kBlock);
}

void Mixer::Render(float* out, int frames) {
    constexpr int kBlock = Synthesizer::kBlock;
    std::lock_guard lock(renderLock_);
    while (frames > 0) {
        if (blockUsed_ == kBlock) {
            blockStart_ += kBlock;
            RenderBlock();
            blockUsed_ = 0;
        }
        const int n = std::min(frames, kBlock - blockUsed_);
        std::memcpy(out, block_.data() + 2 * blockUsed_, sizeof(float) * 2 * size_t(n));
        out += 2 * n;
        frames -= n;
        blockUsed_ += n;
        position_.fetch_add(n, std::memory_order_release);
    }
}

}  // namespace zv::audio
