/*
 * Bridges the ad gate and the ad service to the RewardedVideos events: a reward keeps the mode the
 * gate reports, a finish gets the one kept by Show.
 */
#include "catalogue/song_services.h"

#include "platform/services/ads.h"
#include "play/ad_gate.h"

namespace zv {

GateRewardedVideos::GateRewardedVideos(AdGate& gate, services::AdMediation& mediation)
    : gate_(gate) {
    notices_ += gate.rewardedSuccess.Subscribe([this](AdRewardMode m) { onSuccess.Invoke(m); });
    notices_ += mediation.rewardedClosed.Subscribe(
        [this](const services::AdInfo&) { onFinish.Invoke(mode_); });
    notices_ += mediation.rewardedShowFailed.Subscribe(
        [this](const services::AdError&, const services::AdInfo&) { onFinish.Invoke(mode_); });
}

void GateRewardedVideos::Show(AdRewardMode mode, const std::string& placement) {
    // Set before the gate is asked, so a failure raised during the call already carries this mode.
    mode_ = mode;
    gate_.ShowRewarded(mode, placement);
}

}  // namespace zv
