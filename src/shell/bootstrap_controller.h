// Start-up in the "Bootstrap" scene: the outside services in their order, the remote
// settings, the first-start onboarding (age question, terms, privacy choice), the
// catalogue, and then the first real scene: "Home" with the first song for a new player,
// "Dashboard" for a returning one. The frame loop keeps running throughout.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/level_info.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/task.h"

namespace zv {

class AnimatedPanel;

// What start-up needs from services that are built elsewhere, some of them above this
// folder. The defaults are the catalogue's loader and the platform services; the app (or a
// test) may install others before the "Bootstrap" scene starts.
struct StartupServices {
    // Loads the catalogue once; true when it is ready.
    std::function<Task<bool>()> loadCatalogue;
    // The loaded catalogue's records, in play order.
    std::function<std::vector<LevelInfo>()> catalogue;
    // Starts the platform services; start-up does not wait for them.
    std::function<void()> startPlatformServices;
    // An analytics user property (push tags, standard-event and product analytics).
    std::function<void(const std::string& key, const std::string& value)> setUserProperty;
    // The ad-measurement service's age flag and data-sharing switch; the answers themselves
    // are kept in the profile, and handed to the service again at every start.
    std::function<void(bool)> setIsAdult;
    std::function<void(bool)> setDataSharingStatus;

    static StartupServices& Current();
    // Back to the defaults (tests).
    static void Reset();
};

class BootstrapController : public Component {
  public:
    static constexpr const char* kLoadFailedMessage =
        "Unable to load levels. Please check your connection and restart";

    enum class Step { Starting, AgeQuestion, Terms, Privacy, Onboarded, Finished, Failed };

    AnimatedPanel* ageVerificationPanel = nullptr;
    AnimatedPanel* termsPanel = nullptr;
    AnimatedPanel* privacyPolicyPanel = nullptr;
    // Completed with true once the onboarding is over, or was done before.
    CompletionSource<bool> userOnboardingSource;
    // The pages behind the terms and privacy links: the deployment's addresses, else the
    // pages shipped in the asset folder.
    static constexpr const char* kTermsPage = "legal/terms.html";
    static constexpr const char* kPrivacyPage = "legal/privacy.html";
    std::string termsUrl;
    std::string privacyUrl;

    // --- the onboarding panels' buttons
    void SetAdult(bool isAdult);
    void OpenTermsPage();
    void AcceptTerms();
    void OpenPrivacyPage();
    void AcceptPrivacyPolicy(bool value);

    Step step() const { return step_; }
    // The scene start-up opened, once it has.
    const std::string& firstScene() const { return firstScene_; }

  protected:
    void Awake() override;
    void Start() override;
    bool wantsUpdate() const override { return false; }

  private:
    Routine WaitingFlow();
    void ShowOnboarding();
    void FinishOnboarding();
    void LoadGame(const std::vector<LevelInfo>& catalogue);
    void Open(const std::string& scene);

    Step step_ = Step::Starting;
    std::string firstScene_;
};

}  // namespace zv
