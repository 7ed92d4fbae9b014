// Fuzz target for the encrypted store: any bytes in the store's file must give an entry,
// an absent key or a damaged-file report, never a crash, a hang or unbounded memory. A
// damaged file is moved aside byte for byte and never overwritten; reading a good file
// never changes it, and a later write keeps its entries.
//
// Input: one mode byte, then the body. An even mode byte puts the body in the file as it
// is; an odd one seals the body as the file's content with the fuzzer's password, so the
// fuzzer also reaches what comes after decryption.
#include <openssl/evp.h>
#include <stdlib.h>  // mkdtemp

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/os/settings.h"
#include "platform/store/store.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "fuzz-password";
// Files name their own key rounds; more than this only makes the fuzzer slow.
constexpr uint32_t kCheapRounds = 64;
constexpr uint32_t kMaxRounds = 10'000'000;

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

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

std::vector<fs::path> Aside(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".damaged-") != std::string::npos)
            found.push_back(e.path());
    return found;
}

struct Root {
    fs::path data;     // the data folder
    fs::path outside;  // a folder beside it, as a file the player picked
};

const Root& Setup() {
    static const Root root = [] {
        std::string tmpl = (fs::temp_directory_path() / "zorvane-store-fuzz-XXXXXX").string();
        Check(mkdtemp(tmpl.data()) != nullptr);
        static const fs::path top = tmpl;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(top, ec);
        });
        Root r{top / "data", top / "picked"};
        fs::create_directories(r.data);
        fs::create_directories(r.outside);
        zv::log::SetStderr(false);
        zv::paths::SetDataDir(r.data);
        zv::Settings::Reset();
        // The fewest rounds the store writes, so each input costs microseconds.
        zv::Settings::Instance().Set("store.kdfIterations", int64_t{1});
        return r;
    }();
    return root;
}

// The store's file layout with a valid tag: what a writer holding the password makes of
// `plain`, even when it is not the JSON the store itself would write.
std::string SealWithPassword(const std::string& plain) {
    std::string out = {'Z', 'V', 'S', 'T', 1, 1, 0, 0, 0};
    out.append(16, 's');  // salt
    out.append(12, 'n');  // nonce
    unsigned char key[32];
    Check(PKCS5_PBKDF2_HMAC(kPassword, int(std::strlen(kPassword)),
                            reinterpret_cast<const unsigned char*>(out.data()) + 9, 16, 1,
                            EVP_sha256(), 32, key) == 1);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    std::string body(plain.size() + 16, '\0');
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    const auto* h = reinterpret_cast<const unsigned char*>(out.data());
    int len = 0, tail = 0;
    Check(EVP_EncryptInit_ex(c, EVP_aes_256_gcm(), nullptr, key, h + 25) == 1);
    Check(EVP_EncryptUpdate(c, nullptr, &len, h, int(out.size())) == 1);
    Check(EVP_EncryptUpdate(c, b, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                            int(plain.size())) == 1);
    Check(EVP_EncryptFinal_ex(c, b + len, &tail) == 1);
    Check(EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, b + plain.size()) == 1);
    EVP_CIPHER_CTX_free(c);
    return out + body;
}

// Keeps the key rounds a file names cheap while leaving the refused values (0 and too
// many) as they are, so their rejection is still reached.
void CheapenRounds(std::string& file) {
    if (file.size() < 9 || file.compare(0, 4, "ZVST") != 0)
        return;
    uint32_t rounds = 0;
    for (int i = 0; i < 4; ++i)
        rounds |= uint32_t(uint8_t(file[5 + i])) << (8 * i);
    if (rounds <= kCheapRounds || rounds > kMaxRounds)
        return;
    rounds = 1 + rounds % kCheapRounds;
    for (int i = 0; i < 4; ++i)
        file[5 + i] = char(uint8_t(rounds >> (8 * i)));
}

const char* const kKeys[] = {"ESUserSettings", "ESLocalLevels", ""};

// Reads every entry of a file and checks the store's promises for it.
void ReadAndCheck(const fs::path& dir, const std::string& file, bool inDataDir) {
    fs::create_directories(dir);
    const fs::path path = dir / "zorvane.store";
    Put(path, file);
    zv::store::StoreSettings settings{inDataDir ? fs::relative(path, Setup().data) : path,
                                      kPassword};
    Check(zv::store::FullPath(settings) == path);

    std::vector<zv::store::Entry> entries;
    for (const char* key : kKeys)
        entries.push_back(zv::store::Read(key, settings));
    const bool damaged = entries[0].status == zv::store::EntryStatus::Damaged;
    for (size_t i = 0; i < entries.size(); ++i) {
        const zv::store::Entry& e = entries[i];
        // One verdict for the whole file, with a reason; once moved aside it is gone.
        if (damaged && inDataDir && i > 0)
            Check(e.status == zv::store::EntryStatus::Missing);
        else
            Check((e.status == zv::store::EntryStatus::Damaged) == damaged);
        Check(e.status == zv::store::EntryStatus::Damaged ? !e.error.empty() : e.error.empty());
        if (e.status == zv::store::EntryStatus::Found)
            Check(!nlohmann::ordered_json::parse(e.json, nullptr, false).is_discarded());
    }
    const std::vector<std::string> keys = zv::store::Keys(settings);

    if (!damaged) {
        // A good file is read, never rewritten or moved.
        Check(Bytes(path) == file);
        Check(Aside(dir).empty());
        // A write keeps the entries that were there.
        std::vector<std::string> before;
        for (const auto& k : keys)
            before.push_back(zv::store::Read(k, settings).json);
        Check(zv::store::Write("fuzz", "[1]", settings));
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == "fuzz")
                continue;
            zv::store::Entry e = zv::store::Read(keys[i], settings);
            Check(e.status == zv::store::EntryStatus::Found && e.json == before[i]);
        }
        return;
    }

    const std::vector<fs::path> aside = Aside(dir);
    if (!inDataDir) {
        // A file picked from elsewhere is only reported.
        Check(aside.empty());
        Check(Bytes(path) == file);
        return;
    }
    // Kept aside once, byte for byte; the next write starts a new file beside it.
    Check(aside.size() == 1);
    Check(!fs::exists(path));
    Check(Bytes(aside[0]) == file);
    Check(keys.empty());
    Check(zv::store::Read(kKeys[0], settings).status == zv::store::EntryStatus::Missing);
    Check(zv::store::Write("fuzz", "[1]", settings));
    Check(Bytes(aside[0]) == file);
    Check(zv::store::Read("fuzz", settings).json == "[1]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const Root& root = Setup();
    std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string file = (data[0] & 1) ? SealWithPassword(body) : body;
    CheapenRounds(file);

    ReadAndCheck(root.data / "case", file, true);
    ReadAndCheck(root.outside, file, false);
    std::error_code ec;
    fs::remove_all(root.data / "case", ec);
    fs::remove_all(root.outside, ec);
    return 0;
}
