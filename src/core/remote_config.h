// Remote settings: the 32 operator-tunable values (ad pacing, prompts, difficulty, A/B
// switches, prices, service addresses), each with a built-in default and a typed read of
// the remote-configuration service's active value; the start-up fetch and activation;
// and the two components that show an A/B group.
#pragma once
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/task.h"

namespace zv {

class Text;
namespace services {
class RemoteConfigService;
}

// Values of the two keys that hold names.
enum class BANNER_VISIBILITY : int { DEFAULT = 0, VISIBLE = 1 };
enum class SONG_LIST : int { DEFAULT = 0, ALTERNATE = 1 };

template <class E>
struct EnumNames;
template <>
struct EnumNames<BANNER_VISIBILITY> {
    static constexpr std::array<std::pair<std::string_view, BANNER_VISIBILITY>, 2> values{{
        {"DEFAULT", BANNER_VISIBILITY::DEFAULT},
        {"VISIBLE", BANNER_VISIBILITY::VISIBLE},
    }};
};
template <>
struct EnumNames<SONG_LIST> {
    static constexpr std::array<std::pair<std::string_view, SONG_LIST>, 2> values{{
        {"DEFAULT", SONG_LIST::DEFAULT},
        {"ALTERNATE", SONG_LIST::ALTERNATE},
    }};
};

// The value named exactly `text`, or the one whose number `text` is ("1" for ALTERNATE).
// Nothing for any other text, including numbers that name no value.
template <class E>
std::optional<E> EnumParse(std::string_view text) {
    for (const auto& [name, value] : EnumNames<E>::values)
        if (text == name)
            return value;
    if (text.empty())
        return std::nullopt;
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    for (const auto& [name, value] : EnumNames<E>::values)
        if (int(value) == n)
            return value;
    return std::nullopt;
}

class RemoteConfig {
  public:
    // A default in the type it is registered with; reads may convert (an int default of
    // a double key reads as 1.0).
    using Value = std::variant<std::string, int, double, float, bool>;
    struct Default {
        std::string key;
        Value value;
    };
    // Every key with its default, in registration order. The service addresses and the
    // community link come from the deployment settings.
    static std::vector<Default> Defaults();
    // A default as the text the service keeps.
    static std::string DefaultText(const Value& value);

    // Each read asks the service for the key's active value at that moment.
    static zv::BANNER_VISIBILITY BANNER_VISIBILITY();
    static zv::SONG_LIST SONG_LIST();
    static double AD_INTERVAL();
    static double FIRST_AD_DUR();
    static int FIRST_AD_LVL();
    static int REVIEW_LVL();
    static int NOTIF_LVL();
    static double ERROR_ENTER();
    static double ERROR_STAY();
    static std::string PUBLISH_URL();
    static std::string READ_URL();
    static std::string PLAY_URL();
    static std::string NEW_URL();
    static std::string TRENDING_URL();
    static std::string PICKS_URL();
    static std::string SUBMIT_SCORE_URL();
    static std::string DISCORD_URL();
    static bool SHOULD_DIE_IMMEDIATELY();
    static bool INTER_ON_END();
    static bool INTER_BEFORE_START();
    static bool ENABLE_AMPLITUDE();
    static bool ENABLE_HAPTICS();
    static bool CHECK_NETWORK();
    static double DIFFICULTY();
    static double FREE_COIN_PROBABILITY();
    static bool OPTION_GATES();
    static bool FINAL_STAGE();
    static bool GOALS();
    static double DIAMOND_MULTIPLIER();
    static double AFTER_RV_DUR();
    static double PIANO_TILES_SPEED();
    static std::string AB_TEST();
};

// Start-up of the remote settings: register the defaults, fetch (served from the cache
// when younger than six hours), activate. Every path completes normally; problems are
// only logged, and the game then runs on the defaults or the values activated before.
class ConfigServiceController {
  public:
    static constexpr double kCacheExpirationSeconds = 6 * 60 * 60;

    static Task<void> InitConfigService();
    static Task<void> InitRCDefaults();
    static Task<void> FetchRcValues();
    // Logs every key the service knows with the source and text of its value.
    static void DebugValues();

    // The service in use once InitConfigService found it available.
    static inline services::RemoteConfigService* app = nullptr;
};

// Diagnostic label: shows the player's A/B group.
class RemoteConfigChecker : public Component {
  public:
    Text* label = nullptr;

  protected:
    void Start() override;
    bool wantsUpdate() const override { return false; }
};

// Shows one set of objects or the other, as the goals A/B switch says.
class GoalsABTestController : public Component {
  public:
    std::vector<GameObject*> goalsObjects;
    std::vector<GameObject*> nonGoalsObjects;

  protected:
    void Start() override;
    bool wantsUpdate() const override { return false; }
};

}  // namespace zv
