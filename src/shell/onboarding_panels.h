// The "Bootstrap" scene's own objects: a canvas sized for the screen's density with a
// safe-area root, a backdrop, the three onboarding panels (age question, terms, privacy
// choice) as real widgets wired to the start-up component, and that component itself.
#pragma once
#include <string>

namespace zv {

class AnimatedPanel;
class BootstrapController;
class Button;
class Engine;
class RectTransform;

// What the builder made, for the scene and for tests that press the buttons.
struct OnboardingWidgets {
    BootstrapController* controller = nullptr;
    AnimatedPanel* agePanel = nullptr;
    AnimatedPanel* termsPanel = nullptr;
    AnimatedPanel* privacyPanel = nullptr;
    Button* adultYes = nullptr;
    Button* adultNo = nullptr;
    Button* termsLink = nullptr;
    Button* termsAccept = nullptr;
    Button* privacyLink = nullptr;
    Button* privacyAllow = nullptr;
    Button* privacyDeny = nullptr;
};

// Builds the panels (hidden) under `parent` and hands them to `controller`.
OnboardingWidgets BuildOnboardingPanels(RectTransform& parent, BootstrapController& controller);

// Everything the "Bootstrap" scene shows and runs; the scene's builder calls it once the
// persistent shell services exist.
OnboardingWidgets BuildBootstrapScene(Engine& engine);

// Texts of the panels.
namespace onboarding_text {
inline constexpr const char* kAgeTitle = "Welcome to Zorvane";
inline constexpr const char* kAgeQuestion = "Are you 18 years of age or older?";
inline constexpr const char* kTermsTitle = "Terms of Use";
inline constexpr const char* kPrivacyTitle = "Your Privacy";
}  // namespace onboarding_text

}  // namespace zv
