/*
 * Takes the player from launch to the first scene in one routine that waits at each slow step.
 * Start launches the services and WaitingFlow, which reads the remote settings, waits on
 * userOnboardingSource, loads the catalogue and calls LoadGame. The panels' buttons drive the
 * onboarding from outside the routine: step_ says which answer is expected, and FinishOnboarding
 * completes the source the routine waits on. The replaceable steps sit in StartupServices.
 */
#include "shell/bootstrap_controller.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/level_group.h"
#include "core/messages.h"
#include "core/remote_config.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/os/browser.h"
#include "platform/os/settings.h"
#include "platform/services/analytics.h"
#include "platform/services/push.h"
#include "platform/services/services.h"
#include "platform/store/store.h"
#include "shell/analytics_hook.h"
#include "shell/animated_panel.h"

namespace zv {
namespace {

// A deployment setting that an older settings table may not know yet: empty then.
std::string OptionalText(const char* key) {
    try {
        return Settings::Instance().Text(key);
    } catch (const std::exception&) {
        return {};
    }
}

StartupServices Defaults() {
    StartupServices s;
    s.loadCatalogue = [] { return LevelGroupController::LoadLevelGroupAsync(); };
    s.catalogue = [] { return LevelGroupController::levelGroup.levelInfos; };
    s.startPlatformServices = [] {
        Task<void> t = services::PlatformServices::Initialize(
            Settings::Instance().Text("services.environment"));
        // The callback holds its own copy of the task so it can ask for the result, which is where
        // a failed start throws. The failure is logged and start-up carries on.
        t.OnDone([t] {
            try {
                t.Result();
            } catch (const std::exception& e) {
                log::Error(std::string("platform services failed to start: ") + e.what());
            }
        });
    };
    s.setUserProperty = [](const std::string& key, const std::string& value) {
        // Looked up at each call, so a funnel installed later is used; with none the property is
        // dropped.
        if (GameAnalytics* a = GameAnalytics::current)
            a->SetUserProperty(key, value);
    };
    s.setIsAdult = [](bool adult) {
        log::Info(std::string("age answer: adult ") + (adult ? "yes" : "no"));
    };
    s.setDataSharingStatus = [](bool allowed) {
        log::Info(std::string("ad data sharing ") + (allowed ? "allowed" : "refused"));
    };
    return s;
}

}  // namespace

StartupServices& StartupServices::Current() {
    // Built on first use and returned by reference, so what the app assigns stays in place until
    // Reset.
    static StartupServices current = Defaults();
    return current;
}

void StartupServices::Reset() {
    Current() = Defaults();
}

void BootstrapController::Awake() {
    termsUrl = OptionalText("links.terms");
    privacyUrl = OptionalText("links.privacy");
}

void BootstrapController::Start() {
    // Product analytics first, so everything after it is recorded. (The desktop has no
    // silent-mode switch for the sound to get past.)
    services::AnalyticsSink& product = services::Analytics::Instance().product();
    product.Start(Settings::Instance().Text("analytics.apiKey"));
    log::Info("product analytics started with logging on");
    // An empty function skips this step.
    if (auto& start = StartupServices::Current().startPlatformServices)
        start();
    StartRoutine(WaitingFlow());
}

Routine BootstrapController::WaitingFlow() {
    try {
        co_await ConfigServiceController::InitConfigService();
    } catch (const std::exception& e) {
        // Documented never to fail; should it, start-up goes on with the defaults.
        log::Error(std::string("remote settings start-up failed: ") + e.what());
    }
    // This waits for the remote settings, since the opt-out depends on one of them.
    services::Analytics::Instance().product().SetOptOut(!RemoteConfig::ENABLE_AMPLITUDE());
    // The remote settings were the store's first reader: a profile lost for good is said now.
    if (std::optional<std::string> lost = store::TakeLossNotice())
        ShowMessage(*lost);

    ShowOnboarding();
    // For a player already onboarded the source is complete by now and the wait ends at once;
    // otherwise it lasts until the last answer.
    co_await userOnboardingSource.GetTask();

    // Stays false when the load throws, so an exception and a plain false end in the same message.
    bool loaded = false;
    try {
        loaded = co_await StartupServices::Current().loadCatalogue();
    } catch (const std::exception& e) {
        log::Error(std::string("catalogue load failed: ") + e.what());
    }
    if (!loaded) {
        step_ = Step::Failed;
        ShowMessage(kLoadFailedMessage);
        co_return;
    }
    LoadGame(StartupServices::Current().catalogue());
}

void BootstrapController::ShowOnboarding() {
    if (const UserSettings& p = UserSettings::Instance(); p.onboarded) {
        // The age is optional: a profile without an answer passes nothing on.
        if (p.isAdult)
            StartupServices::Current().setIsAdult(*p.isAdult);
        StartupServices::Current().setDataSharingStatus(p.dataSharingAllowed);
        step_ = Step::Onboarded;
        userOnboardingSource.SetResult(true);
        return;
    }
    step_ = Step::AgeQuestion;
    if (ageVerificationPanel)
        ageVerificationPanel->Show();
}

// Each answer counts only at its own step: a panel's buttons stay live while it animates
// out, and a second tap must not open the next panel twice or skip one.
void BootstrapController::SetAdult(bool isAdult) {
    if (step_ != Step::AgeQuestion)
        return;
    StartupServices::Current().setIsAdult(isAdult);
    UserSettings& profile = UserSettings::Instance();
    profile.isAdult = isAdult;
    // Off until an adult chooses on the privacy panel; a minor is never asked, and the
    // service would share by default.
    profile.dataSharingAllowed = false;
    StartupServices::Current().setDataSharingStatus(false);
    if (ageVerificationPanel)
        ageVerificationPanel->Hide();
    if (!isAdult) {
        // A minor goes straight from AgeQuestion to Onboarded, with sharing left off.
        FinishOnboarding();
        return;
    }
    step_ = Step::Terms;
    if (termsPanel)
        termsPanel->Show();
}

void BootstrapController::OpenTermsPage() {
    os::OpenPage(termsUrl, kTermsPage);
}

void BootstrapController::AcceptTerms() {
    if (step_ != Step::Terms)
        return;
    if (termsPanel)
        termsPanel->Hide();
    step_ = Step::Privacy;
    if (privacyPolicyPanel)
        privacyPolicyPanel->Show();
}

void BootstrapController::OpenPrivacyPage() {
    os::OpenPage(privacyUrl, kPrivacyPage);
}

void BootstrapController::AcceptPrivacyPolicy(bool value) {
    if (step_ != Step::Privacy)
        return;
    UserSettings::Instance().dataSharingAllowed = value;
    StartupServices::Current().setDataSharingStatus(value);
    if (privacyPolicyPanel)
        privacyPolicyPanel->Hide();
    FinishOnboarding();
}

// Reached from a minor's age answer or from the privacy choice; the step checks let neither
// through twice, so the source is completed once. The onboarded flag is set only here, so a player
// who quits earlier is asked again from the age question.
void BootstrapController::FinishOnboarding() {
    step_ = Step::Onboarded;
    userOnboardingSource.SetResult(true);
    UserSettings& profile = UserSettings::Instance();
    profile.onboarded = true;
    profile.Save();
}

void BootstrapController::LoadGame(const std::vector<LevelInfo>& catalogue) {
    step_ = Step::Finished;
    UserSettings& profile = UserSettings::Instance();
    if (profile.character == 0) {
        profile.character = 1;
        profile.Save();
    }
    // Songs already unlocked mark a returning player, whose list is left as it is.
    if (!profile.unlockedSongs.empty()) {
        Open("Dashboard");
        return;
    }
    StartupServices::Current().setUserProperty("finished_first_level", "false");
    // Keeps the count within the catalogue: with 10 songs, a maxLevel of 3 unlocks the first
    // three, 25 all ten and a negative value none.
    const size_t first =
        size_t(std::clamp<int64_t>(profile.maxLevel, 0, int64_t(catalogue.size())));
    for (size_t i = 0; i < first; ++i)
        profile.unlockedSongs.push_back(catalogue[i].localId);
    profile.Save();
    // A maxLevel of 0 or 1 opens Home, 2 or more the Dashboard.
    Open(profile.maxLevel < 2 ? "Home" : "Dashboard");
}

void BootstrapController::Open(const std::string& scene) {
    // Set before the load, so it holds the name even when LoadScene throws.
    firstScene_ = scene;
    try {
        engine().LoadScene(scene);
    } catch (const std::invalid_argument& e) {
        log::Error("start-up cannot open the scene \"" + scene + "\": " + e.what());
    }
}

}  // namespace zv
