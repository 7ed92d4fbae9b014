// Push notifications on the desktop: the service is started with an app id, keeps the
// tags and the external user id the game sets, and asks for permission through an
// in-game dialog that the shell shows and answers.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/event.h"
#include "platform/engine/task.h"

namespace zv::services {

enum class PushPermission { NotDetermined, Authorized, Denied };

class PushService {
  public:
    static PushService& Instance();
    static void Reset();

    void Initialize(const std::string& appId);
    bool initialized() const { return !appId_.empty(); }
    const std::string& appId() const { return appId_; }
    void SetLocationShared(bool shared) { locationShared_ = shared; }
    bool locationShared() const { return locationShared_; }
    void SetNotificationOpenedHandler(std::function<void(const std::string&)> handler) {
        opened_ = std::move(handler);
    }

    void SetTag(const std::string& key, const std::string& value) { tags_[key] = value; }
    const std::map<std::string, std::string>& tags() const { return tags_; }
    void SetExternalUserId(const std::string& id) { externalUserId_ = id; }
    const std::string& externalUserId() const { return externalUserId_; }

    // Asks the player; completes with true when permission was granted. While a question
    // is open, further requests share its answer. Main thread only.
    Task<bool> RequestPermission();
    // The question is open: the shell shows its dialog (it also hears permissionAsked).
    bool asking() const { return pending_.has_value(); }
    // The dialog's answer.
    void Answer(bool granted);
    PushPermission permission() const { return permission_; }
    Event<> permissionAsked;

  private:
    std::string appId_;
    bool locationShared_ = true;
    std::function<void(const std::string&)> opened_;
    std::map<std::string, std::string> tags_;
    std::string externalUserId_;
    PushPermission permission_ = PushPermission::NotDetermined;
    std::optional<CompletionSource<bool>> pending_;
};

}  // namespace zv::services
