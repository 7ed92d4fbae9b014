/*
 * Measures how late a player taps against a click track. Begin schedules the clicks and starts the
 * clock, Update advances it and passes input to Tap, and Finish reduces the collected errors to
 * one offset before raising `finished`. The clock reads zero at the first click, so a tap's error
 * is its distance from the nearest beat.
 */
#include "catalogue/audio_calibration.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/sound_system.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/midi/stream_player.h"

namespace zv {
namespace {

// Needs at least one value. The vector is taken by copy because nth_element reorders it.
double Median(std::vector<double> v) {
    const size_t n = v.size();
    std::nth_element(v.begin(), v.begin() + ptrdiff_t(n / 2), v.end());
    const double upper = v[n / 2];
    if (n % 2)
        return upper;
    // For an even count the lower middle value is the largest of the front half: {1, 2, 3, 10}
    // gives (2 + 3) / 2 = 2.5.
    return (*std::max_element(v.begin(), v.begin() + ptrdiff_t(n / 2)) + upper) / 2;
}

}  // namespace

std::optional<int> CalibrationOffsetMs(std::vector<double> errorsMs, size_t minimumTaps) {
    // A NaN has no place in an ordering, so it must go before the medians are taken.
    std::erase_if(errorsMs, [](double e) { return !std::isfinite(e); });
    if (errorsMs.empty() || errorsMs.size() < minimumTaps)
        return std::nullopt;
    // Errors 50, 52, 54, 56 and 300 have median 54 and median deviation 2, so the 40 ms floor
    // applies, 300 is dropped and the result is 53.
    const double first = Median(errorsMs);
    std::vector<double> deviations;
    deviations.reserve(errorsMs.size());
    for (double e : errorsMs)
        deviations.push_back(std::abs(e - first));
    // 1.4826 scales the median deviation to a standard deviation for normal tap scatter.
    const double limit = std::max(40.0, 3 * 1.4826 * Median(deviations));
    std::erase_if(errorsMs, [&](double e) { return std::abs(e - first) > limit; });
    if (errorsMs.size() < minimumTaps)
        return std::nullopt;
    return int(std::lround(Median(errorsMs)));
}

AudioCalibration::AudioCalibration() = default;
AudioCalibration::~AudioCalibration() = default;

double AudioCalibration::NearestBeat(double t) {
    const double beat = std::clamp(std::round(t / kBeatSeconds), 0.0, double(kBeats - 1));
    return beat * kBeatSeconds;
}

bool AudioCalibration::FlashOn(double t, int offsetMs) {
    const double heard = t - offsetMs / 1000.0;
    if (heard < -0.01 || heard > kBeatSeconds * (kBeats - 1) + 0.2)
        return false;
    const double since = heard - NearestBeat(heard);
    return since >= 0 && since < 0.12;
}

midi::StreamPlayer* AudioCalibration::Player() {
    if (player)
        return player;
    if (!own_) {
        own_ = std::make_unique<midi::StreamPlayer>(audio::SoundSystem::Current().StreamSink());
        own_->honourTempo = false;
    }
    return own_.get();
}

void AudioCalibration::Begin() {
    midi::StreamPlayer* p = Player();
    errors_.clear();
    result_.reset();
    // Starting below zero matches the delay of the first click, so the clock reaches 0 as that
    // click is due.
    clock_ = -kLeadInSeconds;
    // The whole track is scheduled at once on the player's clock, so frame timing cannot move
    // a click.
    for (int i = 0; i < kBeats; ++i) {
        const auto delayMs = int64_t(std::lround((kLeadInSeconds + i * kBeatSeconds) * 1000));
        p->PlayNote(kDrumChannel, i % 4 == 0 ? kAccentKey : kClickKey, i % 4 == 0 ? 120 : 96, 80,
                    delayMs);
    }
    state_ = State::Measuring;
}

void AudioCalibration::Cancel() {
    if (state_ == State::Measuring)
        Player()->AllNotesOff();
    state_ = State::Idle;
}

void AudioCalibration::Tap() {
    // Taps count from 0.3 s before the first click; earlier ones in the lead-in are ignored.
    if (state_ != State::Measuring || clock_ < -kBeatSeconds / 2)
        return;
    const double error = clock_ - NearestBeat(clock_);
    // A tap half a beat away from every click belongs to no click.
    if (std::abs(error) < kBeatSeconds / 2)
        errors_.push_back(error * 1000);
}

void AudioCalibration::Update() {
    const double dt = engine().time().unscaledDeltaTime;
    // Runs in every state, so the own player's clock does not stop when measuring ends.
    if (own_)
        own_->Advance(dt);
    if (state_ != State::Measuring)
        return;
    clock_ += dt;
    const Input& in = engine().input();
    bool tapped = in.GetKeyDown(Key::Space) || in.GetKeyDown(Key::Enter);
    for (const Touch& t : in.touches())
        tapped = tapped || t.phase == TouchPhase::Began;
    if (tapped)
        Tap();
    if (clock_ > kBeatSeconds * kBeats)
        Finish();
}

void AudioCalibration::Finish() {
    result_ = CalibrationOffsetMs(errors_);
    // State and result are both set before the event, so a listener can read them.
    state_ = result_ ? State::Done : State::Failed;
    log::Info("audio calibration: " + std::to_string(errors_.size()) + " taps, offset " +
              (result_ ? std::to_string(*result_) + " ms" : std::string("none")));
    finished.Invoke();
}

void AudioCalibration::OnDestroy() {
    if (state_ == State::Measuring)
        Player()->AllNotesOff();
}

}  // namespace zv
