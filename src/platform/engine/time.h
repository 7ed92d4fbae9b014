// Engine time and the clocks that feed it. The wall clock is for the window; the
// fixed-step clock makes a headless run repeatable to the bit.
#pragma once
#include <chrono>
#include <cstdint>

namespace zv {

struct Time {
    double deltaTime = 0;          // game seconds this frame (scaled)
    double unscaledDeltaTime = 0;  // real seconds this frame
    double time = 0;               // game seconds since start
    double unscaledTime = 0;       // real seconds since start (as the frames saw it)
    double timeScale = 1;
    uint64_t frameCount = 0;
    // A long stall (a debugger, a slow load) counts as at most this much.
    double maximumDeltaTime = 1.0 / 3.0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since the clock started, read once per frame.
    virtual double NextFrameTime() = 0;
};

class WallClock final : public Clock {
  public:
    WallClock() : start_(std::chrono::steady_clock::now()) {}
    double NextFrameTime() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

class FixedClock final : public Clock {
  public:
    explicit FixedClock(double step = 1.0 / 60.0) : step_(step) {}
    double NextFrameTime() override { return base_ + double(++frames_) * step_; }
    double step() const { return step_; }
    // Goes on from the current time with a new step.
    void SetStep(double step) {
        base_ += double(frames_) * step_;
        frames_ = 0;
        step_ = step;
    }

  private:
    double step_;
    uint64_t frames_ = 0;
    double base_ = 0;
};

}  // namespace zv
