/*
 * Checks how settings get their values: from a table of defaults, then from a JSON file, then from
 * values set in code. The file is either one given by name or settings.json in the data folder.
 * Entries that do not fit are logged and skipped, so the default stays. The settings are one
 * process-wide instance, which the fixture resets around each test.
 */
#include "platform/os/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "tests/support/temp_dir.h"

namespace zv {
namespace {

class SettingsTest : public ::testing::Test {
  protected:
    // The data folder is pointed at an empty temporary one before the reset, so settings made
    // afterwards do not pick up a file from the real one.
    void SetUp() override {
        paths::SetDataDir(dir.path());
        Settings::Reset();
        log::SetStderr(false);
    }
    void TearDown() override {
        Settings::Reset();
        log::SetStderr(true);
    }
    testing::TempDir dir;
};

TEST_F(SettingsTest, DefaultsComeFromOneTableAndEveryKeyReadsInItsType) {
    const Settings& s = Settings::Instance();
    for (const auto& e : Settings::Defaults()) {
        SCOPED_TRACE(e.key);
        // The index follows the order of the variant's types: bool, integer, floating point, then
        // text. Asking through the matching getter must give back the table's value.
        switch (e.value.index()) {
            case 0:
                EXPECT_EQ(s.Flag(e.key), std::get<bool>(e.value));
                break;
            case 1:
                EXPECT_EQ(s.Integer(e.key), std::get<int64_t>(e.value));
                break;
            case 2:
                EXPECT_EQ(s.Number(e.key), std::get<double>(e.value));
                break;
            default:
                EXPECT_EQ(s.Text(e.key), std::get<std::string>(e.value));
                break;
        }
    }
    EXPECT_EQ(s.Text("backup.password").size(), 14u);
    // An unknown key and a known key read as the wrong type throw different exceptions.
    EXPECT_THROW(s.Text("no.such.key"), std::invalid_argument);
    EXPECT_THROW(s.Integer("store.password"), std::logic_error);
}

TEST_F(SettingsTest, TheDataFolderFileOverridesAndBadEntriesAreLoggedAndIgnored) {
    // Entries are judged one by one: the bad type and the unknown key do not spoil the two good
    // ones.
    std::ofstream(dir / "settings.json") << R"({"levels.baseUrl": "https://levels.example.org",
        "ads.fillRate": 0, "store.kdfIterations": "lots", "made.up": 1})";
    // Capturing starts before the file is chosen, so complaints made while it is loaded are
    // caught.
    log::Capture logged;
    Settings::SetConfigFile({});  // the data folder's own file
    const Settings& s = Settings::Instance();
    EXPECT_EQ(s.Text("levels.baseUrl"), "https://levels.example.org");
    EXPECT_EQ(s.Number("ads.fillRate"), 0.0) << "an integer is a fine number";
    EXPECT_EQ(s.Integer("store.kdfIterations"), 20000);
    EXPECT_TRUE(logged.Contains("\"store.kdfIterations\"")) << logged.text();
    EXPECT_TRUE(logged.Contains("unknown key \"made.up\"")) << logged.text();
}

TEST_F(SettingsTest, AConfigFileGivenByNameWinsAndItsAbsenceIsReported) {
    std::ofstream(dir / "settings.json") << R"({"push.appId": "from-data-dir"})";
    std::ofstream(dir / "deploy.json") << R"({"push.appId": "from-config"})";
    Settings::SetConfigFile(dir / "deploy.json");
    EXPECT_EQ(Settings::Instance().Text("push.appId"), "from-config");

    log::Capture logged;
    // When the named file is absent, the lookup does not fall back on settings.json in the data
    // folder: "from-data-dir" does not come back.
    Settings::SetConfigFile(dir / "absent.json");
    EXPECT_EQ(Settings::Instance().Text("push.appId"), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(logged.Contains("absent.json"));

    std::ofstream(dir / "broken.json") << "{ nope";
    Settings::SetConfigFile(dir / "broken.json");
    EXPECT_EQ(Settings::Instance().Text("push.appId"), "00000000-0000-0000-0000-000000000000");

    // An integer is accepted for a floating-point key and read back as 1.0, just as from a file;
    // text is refused.
    Settings::Instance().Set("ads.fillRate", int64_t{1});
    EXPECT_EQ(Settings::Instance().Number("ads.fillRate"), 1.0);
    EXPECT_THROW(Settings::Instance().Set("ads.fillRate", std::string("x")), std::logic_error);
}

TEST_F(SettingsTest, AFifoOrADeviceInPlaceOfTheFileIsRefusedWithoutWaiting) {
    // Nobody ever writes to the FIFO: opening it for reading the usual way would hang.
    ASSERT_EQ(::mkfifo((dir / "settings.json").c_str(), 0600), 0);
    log::Capture logged;
    Settings::SetConfigFile({});
    EXPECT_EQ(Settings::Instance().Text("store.file"), "zorvane.store");
    EXPECT_TRUE(logged.Contains("not a regular file")) << logged.text();

    // Reading this device to its end would go on for ever, so it has to be turned down before any
    // reading.
    Settings::SetConfigFile("/dev/zero");
    EXPECT_EQ(Settings::Instance().Text("store.file"), "zorvane.store");
    EXPECT_TRUE(logged.Contains("/dev/zero")) << logged.text();
}

}  // namespace
}  // namespace zv
