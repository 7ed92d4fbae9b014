/*
 * Exercises the desktop services: browsing folders, picking and exporting files, sharing a picture
 * with text, opening web pages and rumbling a gamepad. Files are real but live in temporary
 * folders, while the parts that would reach outside, such as the program launcher and the rumble
 * device, are replaced by recorders that the tests read back. The picker, the share service and
 * the haptics are process-wide instances, so their tests reset them at the start and at the end.
 * Picks and exports give back tasks, which Choose or Cancel completes at once, with no engine
 * frames in between.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/os/browser.h"
#include "platform/os/file_picker.h"
#include "platform/os/haptics.h"
#include "platform/os/sdl/sdl_services.h"
#include "platform/os/share.h"
#include "tests/support/temp_dir.h"

namespace zv::os {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders as well, so a whole tree can be laid out with one call per file.
void Touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// A trailing slash marks folders, so one list comparison checks names, order and kind together.
std::vector<std::string> Names(const FileBrowser& b) {
    std::vector<std::string> n;
    for (const auto& e : b.entries())
        n.push_back(e.name + (e.folder ? "/" : ""));
    return n;
}

using V = std::vector<std::string>;

TEST(FileBrowser, ListsFoldersThenMatchingFilesIgnoringCaseAndHiddenOnes) {
    testing::TempDir dir;
    Touch(dir / "b.MID");
    Touch(dir / "a.midi");
    Touch(dir / "notes.txt");
    Touch(dir / ".hidden.mid");
    Touch(dir / "Songs" / "c.mid");
    Touch(dir / "archive" / "x.txt");
    // The filter takes extensions with or without the leading dot.
    FileBrowser b({"mid", ".midi"}, dir.path());
    // Ignoring case matters twice: "archive" sorts before "Songs", though a capital S has the
    // lower character code, and "b.MID" matches "mid".
    EXPECT_EQ(Names(b), (V{"archive/", "Songs/", "a.midi", "b.MID"}));
    ASSERT_TRUE(b.Open(dir / "Songs"));
    EXPECT_EQ(Names(b), V{"c.mid"});
    ASSERT_TRUE(b.Up());
    // The browser reports its folder in canonical form, so the expected path has to be resolved
    // too, in case the temporary folder is reached through a link.
    EXPECT_EQ(b.folder(), fs::weakly_canonical(dir.path()));
    EXPECT_FALSE(b.Open(dir / "missing"));
    EXPECT_EQ(b.folder(), fs::weakly_canonical(dir.path())) << "a failed open changes nothing";

    // A MIME type works as a filter as well: text/plain lets notes.txt through.
    FileBrowser text({"text/plain"}, dir.path());
    EXPECT_EQ(Names(text), (V{"archive/", "Songs/", "notes.txt"}));
    // With the last argument set, files are left out whatever their type; this is the mode that
    // Export uses.
    FileBrowser folders({}, dir.path(), true);
    EXPECT_EQ(Names(folders), (V{"archive/", "Songs/"}));
}

TEST(FilePicker, ACommandLineFileIsTakenFirstThenTheBrowserDecides) {
    testing::TempDir dir;
    Touch(dir / "song.mid");
    Touch(dir / "other.txt");
    FilePicker::Reset();
    FilePicker& picker = FilePicker::Instance();
    picker.startFolder = dir.path();
    // other.txt stands first but does not fit the filter of the first pick, so song.mid is taken.
    picker.AddCommandLineFiles({dir / "other.txt", dir / "song.mid"});

    Task<fs::path> first = picker.PickFile({"mid", "midi"});
    // Done at once: no browser was opened and nobody had to choose.
    ASSERT_TRUE(first.IsDone());
    EXPECT_EQ(first.Result(), dir / "song.mid");
    EXPECT_FALSE(picker.busy());

    int opened = 0;
    auto sub = picker.opened.Subscribe([&] { ++opened; });
    // The command-line file was used up by the first pick, so the same filter now opens the
    // browser.
    Task<fs::path> second = picker.PickFile({"mid"});
    EXPECT_TRUE(picker.busy());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Names(*picker.browser()), V{"song.mid"});
    // The refused pick completes straight away with an empty path, and the one already open goes
    // on.
    EXPECT_TRUE(picker.PickFile({"mid"}).Result().empty())
        << "a second pick while busy gets nothing";
    // Cancelling completes the task with an empty path, so code waiting for it is not left
    // hanging.
    picker.Cancel();
    ASSERT_TRUE(second.IsDone());
    EXPECT_TRUE(second.Result().empty());
    EXPECT_FALSE(picker.busy());

    Task<fs::path> third = picker.PickFile({"txt"});
    picker.Choose(dir / "other.txt");
    EXPECT_EQ(third.Result(), dir / "other.txt");
    EXPECT_EQ(picker.CheckPermission(), StoragePermission::Granted);
    FilePicker::Reset();
}

TEST(FilePicker, ExportCopiesIntoThePickedFolderWithoutReplacingAnything) {
    testing::TempDir dir;
    Touch(dir / "data" / "ZorvaneBackup_01.txt", "new");
    Touch(dir / "out" / "ZorvaneBackup_01.txt", "old");
    FilePicker::Reset();
    FilePicker& picker = FilePicker::Instance();
    // Nothing is copied yet: the export waits for a folder, and Choose then does the copying.
    Task<ExportResult> t = picker.Export(dir / "data" / "ZorvaneBackup_01.txt");
    EXPECT_TRUE(picker.browser()->foldersOnly());
    picker.Choose(dir / "out");
    ASSERT_TRUE(t.IsDone());
    ExportResult r = t.Result();
    ASSERT_TRUE(r.ok) << r.error;
    // The name is taken in the target folder, so a " (2)" goes in before the extension.
    EXPECT_EQ(r.path, dir / "out" / "ZorvaneBackup_01 (2).txt");
    std::ifstream old(dir / "out" / "ZorvaneBackup_01.txt");
    std::string kept;
    old >> kept;
    EXPECT_EQ(kept, "old");

    Task<ExportResult> cancelled = picker.Export(dir / "data" / "ZorvaneBackup_01.txt");
    picker.Cancel();
    EXPECT_FALSE(cancelled.Result().ok);
    // A source that does not exist is reported through ok, not by an exception.
    EXPECT_FALSE(CopyInto(dir / "nothing.txt", dir / "out").ok);
    FilePicker::Reset();
}

TEST(Share, SavesAReadablePngAndCopiesTheText) {
    testing::TempDir dir;
    ShareService::Reset();
    ShareService& share = ShareService::Instance();
    share.folder = dir.path();
    ShareService::SetClipboard(std::make_unique<MemoryClipboard>());
    // Three by two pixels at four bytes each make 24 bytes, row by row from the top left; bytes 0
    // and 3 are the first pixel's red and alpha.
    Image img{3, 2, std::vector<uint8_t>(3 * 2 * 4, 0)};
    img.rgba[0] = 255;  // a red top-left pixel
    img.rgba[3] = 255;
    ShareResult r = share.Share("Play My Level", "use the code AB12CD", img);
    EXPECT_TRUE(r.textCopied);
    // Title and text are joined by a line break; further down, an empty title adds none.
    EXPECT_EQ(share.clipboard().GetText(), "Play My Level\nuse the code AB12CD");
    ASSERT_FALSE(r.picture.empty());

    png_image read{};
    // libpng wants the version set before the header is read. The format is chosen after that and
    // before the buffer is sized, since PNG_IMAGE_SIZE depends on it.
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&read, r.picture.c_str()));
    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    read.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(pixels, img.rgba);

    // Without a window the system clipboard keeps the text itself.
    ShareService::SetClipboard(MakeSdlClipboard());
    log::SetStderr(false);
    EXPECT_TRUE(share.Share("", "text only", std::nullopt).picture.empty());
    EXPECT_EQ(share.clipboard().GetText(), "text only");
    // Two by two pixels need 16 bytes and there are three, so no picture is written.
    EXPECT_TRUE(share.Share("", "bad", Image{2, 2, {1, 2, 3}}).picture.empty());
    log::SetStderr(true);
    ShareService::Reset();
}

TEST(Browser, OpensOnlyWebAddressesAsOneArgument) {
    std::vector<std::vector<std::string>> launched;
    SetLauncher([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    log::SetStderr(false);
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.org/privacy", true},
        {"HTTP://example.org", true},
        {"http://example.org:8080/a?b=c#d", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https://:80/x", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--help", false},
        {"-https://example.org", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        launched.clear();
        EXPECT_EQ(OpenUrl(c.url), c.opens);
        if (c.opens) {
            EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", c.url}}));
        } else {
            EXPECT_TRUE(launched.empty());
        }
    }
    // A launcher that reports failure makes OpenUrl fail too, even for a good address.
    SetLauncher([](const std::vector<std::string>&) { return false; });
    EXPECT_FALSE(OpenUrl("https://example.org"));
    log::SetStderr(true);
    SetLauncher({});
}

TEST(Browser, OpensShippedPagesOnlyFromInsideTheAssetFolder) {
    testing::TempDir dir;
    // The space in the folder name is there on purpose: it must appear as %20 in the file address.
    const std::filesystem::path assets = dir.path() / "share dir";
    std::filesystem::create_directories(assets / "legal");
    std::ofstream(assets / "legal" / "terms.html") << "<p>terms</p>";
    std::ofstream(dir.path() / "outside.html") << "<p>outside</p>";
    // The asset folder is a process-wide setting, so the old one is kept and put back at the end.
    const std::filesystem::path before = paths::AssetDir();
    paths::SetAssetDir(assets);
    std::vector<std::vector<std::string>> launched;
    SetLauncher([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    log::SetStderr(false);
    // In turn: a page that does not exist, one that exists but lies outside the folder, a folder
    // instead of a file, and no name at all.
    for (const char* refused : {"legal/missing.html", "../outside.html", "legal", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(OpenAssetPage(refused));
    }
    EXPECT_TRUE(launched.empty());
    ASSERT_TRUE(OpenAssetPage("legal/terms.html"));
    const std::string canonical =
        std::filesystem::weakly_canonical(assets / "legal" / "terms.html").string();
    std::string expected = "file://" + canonical;
    // Nine is the length of "share dir"; the rest of the path is expected unchanged.
    expected.replace(expected.find("share dir"), 9, "share%20dir");
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", expected}}));
    // A deployment's address takes the shipped page's place.
    launched.clear();
    EXPECT_TRUE(OpenPage("https://example.org/terms", "legal/terms.html"));
    EXPECT_EQ(launched.at(0).at(1), "https://example.org/terms");
    log::SetStderr(true);
    // The recorder holds a reference to a local of this test, so it must be removed before the
    // test returns.
    SetLauncher({});
    paths::SetAssetDir(before);
}

struct FakePad : RumbleDevice {
    // The list belongs to the test, because the pad itself is handed over to Haptics.
    std::vector<Rumble>* played;
    explicit FakePad(std::vector<Rumble>* p) : played(p) {}
    bool Play(const Rumble& r) override {
        played->push_back(r);
        return true;
    }
};

TEST(Haptics, PresetsRumbleAPadOnlyWhenEnabledAndNotReleased) {
    Haptics::Reset();
    Haptics& h = Haptics::Instance();
    EXPECT_FALSE(h.Play(HapticPreset::HeavyImpact)) << "no pad: nothing";

    std::vector<Rumble> played;
    h.SetDevice(std::make_unique<FakePad>(&played));
    EXPECT_TRUE(h.Play(HapticPreset::HeavyImpact));
    h.SetEnabled(false);
    EXPECT_FALSE(h.Play(HapticPreset::SoftImpact));
    h.SetEnabled(true);
    // Release silences the pad even though haptics are enabled; Init makes it play again without a
    // new device.
    h.Release();
    EXPECT_FALSE(h.Play(HapticPreset::Failure));
    h.Init();
    EXPECT_TRUE(h.Play(HapticPreset::Failure));
    // Five presets were asked for, but the calls without a pad, while disabled and after the
    // release did not reach it.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].low, RumbleOf(HapticPreset::HeavyImpact).low);
    EXPECT_GT(RumbleOf(HapticPreset::Failure).milliseconds,
              RumbleOf(HapticPreset::LightImpact).milliseconds);
    for (auto p : {HapticPreset::LightImpact, HapticPreset::SoftImpact, HapticPreset::HeavyImpact,
                   HapticPreset::RigidImpact, HapticPreset::Success, HapticPreset::Failure})
        EXPECT_GT(RumbleOf(p).milliseconds, 0u);
    Haptics::Reset();
}

}  // namespace
}  // namespace zv::os
