// Audio offset calibration: a steady click track plays through the game's synthesizer and
// mixer, the player taps along, and the offset is how late the taps land, which is how late
// the sound reaches the player's ears (mixer, driver and speaker latency).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zv {

namespace midi {
class StreamPlayer;
}

// The offset in milliseconds from tap errors (tap time minus click time, ms): the median of
// the taps left after dropping outliers (further than three scaled median deviations, and at
// least 40 ms, from the first median). Empty when fewer than `minimumTaps` remain.
std::optional<int> CalibrationOffsetMs(std::vector<double> errorsMs, size_t minimumTaps = 4);

class AudioCalibration : public Component {
  public:
    static constexpr double kLeadInSeconds = 1.0;
    static constexpr double kBeatSeconds = 0.6;  // 100 beats a minute
    static constexpr int kBeats = 16;
    static constexpr int kDrumChannel = 9;  // 0-based channel 10
    static constexpr int kClickKey = 76;    // high wood block
    static constexpr int kAccentKey = 77;   // low wood block, every fourth beat

    enum class State { Idle, Measuring, Done, Failed };

    AudioCalibration();
    ~AudioCalibration() override;

    // A player its owner advances (the play scene's stream player), so one sender keeps the
    // synthesizer's clock; without one the calibration makes and advances its own.
    midi::StreamPlayer* player = nullptr;

    // Starts the click track; taps are taken until a beat after the last click.
    void Begin();
    void Cancel();
    // A tap now (Space, Enter, a click or a touch are read by the component itself).
    void Tap();

    State state() const { return state_; }
    std::optional<int> result() const { return result_; }
    const std::vector<double>& errorsMs() const { return errors_; }
    // Seconds from the start of the click track; negative before it.
    double clock() const { return clock_; }
    // The click time nearest `t` on the track's clock (seconds).
    static double NearestBeat(double t);
    // True while the flash of a beat heard `offsetMs` late is on at track time `t`.
    static bool FlashOn(double t, int offsetMs);

    Event<> finished;  // Done or Failed

  protected:
    void Update() override;
    void OnDestroy() override;

  private:
    void Finish();
    State state_ = State::Idle;
    double clock_ = 0;
    std::vector<double> errors_;
    std::optional<int> result_;
    midi::StreamPlayer* Player();
    std::unique_ptr<midi::StreamPlayer> own_;
};

}  // namespace zv
