/*
 * Checks three services: analytics written as JSON lines, the in-game question about push
 * permission, and the one-time start of the platform services. The analytics test reads its files
 * back from a temporary folder. The other two services keep state for the whole process, so their
 * tests reset it before and after to keep it out of the next test.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/paths.h"
#include "platform/net/json_record.h"
#include "platform/services/analytics.h"
#include "platform/services/push.h"
#include "platform/services/services.h"
#include "tests/support/temp_dir.h"

namespace zv::services {
namespace {

// The newline after the last event yields no extra entry, and a missing file gives an empty list.
std::vector<json::Json> Lines(const std::filesystem::path& file) {
    std::vector<json::Json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::Parse(line));
    return lines;
}

TEST(Analytics, EachServiceWritesOneJsonLinePerEventToItsOwnFile) {
    testing::TempDir dir;
    // A fixed clock lets the whole line be compared: the fraction .25 becomes .250Z in the time
    // below.
    Analytics a(dir.path(), [] { return 1'709'834'709.25; });
    a.standard().SetUserId("1700000000");
    a.standard().SetUserProperty("diamonds", int64_t{120});
    a.standard().Record("level_start",
                        {{"level", std::string("Fr Elise Remix")}, {"duration", 12.5}});
    a.custom().Record("dashboard_search_click");
    a.product().SetOptOut(true);
    a.product().Record("level_start");

    // Read while the service is still alive, so an event has to reach the file when it is
    // recorded.
    auto standard = Lines(dir / "analytics-standard.jsonl");
    ASSERT_EQ(standard.size(), 1u);
    EXPECT_EQ(
        standard[0].dump(),
        R"({"service":"standard","name":"level_start","properties":{"level":"Fr Elise Remix","duration":12.5},)"
        R"("userProperties":{"diamonds":120},"userId":"1700000000","time":"2024-03-07T18:05:09.250Z"})");
    auto custom = Lines(dir / "analytics-custom.jsonl");
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0]["name"], "dashboard_search_click");
    EXPECT_TRUE(custom[0]["userProperties"].empty()) << "user properties belong to one service";
    EXPECT_FALSE(std::filesystem::exists(dir / "analytics-product.jsonl")) << "opted out";
    EXPECT_EQ(a.product().eventsWritten(), 0u);

    // Appends across runs.
    Analytics again(dir.path());
    again.standard().Record("level_complete");
    EXPECT_EQ(Lines(dir / "analytics-standard.jsonl").size(), 2u);
}

TEST(Push, PermissionIsAskedInGameAndTheAnswerReported) {
    PushService::Reset();
    PushService& push = PushService::Instance();
    push.Initialize("00000000-0000-0000-0000-000000000000");
    int asked = 0;
    auto sub = push.permissionAsked.Subscribe([&] { ++asked; });
    Task<bool> first = push.RequestPermission();
    // Made while the question is open, this request shares it: one event goes out, and one answer
    // completes both tasks.
    Task<bool> second = push.RequestPermission();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(push.asking());
    EXPECT_FALSE(first.IsDone());
    push.Answer(false);
    ASSERT_TRUE(first.IsDone() && second.IsDone());
    EXPECT_FALSE(first.Result());
    EXPECT_EQ(push.permission(), PushPermission::Denied);

    // The earlier denial does not settle this request, which takes its own answer.
    Task<bool> again = push.RequestPermission();
    push.Answer(true);
    EXPECT_TRUE(again.Result());
    EXPECT_EQ(push.permission(), PushPermission::Authorized);
    PushService::Reset();
}

TEST(PlatformServices, StartOnceAndShareTheTask) {
    PlatformServices::Reset();
    // The space and the exclamation mark are not accepted in a name. The call returns a faulted
    // task, and reading its result is what throws.
    Task<void> bad = PlatformServices::Initialize("Prod uction!");
    EXPECT_TRUE(bad.IsFaulted());
    EXPECT_THROW(bad.Result(), std::invalid_argument);

    PlatformServices::Reset();
    Task<void> t = PlatformServices::Initialize("production");
    EXPECT_TRUE(t.IsDone() && !t.IsFaulted());
    // The start has already happened, so this name is dropped and the first one stays.
    EXPECT_TRUE(PlatformServices::Initialize("other").IsDone());
    EXPECT_EQ(PlatformServices::environment(), "production");
    EXPECT_TRUE(PlatformServices::RequiredConsents().empty());
    PlatformServices::Reset();
}

}  // namespace
}  // namespace zv::services
