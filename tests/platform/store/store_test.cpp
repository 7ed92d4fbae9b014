/*
 * Tests the sealed record store from the outside: values are saved and loaded by key, and the
 * bytes on disk are then inspected, altered or replaced to see how it recovers. A file that cannot
 * be read is moved aside if it lies in the data folder, and loading goes on with the previous
 * generation or the caller's fallback. The fixture gives each test its own data folder and clears
 * the pending loss notice, which outlives a test. One helper builds a store file by hand, to reach
 * content that the store refuses to write.
 */
#include "platform/store/store.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/os/settings.h"
#include "platform/store/record_store.h"
#include "tests/support/temp_dir.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;

// Fields is the one list of members, visited by reference, so it serves both saving and loading.
// The names in it are the JSON member names, and the initial values are what a member missing from
// a stored record takes.
struct Profile {
    int diamonds = 0;
    std::string creator;
    std::vector<std::string> unlocked;
    std::map<std::string, int> stars;
    float speed = 1.0f;
    template <class V>
    void Fields(V& v) {
        v("diamonds", diamonds);
        v("creator", creator);
        v("unlocked", unlocked);
        v("stars", stars);
        v("speed", speed);
    }
};

// Binary mode keeps the bytes as stored, and a missing file reads as an empty string.
std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Finds files the store has set aside by the mark in their names. It does not descend into
// subfolders, so pass the folder that held the damaged file.
std::vector<fs::path> Aside(const fs::path& dir) {
    std::vector<fs::path> found;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".damaged-") != std::string::npos)
            found.push_back(e.path());
    return found;
}

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        paths::SetDataDir(dir.path());
        Settings::Reset();
        log::SetStderr(false);
        TakeLossNotice();  // left by an earlier test
    }
    void TearDown() override { log::SetStderr(true); }

    Profile Sample() {
        Profile p;
        p.diamonds = 250;
        // The quotes and the two-byte UTF-8 letter test escaping in both directions.
        p.creator = "Ada \"the runner\" \xc3\xa9";
        p.unlocked = {"song-1", "song-2"};
        p.stars = {{"song-1", 3}};
        p.speed = 0.85f;
        return p;
    }

    testing::TempDir dir;
};

TEST_F(StoreTest, RoundTripsRecordsUnderTheirKeysInOneSealedFile) {
    ASSERT_TRUE(Save("ESUserSettings", Sample()));
    ASSERT_TRUE(Save("ESLocalLevels", std::vector<int>{4, 5}));

    fs::path file = FullPath(StoreSettings::Default());
    EXPECT_EQ(file, dir.path() / "zorvane.store");
    std::string sealed = Bytes(file);
    EXPECT_EQ(sealed.find("song-1"), std::string::npos)
        << "entries must not be readable in the file";
    EXPECT_EQ(sealed.find("ESUserSettings"), std::string::npos);

    Profile back = Load("ESUserSettings", Profile{});
    EXPECT_EQ(back.diamonds, 250);
    EXPECT_EQ(back.creator, Sample().creator);
    EXPECT_EQ(back.unlocked, Sample().unlocked);
    EXPECT_EQ(back.stars, Sample().stars);
    EXPECT_FLOAT_EQ(back.speed, 0.85f);
    EXPECT_EQ(Load("ESLocalLevels", std::vector<int>{}), (std::vector<int>{4, 5}));
    EXPECT_EQ(Load("absent", 7), 7);

    // Rewriting one entry keeps the others, and every write uses fresh salt and nonce.
    ASSERT_TRUE(Save("ESLocalLevels", std::vector<int>{6}));
    // Bytes 9 to 36 are the 16-byte salt and the 12-byte nonce, which follow a 9-byte header.
    EXPECT_NE(Bytes(file).substr(9, 28), sealed.substr(9, 28));
    EXPECT_EQ(Load("ESUserSettings", Profile{}).diamonds, 250);
    // The rewritten entry keeps its place: the order is that of the first saves.
    EXPECT_EQ(Keys(), (std::vector<std::string>{"ESUserSettings", "ESLocalLevels"}));
    EXPECT_TRUE(DeleteKey("ESLocalLevels"));
    EXPECT_FALSE(KeyExists("ESLocalLevels"));
    EXPECT_TRUE(KeyExists("ESUserSettings"));
}

TEST_F(StoreTest, ExplicitSettingsUseTheirOwnFileAndPassword) {
    // The folder out does not exist yet, and saving creates it. An absolute path is used as it
    // stands, while a relative one, as in the last check, is resolved under the data folder.
    StoreSettings backup{dir.path() / "out" / "ZorvaneBackup.txt", "Rv3Kd8Mw2Xq7Lp"};
    ASSERT_TRUE(Save("ESUserSettings", Sample(), backup));
    EXPECT_EQ(FullPath(backup), dir.path() / "out" / "ZorvaneBackup.txt");
    EXPECT_FALSE(fs::exists(FullPath(StoreSettings::Default())));
    EXPECT_EQ(Load("ESUserSettings", Profile{}, backup).diamonds, 250);
    EXPECT_EQ(FullPath({"nested/x.store", "p"}), dir.path() / "nested" / "x.store");
}

TEST_F(StoreTest, MissingMembersTakeTheRecordDefaultsNotTheFallback) {
    // The fallback replaces an absent record, not absent members, so creator comes back empty and
    // not as Sample's. A member the record does not know is ignored.
    ASSERT_TRUE(Write("p", R"({"diamonds":9,"unknownLater":[1]})"));
    Profile fallback = Sample();
    Profile p = Load("p", fallback);
    EXPECT_EQ(p.diamonds, 9);
    EXPECT_EQ(p.creator, "");
    EXPECT_FLOAT_EQ(p.speed, 1.0f);
}

// Each position stands for a part of the file: the key rounds, the salt, the nonce,
// the sealed entries and the tag.
TEST_F(StoreTest, AFlippedByteIsDetectedReportedAndTheFileKeptAside) {
    // The 0 stands for the last byte, whose position depends on the file's length.
    for (size_t offset : {5u, 12u, 30u, 40u, 0u}) {
        SCOPED_TRACE(offset);
        fs::path file = FullPath(StoreSettings::Default());
        // Each round starts with no store, no previous generation and nothing set aside, so the
        // one file counted below belongs to this round.
        fs::remove(file);
        fs::remove(fs::path(file.string() + ".previous"));  // no generation to fall back to
        for (auto& a : Aside(dir.path()))
            fs::remove(a);
        ASSERT_TRUE(Save("ESUserSettings", Sample()));
        std::string bytes = Bytes(file);
        size_t at = offset == 0 ? bytes.size() - 1 : offset;
        // Flipping one bit is sure to change the byte. The header is authenticated along with the
        // entries, so a change there is noticed too.
        bytes[at] = char(bytes[at] ^ 0x01);
        Put(file, bytes);

        log::Capture logged;
        Profile p = Load("ESUserSettings", Profile{});
        EXPECT_EQ(p.diamonds, 0) << "falls back";
        EXPECT_TRUE(logged.Contains("cannot be read")) << logged.text();
        auto aside = Aside(dir.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(Bytes(aside[0]), bytes) << "the damaged file is kept as it was";
        EXPECT_FALSE(fs::exists(file));
        std::optional<std::string> notice = TakeLossNotice();
        ASSERT_TRUE(notice) << "the player is told";
        EXPECT_NE(notice->find(aside[0].string()), std::string::npos) << *notice;
        EXPECT_FALSE(TakeLossNotice()) << "once";

        // The next save starts afresh and leaves the kept file alone.
        ASSERT_TRUE(Save("ESUserSettings", Sample()));
        EXPECT_EQ(Load("ESUserSettings", Profile{}).diamonds, 250);
        EXPECT_EQ(Bytes(aside[0]), bytes);
    }
}

TEST_F(StoreTest, AnotherPasswordCannotReadAndNothingIsOverwritten) {
    StoreSettings mine{"levels.store", "first-password"};
    StoreSettings other{"levels.store", "second-password"};
    ASSERT_TRUE(Save("k", Sample(), mine));
    std::string original = Bytes(FullPath(mine));

    // A write under the wrong password moves the unreadable file aside before writing.
    ASSERT_TRUE(Save("k", 1, other));
    auto aside = Aside(dir.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Bytes(aside[0]), original);
    EXPECT_EQ(Load("k", 0, other), 1);
}

TEST_F(StoreTest, ADamagedFileOutsideTheDataFolderIsReportedButNotMoved) {
    testing::TempDir elsewhere;
    StoreSettings picked{elsewhere / "backup.txt", "Rv3Kd8Mw2Xq7Lp"};
    Put(FullPath(picked), "this is not a backup");

    EXPECT_EQ(Load("ESUserSettings", Profile{}, picked).diamonds, 0);
    EXPECT_TRUE(fs::exists(FullPath(picked)));
    EXPECT_TRUE(Aside(elsewhere.path()).empty());
    // Load hides the reason behind the fallback; LoadChecked throws it.
    try {
        LoadChecked("ESUserSettings", Profile{}, picked);
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("not a store file"), std::string::npos) << e.what();
    }
    // Only an absent key in a good file gives the fallback.
    ASSERT_TRUE(Save("other", 1, StoreSettings{elsewhere / "good.txt", "pw"}));
    EXPECT_EQ(LoadChecked("ESUserSettings", Sample(), StoreSettings{elsewhere / "good.txt", "pw"})
                  .diamonds,
              250);
}

TEST_F(StoreTest, AnEntryOfTheWrongShapeFallsBackAndACopyIsKept) {
    // Valid JSON, but diamonds is text where a number is due. The caller gets the whole fallback,
    // with its 250, and not a half-filled record.
    ASSERT_TRUE(Write("ESUserSettings", R"({"diamonds":"many"})"));
    log::Capture logged;
    EXPECT_EQ(Load("ESUserSettings", Sample()).diamonds, 250);
    EXPECT_TRUE(logged.Contains("member 'diamonds'")) << logged.text();
    // The file itself can still be read, so a copy goes aside and the original stays.
    EXPECT_EQ(Aside(dir.path()).size(), 1u);
    EXPECT_TRUE(fs::exists(FullPath(StoreSettings::Default()))) << "the good file stays in place";
    EXPECT_THROW(LoadChecked("ESUserSettings", Sample(), StoreSettings::Default()), Error);
}

TEST_F(StoreTest, AnInterruptedWriteLeavesThePreviousContentReadable) {
    ASSERT_TRUE(Save("ESUserSettings", Sample()));
    fs::path file = FullPath(StoreSettings::Default());
    fs::path tmp = file;
    tmp += ".tmp";

    // A crash mid-write leaves a partial temporary file; the store itself is untouched.
    std::string half = Bytes(file).substr(0, 20);
    // Saving writes to this neighbouring name and then puts the result in the store's place, so a
    // leftover is ignored by loading and gone after the next save.
    Put(tmp, half);
    EXPECT_EQ(Load("ESUserSettings", Profile{}).diamonds, 250);
    Profile more = Sample();
    more.diamonds = 300;
    ASSERT_TRUE(Save("ESUserSettings", more));
    EXPECT_EQ(Load("ESUserSettings", Profile{}).diamonds, 300);
    EXPECT_FALSE(fs::exists(tmp));

    // A write that cannot finish reports failure and changes nothing.
    fs::create_directory(tmp);
    log::Capture logged;
    more.diamonds = 999;
    EXPECT_FALSE(Save("ESUserSettings", more));
    EXPECT_TRUE(logged.Contains("cannot create")) << logged.text();
    EXPECT_EQ(Load("ESUserSettings", Profile{}).diamonds, 300);
    EXPECT_TRUE(Aside(dir.path()).empty());
}

// What someone holding the password could write: the file layout around any content.
std::string SealedByHand(const std::string& plain, const std::string& password) {
    // The last four of these nine bytes are the number of key rounds, low byte first, here 1. Salt
    // and nonce bring the part ahead of the entries to 37 bytes.
    std::string out = {'Z', 'V', 'S', 'T', 1, 1, 0, 0, 0};
    out.append(28, 'x');  // salt, then nonce
    // Points into out, which must not change until the sealing is done.
    const auto* h = reinterpret_cast<const unsigned char*>(out.data());
    unsigned char key[32];
    // The salt starts at offset 9, and the single round has to match the header or the store would
    // derive another key. EXPECT is used because ASSERT cannot return from a function that yields
    // a value.
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), h + 9, 16, 1, EVP_sha256(),
                                32, key),
              1);
    // GCM output is as long as its input, and the 16-byte tag goes right after it.
    std::string body(plain.size() + 16, '\0');
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int len = 0, tail = 0;
    // The order matters: first the key and the 12-byte nonce at offset 25, then the 37 leading
    // bytes as authenticated data, which give no output, then the text. The tag exists only after
    // the final call. The chain stops at the first failure, and the context is freed either way.
    bool ok = EVP_EncryptInit_ex(c, EVP_aes_256_gcm(), nullptr, key, h + 25) == 1 &&
              EVP_EncryptUpdate(c, nullptr, &len, h, int(out.size())) == 1 &&
              EVP_EncryptUpdate(c, b, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                                int(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(c, b + len, &tail) == 1 &&
              EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, b + plain.size()) == 1;
    EVP_CIPHER_CTX_free(c);
    EXPECT_TRUE(ok);
    return out + body;
}

// Entries are written out recursively: nesting deep enough to exhaust the stack must be
// refused, in a file that authenticates and in a write.
TEST_F(StoreTest, ADamagedFileFallsBackToThePreviousGeneration) {
    // The second save keeps the first file as the previous generation: 250 diamonds there, 900 in
    // the store.
    fs::path file = FullPath(StoreSettings::Default());
    Profile first = Sample();
    ASSERT_TRUE(Save("ESUserSettings", first));
    Profile second = Sample();
    second.diamonds = 900;
    ASSERT_TRUE(Save("ESUserSettings", second));
    fs::path previous = file.string() + ".previous";
    ASSERT_TRUE(fs::exists(previous));

    std::string bytes = Bytes(file);
    // The sealed entries start at byte 37, so byte 40 lies among them and the file no longer
    // authenticates.
    bytes[40] = char(bytes[40] ^ 0x10);
    Put(file, bytes);
    log::Capture logged;
    EXPECT_EQ(Load("ESUserSettings", Profile{}).diamonds, 250) << "the previous generation";
    EXPECT_TRUE(logged.Contains("previous generation")) << logged.text();
    EXPECT_FALSE(TakeLossNotice()) << "nothing was lost for good";
    ASSERT_EQ(Aside(dir.path()).size(), 1u);
    EXPECT_EQ(Bytes(Aside(dir.path())[0]), bytes);

    // The next save builds on that generation, not on an empty profile.
    ASSERT_TRUE(Save("other", 7));
    EXPECT_EQ(Load("ESUserSettings", Profile{}).diamonds, 250);
    EXPECT_EQ(Load("other", 0), 7);
}

TEST_F(StoreTest, OnlyARegularFileOfSaneSizeInsideTheDataFolderIsUsed) {
    // A store.file reaching outside the data folder is refused for the default file.
    testing::TempDir elsewhere;
    Put(elsewhere / "victim", "precious");
    // An absolute path, a climb out of the folder, the folder itself and a device all give the
    // default name instead. Each element is a std::string because the braced list needs a single
    // element type.
    for (std::string bad : {(elsewhere / "victim").string(), std::string("../victim"),
                            std::string("."), std::string("/dev/null")}) {
        Settings::Instance().Set("store.file", bad);
        EXPECT_EQ(FullPath(StoreSettings::Default()), dir / "zorvane.store") << bad;
    }
    ASSERT_TRUE(Save("k", 1));
    EXPECT_EQ(Bytes(elsewhere / "victim"), "precious");
    Settings::Instance().Set("store.file", std::string("sub/mine.store"));
    EXPECT_EQ(FullPath(StoreSettings::Default()), dir / "sub/mine.store");

    // A FIFO is neither waited on nor replaced; an oversized file is not read whole.
    fs::path fifo = dir / "fifo.store";
    // Opening a FIFO for reading normally waits for a writer, so a store that opened it like a
    // plain file would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    StoreSettings pipe{fifo, "pw"};
    EXPECT_EQ(Read("k", pipe).status, EntryStatus::Damaged);
    EXPECT_FALSE(Save("k", 1, pipe));
    EXPECT_TRUE(fs::is_fifo(fifo));
    // Seeking one byte past 64 MiB and writing one more gives a file of 64 MiB and two bytes
    // without writing the rest. The stream closes at the end of its statement, before the read.
    StoreSettings huge{"huge.store", "pw"};
    { std::ofstream(dir / "huge.store", std::ios::binary).seekp((64 << 20) + 1).put('x'); }
    Entry e = Read("k", huge);
    EXPECT_EQ(e.status, EntryStatus::Damaged);
    EXPECT_NE(e.error.find("more than the limit"), std::string::npos) << e.error;
}

TEST_F(StoreTest, DeeplyNestedContentIsRefusedNotFollowed) {
    // A depth of 2 gives "[[]]".
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    StoreSettings s = StoreSettings::Default();
    fs::path file = FullPath(s);
    // Sealed with the store's own password, the file authenticates and is refused for its content
    // alone.
    const std::string deep = SealedByHand("{\"k\":" + nested(200000) + "}", s.password);
    Put(file, deep);
    log::Capture logged;
    Entry e = Read("k");
    EXPECT_EQ(e.status, EntryStatus::Damaged);
    EXPECT_NE(e.error.find("nested too deeply"), std::string::npos) << e.error;
    ASSERT_EQ(Aside(dir.path()).size(), 1u);
    EXPECT_EQ(Bytes(Aside(dir.path())[0]), deep);

    // Sealed by hand, a file of ordinary depth reads as the store's own would.
    Put(file, SealedByHand("{\"k\":" + nested(256) + "}", s.password));
    EXPECT_EQ(Read("k").json, nested(256));

    EXPECT_FALSE(Write("k", nested(200000)));
    EXPECT_FALSE(Write("k", nested(257)));
    EXPECT_TRUE(logged.Contains("nested too deeply")) << logged.text();
    EXPECT_EQ(Read("k").json, nested(256));
    ASSERT_TRUE(Write("k", nested(256)));
    EXPECT_EQ(Read("k").json, nested(256));
}

}  // namespace
}  // namespace zv::store
