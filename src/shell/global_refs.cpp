/*
 * Opens the shared dialogs, plays interface sounds and lends its caches to the online service. On
 * waking it fills in missing templates and registers itself as the message dialog; on destruction
 * it withdraws those registrations. Dialog calls go through Open, which turns a template into a
 * live controller or null, then set the text and call Show. Loading dialogs are also remembered,
 * so that HideLoading can find one without the caller keeping a pointer.
 */
#include "shell/global_refs.h"

#include <algorithm>

#include "core/level_group.h"
#include "online/level_service.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/ui/graphic.h"
#include "shell/dialogs.h"

namespace zv {

void GlobalRefs::AwakeInstance() {
    // A template that is already set is kept; only empty ones get the built-in version.
    if (!loadingBox)
        loadingBox = dialog_templates::LoadingBox;
    if (!messageBox)
        messageBox = dialog_templates::MessageBox;
    if (!confirmBox)
        confirmBox = dialog_templates::ConfirmBox;
    SetMessageDialog(this);
    LevelService& online = LevelService::Instance();
    // The service receives pointers to this object's own members, so they must be withdrawn before
    // the members are gone; OnDestroyInstance does that.
    online.userListCache = &userListCache;
    online.cachedAudioClips = &cachedAudioClips;
}

void GlobalRefs::OnDestroyInstance() {
    // Another dialog may have registered since; only this object's own registration is removed.
    if (GetMessageDialog() == this)
        SetMessageDialog(nullptr);
    LevelService& online = LevelService::Instance();
    // Both cache pointers are set together on waking, so checking one tells whether the service
    // still uses this object's.
    if (online.userListCache == &userListCache)
        online.UseOwnCaches();
}

void GlobalRefs::Update() {
    // The app may connect the sound after the shell started.
    if (!audioSource.connected())
        if (midi::SynthSink* sink = ShellAudio::Current().interfaceSink)
            audioSource.SetSink(sink);
    // Unscaled time keeps interface sounds running at normal speed when the game is paused or
    // slowed.
    audioSource.Advance(engine().time().unscaledDeltaTime);
}

void GlobalRefs::SetLevelGroupRefs(std::filesystem::path primary, std::filesystem::path alternate) {
    LevelGroupController::SetLevelGroupRefs(std::move(primary), std::move(alternate));
}

std::filesystem::path GlobalRefs::LevelGroupRef() const {
    return LevelGroupController::LevelGroupRef();
}

// The caller names the controller type it expects. A template that builds an object without that
// component is logged, its object is destroyed so it doesn't linger, and the null component
// pointer is returned.
template <class C>
C* GlobalRefs::Open(const Prefab& prefab, const char* what) {
    if (!prefab) {
        log::Error(std::string("no ") + what + " template");
        return nullptr;
    }
    GameObject& o = prefab(engine(), nullptr);
    C* c = o.GetComponent<C>();
    if (!c) {
        log::Error(std::string("the ") + what + " template has no controller");
        engine().Destroy(o);
    }
    return c;
}

void GlobalRefs::ShowMessage(const std::string& text) {
    OpenMessage(text);
}

MessageController* GlobalRefs::OpenMessage(const std::string& text) {
    auto* c = Open<MessageController>(messageBox, "message box");
    if (!c)
        return nullptr;
    if (c->infoText)
        c->infoText->text = text;
    c->Show();
    return c;
}

ConfirmController* GlobalRefs::ShowConfirm(const std::string& message,
                                           std::function<void(bool)> onResult) {
    auto* c = Open<ConfirmController>(confirmBox, "confirmation box");
    if (!c)
        return nullptr;
    // Subscribed before the dialog is shown, so the handler is in place for the first possible
    // tap. An empty function is not subscribed.
    if (onResult)
        c->AddResultHandler(std::move(onResult));
    if (c->infoText)
        c->infoText->text = message;
    c->Show();
    return c;
}

LoadingController* GlobalRefs::ShowLoading() {
    auto* c = Open<LoadingController>(loadingBox, "loading box");
    if (!c)
        return nullptr;
    c->Show();
    // Dialogs destroy themselves, so dead entries are dropped here; otherwise the list would grow
    // with each loading dialog shown.
    std::erase_if(loading_, [](const Loading& l) { return l.alive.expired(); });
    // The lifetime token is kept beside the raw pointer so that HideLoading can tell whether the
    // dialog still exists before touching it.
    loading_.push_back({c, c->lifetime()});
    return c;
}

void GlobalRefs::HideLoading() {
    for (Loading& l : loading_) {
        // The expiry check must come first, since it guards the pointer read after it. Dialogs
        // already animating out are skipped, so two ShowLoading calls followed by two quick
        // HideLoading calls hide both, the oldest first.
        if (l.alive.expired() || l.dialog->hiding())
            continue;
        l.dialog->Hide();
        return;
    }
}

void GlobalRefs::PlayAudio(AudioNames name) {
    switch (name) {
        case AudioNames::SongSelect:
            // The second argument is the volume, chosen per sound: 0.3 for a picked star up to 1.5
            // for spending diamonds.
            audioSource.PlayOneShot(songSelect, 0.4f);
            break;
        case AudioNames::NotEnoughDiamonds:
            audioSource.PlayOneShot(notEnoughDiamonds, 1.f);
            break;
        case AudioNames::SpendDiamonds:
            audioSource.PlayOneShot(spendDiamonds, 1.5f);
            break;
        case AudioNames::EarnedStarUi:
            audioSource.PlayOneShot(earnedStarUi, 1.f);
            break;
        case AudioNames::PickStar:
            audioSource.PlayOneShot(pickStar, 0.3f);
            break;
        case AudioNames::MultiplyDiamond:
            audioSource.PlayOneShot(multiplyDiamonds, 1.f);
            break;
        // Left silent on purpose: the collectible's own sound plays in the level, and goal
        // and theme claims have their own panels' feedback.
        case AudioNames::PickDiamond:
        case AudioNames::ClaimGoal:
        case AudioNames::ClaimTheme:
            break;
    }
}

bool GlobalRefs::ShowTutorial(TutorialType type) {
    auto it = std::find_if(tutorials.begin(), tutorials.end(),
                           [type](const TutorialItem& t) { return t.type == type; });
    // A type missing from the table returns false without a log entry; a missing panel for a known
    // tutorial is logged as a warning.
    if (it == tutorials.end())
        return false;
    if (!showTutorialPanel) {
        log::Warning("no tutorial panel to show \"" + it->name + "\"");
        return false;
    }
    showTutorialPanel(*it);
    return true;
}

std::vector<LevelModeData> GlobalRefs::DefaultLevelModes() {
    // Initialises levelModes, so a new instance starts with these nine entries in this order.
    return {
        {"Classic", "mode_default", LevelMode::Default},
        {"Piano Tiles", "mode_piano_tiles", LevelMode::PianoTiles},
        {"First Person", "mode_first_person", LevelMode::VrMode},
        {"Blocks", "mode_blocks", LevelMode::Blocks},
        {"Platformer", "mode_platformer", LevelMode::Platformer},
        {"Rails", "mode_rails", LevelMode::Rails},
        {"Star Trail", "mode_star_trail", LevelMode::StarTrail},
        {"Real Music", "mode_real_music", LevelMode::RealMusic},
        {"Zig-Zag", "mode_zig_zag", LevelMode::ZigZag},
    };
}

}  // namespace zv
