/*
 * Checks that options are taken out of the arguments one by one, as "--name value" or
 * "--name=value". Positional comes last, since it returns what is left and throws if an option is
 * still among it.
 */
#include "app/args.h"

#include <gtest/gtest.h>

namespace zv::app {
namespace {

TEST(Args, TakesFlagsValuesAndNumbersAndLeavesPositionals) {
    Args a({"song.mid", "--json", "--speed=1.5", "--mode", "Tap", "other.mid"});
    EXPECT_TRUE(a.Flag("--json"));
    // The first query took the flag out, so asking again finds nothing.
    EXPECT_FALSE(a.Flag("--json"));
    EXPECT_EQ(a.Number("--speed"), 1.5);
    EXPECT_EQ(a.Value("--mode"), "Tap");
    EXPECT_EQ(a.Positional(), (std::vector<std::string>{"song.mid", "other.mid"}));
}

TEST(Args, ReportsMissingValuesBadNumbersAndUnknownOptions) {
    Args missing({"--mode"});
    EXPECT_THROW(missing.Value("--mode"), std::invalid_argument);
    Args bad({"--speed", "fast"});
    EXPECT_THROW(bad.Number("--speed"), std::invalid_argument);
    Args list({"--tracks", "0,x"});
    EXPECT_THROW(list.IntList("--tracks"), std::invalid_argument);
    Args good({"--tracks=2,0"});
    EXPECT_EQ(good.IntList("--tracks"), (std::vector<int>{2, 0}));
    Args unknown({"x.mid", "--bogus"});
    EXPECT_THROW(unknown.Positional(), std::invalid_argument);
}

}  // namespace
}  // namespace zv::app
