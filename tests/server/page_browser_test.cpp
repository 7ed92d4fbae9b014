// The web page as a player's browser shows it: the real service on a loopback port, loaded
// in headless Chromium, its rendered text read back and a screenshot looked at.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "fixtures.h"
#include "platform/render/png.h"
#include "server/picks.h"
#include "server/service.h"
#include "tests/support/temp_dir.h"

namespace zv::server {
namespace {

// SetUp tests this path for execute permission and Chromium() pastes it unquoted into a shell
// command, so it must hold nothing the shell would split or expand.
constexpr const char* kChromium = "/usr/bin/chromium";

// A fixture object is built per test, so a test starts with its own database, bucket and service
// and sees no levels from another.
class BrowserTest : public ::testing::Test {
  protected:
    // A skip or a failed ASSERT here keeps the test body from running, but TearDown still runs,
    // which is why it checks service_ for null.
    void SetUp() override {
        if (access(kChromium, X_OK) != 0)
            GTEST_SKIP() << "no " << kChromium << " (Debian's chromium package)";
        store_ = OpenStore((dir_ / "levels.db").string(), 2);
        ServiceOptions o;
        // Port 0 lets the system pick a free port; Start returns the one it got.
        o.port = 0;
        o.bucket = dir_ / "bucket";
        o.threads = 2;
        // Zero lifts the per-address limit on writes, since this setup sends several from one
        // address.
        o.writesPerMinute = 0;
        service_ = std::make_unique<LevelService>(o, *store_);
        port_ = service_->Start();
        httplib::Client c("127.0.0.1", port_);
        for (auto [id, name, artist] : {std::tuple{"BR1", "Moonlight Run", "Luna Keys"},
                                        {"BR2", "Neon <Skies>", "The Tilers"}}) {
            LevelInfo l = testing::EditorLevel(id, name);
            l.artist = artist;
            // Each level gets a creator of its own, because a second publish under the same name
            // would need the secret answered to the first.
            l.creator = std::string("maker") + id;
            // 95 seconds must appear on the page as 1:35.
            l.duration = 95;
            ASSERT_EQ(c.Post("/publishV2", ToJson(l), "application/json")->status, 200);
        }
        // This single play is where the page's "1 play" comes from.
        c.Post("/play?file=BR2", "{}", "application/json");
        ASSERT_EQ(
            c.Post("/submitScore", ToJson(ScoreInfo{"BR2", "Speedy Sam", 10}), "application/json")
                ->status,
            200);
    }
    void TearDown() override {
        if (service_)
            service_->Stop();
    }

    // Runs Chromium on `path` of the service with `what` ("--dump-dom" or a screenshot);
    // returns its standard output.
    std::string Chromium(const std::string& what, const std::string& path) {
        // The counter gives profile0, profile1 and so on, so no cache or lock left by one run
        // reaches the next.
        std::string profile = (dir_ / ("profile" + std::to_string(runs_++))).string();
        // The URL stands in single quotes so that the shell leaves "?" and "&" alone; `path` must
        // therefore hold no single quote, and `what` is not quoted at all. Chromium refuses to run
        // as root with its sandbox on, hence the extra switch. Its stderr goes to a log file to
        // keep the returned text pure DOM.
        std::string cmd = std::string("timeout 120 ") + kChromium + " --headless" +
                          (geteuid() == 0 ? " --no-sandbox" : "") +
                          " --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --hide-scrollbars"
                          " --user-data-dir=" +
                          profile + " --window-size=1100,900 " + what +
                          " 'http://127.0.0.1:" + std::to_string(port_) + path + "' 2>" +
                          (dir_ / "chromium.log").string();
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p)
            return out;
        char buf[4096];
        size_t n;
        // Reads to the end of the output before pclose, so the browser is never cut off while
        // still writing.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
        return out;
    }

    // Declared first and so destroyed last, after the service and the store that keep files in it.
    zv::testing::TempDir dir_{"zorvane-browser"};
    std::unique_ptr<LevelStore> store_;
    std::unique_ptr<LevelService> service_;
    int port_ = 0;
    int runs_ = 0;
};

TEST_F(BrowserTest, RendersTheListsWithEveryLevelsFacts) {
    std::string dom = Chromium("--dump-dom", "/");
    // Stops here when no page came back, rather than reporting each missing text below.
    ASSERT_NE(dom.find("<html"), std::string::npos) << dom.substr(0, 500);
    for (const char* text : {"Zorvane levels", "New levels", "Moonlight Run", "Luna Keys",
                             "by makerBR1", "Neon &lt;Skies&gt;", "The Tilers", "INSANE", "1:35",
                             "1 play", "<code>BR1</code>", "Copy code", "Trending", "Picks"})
        EXPECT_NE(dom.find(text), std::string::npos) << text;
    // The page's own text came through as text, not as markup.
    EXPECT_EQ(dom.find("<skies>"), std::string::npos);

    std::string board = Chromium("--dump-dom", "/?board=BR2");
    EXPECT_NE(board.find("Leaderboard of Neon &lt;Skies&gt;"), std::string::npos);
    EXPECT_NE(board.find("Speedy Sam"), std::string::npos);
    // The lower-case code must still find BR1, and the result must leave the other level out.
    std::string found = Chromium("--dump-dom", "/?code=br1");
    EXPECT_NE(found.find("Moonlight Run"), std::string::npos);
    EXPECT_EQ(found.find("The Tilers"), std::string::npos);
}

TEST_F(BrowserTest, ScreenshotShowsAStyledPage) {
    std::string png = (dir_ / "page.png").string();
    // The result is the file, so the returned output is dropped; a failed run shows up when
    // ReadPng finds no image.
    Chromium("--screenshot=" + png, "/");
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPng(png, w, h, rgba)) << "no screenshot; see " << (dir_ / "chromium.log");
    EXPECT_EQ(w, 1100);
    EXPECT_EQ(h, 900);
    // The sky gradient, white cards and coloured text: many colours, none covering it all.
    std::set<uint32_t> colours;
    // Counts the pixels that have the same colour as the top left one.
    size_t firstSame = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        // Packs red, green and blue into one number so the set can count distinct colours; alpha
        // is left out.
        uint32_t c = uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
        colours.insert(c);
        firstSame += rgba[i] == rgba[0] && rgba[i + 1] == rgba[1] && rgba[i + 2] == rgba[2];
    }
    EXPECT_GT(colours.size(), 200u);
    // Four bytes make a pixel, so at 1100 by 900 the limit is half of 990000, or 495000 pixels.
    EXPECT_LT(firstSame, rgba.size() / 4 / 2);
    // The top of the page is the game's sky blue, not white.
    EXPECT_LT(rgba[0], 160);
    EXPECT_GT(rgba[2], 200);
}

}  // namespace
}  // namespace zv::server
