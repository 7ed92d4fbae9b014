/*
 * Lets one open permission question serve several callers: RequestPermission opens or joins it,
 * and Answer settles it for all of them.
 */
#include "platform/services/push.h"

#include "platform/engine/log.h"

namespace zv::services {
namespace {
std::unique_ptr<PushService>& installedPush() {
    static std::unique_ptr<PushService> s;
    return s;
}
}  // namespace

PushService& PushService::Instance() {
    auto& s = installedPush();
    if (!s)
        s = std::make_unique<PushService>();
    return *s;
}

void PushService::Reset() {
    installedPush().reset();
}

void PushService::Initialize(const std::string& appId) {
    appId_ = appId;
    log::Info("push: started");
}

Task<bool> PushService::RequestPermission() {
    if (!pending_) {
        pending_.emplace();
        // Taken before the event, because a listener may call Answer at once and clear pending_.
        Task<bool> t = pending_->GetTask();
        permissionAsked.Invoke();
        return t;
    }
    return pending_->GetTask();
}

void PushService::Answer(bool granted) {
    if (!pending_)
        return;
    permission_ = granted ? PushPermission::Authorized : PushPermission::Denied;
    // The question is closed before its waiters run, so one that asks again opens a new question.
    CompletionSource<bool> done = *pending_;
    pending_.reset();
    done.SetResult(granted);
}

}  // namespace zv::services
