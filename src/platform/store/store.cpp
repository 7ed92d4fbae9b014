#include "platform/store/store.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/regular_file.h"
#include "platform/os/settings.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// File layout: magic, version, PBKDF2 rounds (little endian), salt, nonce, then the
// sealed JSON object of all entries followed by the GCM tag. The header is authenticated
// too, so changing the rounds or the salt is detected like any other change.
constexpr char kMagic[4] = {'Z', 'V', 'S', 'T'};
constexpr uint8_t kVersion = 1;
constexpr size_t kSalt = 16, kNonce = 12, kTag = 16, kKey = 32;
constexpr size_t kHeader = sizeof(kMagic) + 1 + 4 + kSalt + kNonce;
// Refuses files that would make opening them take minutes.
constexpr uint32_t kMaxRounds = 10'000'000;
// Entries are written back out recursively; far deeper than any record nests, and far
// shallower than what would exhaust the stack.
constexpr int kMaxDepth = 256;
constexpr const char* kDefaultFile = "zorvane.store";
// Far above any profile; a file this large is not one the store wrote.
constexpr size_t kMaxFileBytes = 64u << 20;

using Key = std::array<unsigned char, kKey>;

std::mutex& storeMutex() {
    static std::mutex m;
    return m;
}

// Deriving a key is slow on purpose; a read after a write with the same salt reuses it.
struct KeyCache {
    std::string password;
    std::string salt;
    uint32_t rounds = 0;
    Key key{};
    bool valid = false;
};
KeyCache& keyCache() {
    static KeyCache c;
    return c;
}

bool DeriveKey(const std::string& password, const unsigned char* salt, uint32_t rounds, Key& key) {
    KeyCache& c = keyCache();
    std::string saltText(reinterpret_cast<const char*>(salt), kSalt);
    if (c.valid && c.rounds == rounds && c.salt == saltText && c.password == password) {
        key = c.key;
        return true;
    }
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt, int(kSalt), int(rounds),
                          EVP_sha256(), int(kKey), key.data()) != 1)
        return false;
    c.password = password;
    c.salt = std::move(saltText);
    c.rounds = rounds;
    c.key = key;
    c.valid = true;
    return true;
}

struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

bool Seal(const std::string& plain, const std::string& password, uint32_t rounds,
          std::string& out) {
    out.assign(kHeader, '\0');
    auto* h = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(h, kMagic, sizeof(kMagic));
    h[4] = kVersion;
    for (int i = 0; i < 4; ++i)
        h[5 + i] = uint8_t(rounds >> (8 * i));
    unsigned char* salt = h + 9;
    unsigned char* nonce = salt + kSalt;
    if (RAND_bytes(salt, int(kSalt)) != 1 || RAND_bytes(nonce, int(kNonce)) != 1)
        return false;
    Key key;
    if (!DeriveKey(password, salt, rounds, key))
        return false;

    CipherCtx c;
    int len = 0;
    std::string body(plain.size() + kTag, '\0');
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    bool ok =
        c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(kNonce), nullptr) == 1 &&
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
        EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(out.data()),
                          int(kHeader)) == 1 &&
        EVP_EncryptUpdate(c.ctx, b, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                          int(plain.size())) == 1;
    int tail = 0;
    ok = ok && EVP_EncryptFinal_ex(c.ctx, b + len, &tail) == 1 &&
         EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, int(kTag), b + plain.size()) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok)
        return false;
    out += body;
    return true;
}

// The plain text, or the reason it cannot be had.
bool Open(const std::string& sealed, const std::string& password, std::string& plain,
          std::string& why) {
    if (sealed.size() < kHeader + kTag || std::memcmp(sealed.data(), kMagic, sizeof(kMagic)) != 0) {
        why = "not a store file";
        return false;
    }
    auto* h = reinterpret_cast<const unsigned char*>(sealed.data());
    if (h[4] != kVersion) {
        why = "unknown store version " + std::to_string(h[4]);
        return false;
    }
    uint32_t rounds = 0;
    for (int i = 0; i < 4; ++i)
        rounds |= uint32_t(h[5 + i]) << (8 * i);
    if (rounds == 0 || rounds > kMaxRounds) {
        why = "implausible key rounds " + std::to_string(rounds);
        return false;
    }
    const unsigned char* salt = h + 9;
    const unsigned char* nonce = salt + kSalt;
    Key key;
    if (!DeriveKey(password, salt, rounds, key)) {
        why = "key derivation failed";
        return false;
    }
    size_t n = sealed.size() - kHeader - kTag;
    const unsigned char* body = h + kHeader;
    plain.assign(n, '\0');
    auto* p = reinterpret_cast<unsigned char*>(plain.data());
    CipherCtx c;
    int len = 0, tail = 0;
    bool ok = c.ctx &&
              EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(kNonce), nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
              EVP_DecryptUpdate(c.ctx, nullptr, &len, h, int(kHeader)) == 1 &&
              EVP_DecryptUpdate(c.ctx, p, &len, body, int(n)) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, int(kTag),
                                  const_cast<unsigned char*>(body + n)) == 1 &&
              EVP_DecryptFinal_ex(c.ctx, p + len, &tail) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        plain.clear();
        why = "authentication failed (damaged, changed, or another password)";
        return false;
    }
    return true;
}

// JSON text, discarded when it is not JSON; `tooDeep` when it nests beyond `maxDepth`.
Json ParseShallow(const std::string& text, int maxDepth, bool& tooDeep) {
    tooDeep = false;
    return Json::parse(
        text,
        [&tooDeep, maxDepth](int depth, Json::parse_event_t, Json&) {
            tooDeep = tooDeep || depth > maxDepth;
            return true;
        },
        false);
}

enum class FileState { Missing, Ok, Damaged, Unreadable };

struct Opened {
    FileState state = FileState::Missing;
    Json entries = Json::object();
    std::string error;
    bool keptAside = false;  // a damaged file renamed out of the way: a write may start afresh
};

Opened OpenFile(const fs::path& path, const std::string& password) {
    Opened o;
    FileText file = ReadRegularFile(path, kMaxFileBytes);
    switch (file.problem) {
        case FileProblem::None:
            break;
        case FileProblem::Missing:
            return o;
        case FileProblem::TooLarge:
            // A regular file, so it may be kept aside like any damaged one.
            o.state = FileState::Damaged;
            o.error = file.error;
            return o;
        case FileProblem::NotRegular:
        case FileProblem::Unreadable:
            // Never renamed or replaced: it may be a device or someone else's file.
            o.state = FileState::Unreadable;
            o.error = file.error;
            return o;
    }
    std::string plain;
    if (!Open(*file.bytes, password, plain, o.error)) {
        o.state = FileState::Damaged;
        return o;
    }
    bool tooDeep = false;
    o.entries = ParseShallow(plain, kMaxDepth, tooDeep);
    OPENSSL_cleanse(plain.data(), plain.size());
    if (tooDeep || o.entries.is_discarded() || !o.entries.is_object()) {
        o.entries = Json::object();
        o.state = FileState::Damaged;
        o.error = tooDeep ? "the sealed content is nested too deeply"
                          : "the sealed content is not a JSON object";
        return o;
    }
    o.state = FileState::Ok;
    return o;
}

std::string UtcStamp() {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// A free name beside `path` for a damaged copy; never one that exists.
fs::path AsideName(const fs::path& path) {
    fs::path base = path;
    base += ".damaged-" + UtcStamp();
    fs::path candidate = base;
    std::error_code ec;
    for (int n = 2; fs::exists(candidate, ec); ++n) {
        candidate = base;
        candidate += '-';
        candidate += std::to_string(n);
    }
    return candidate;
}

// The last good generation of a file, kept beside it by each write.
fs::path PreviousOf(const fs::path& path) {
    fs::path p = path;
    p += ".previous";
    return p;
}

std::mutex& noticeMutex() {
    static std::mutex m;
    return m;
}
std::optional<std::string>& lossNotice() {
    static std::optional<std::string> n;
    return n;
}

void NoticeLoss(const std::string& text) {
    std::lock_guard lock(noticeMutex());
    lossNotice() = text;
}

bool InsideDataDir(const fs::path& path) {
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(paths::DataDir(), ec);
    fs::path p = fs::weakly_canonical(path, ec);
    auto [d, q] = std::mismatch(dir.begin(), dir.end(), p.begin(), p.end());
    return d == dir.end();
}

// Moves (or copies) a file out of the way of the next write. False when it stays put.
bool KeepAside(const fs::path& path, bool copy, const std::string& why, fs::path* where = nullptr) {
    fs::path aside = AsideName(path);
    if (where)
        *where = aside;
    std::error_code ec;
    if (copy)
        fs::copy_file(path, aside, fs::copy_options::none, ec);
    else
        fs::rename(path, aside, ec);
    if (ec) {
        log::Error("store: " + path.string() + " cannot be read (" + why +
                   ") and could not be kept aside: " + ec.message());
        return false;
    }
    log::Error("store: " + path.string() + " cannot be read (" + why + "); kept as " +
               aside.string());
    return true;
}

bool WriteAtomically(const fs::path& path, const std::string& bytes, std::string& error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::path tmp = path;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + tmp.string() + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write " + tmp.string() + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = "cannot flush " + tmp.string() + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path.string() + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// The newest generation when it opens, else the previous one. A damaged newest file inside
// the data folder is kept aside either way; when no generation opens, the player is told
// where the damaged copy is. `fromPrevious` is set when the entries come from the previous
// generation.
Opened OpenGenerations(const fs::path& path, const std::string& password, bool& fromPrevious) {
    fromPrevious = false;
    Opened o = OpenFile(path, password);
    if (o.state == FileState::Ok || o.state == FileState::Unreadable)
        return o;
    fs::path aside;
    bool inside = InsideDataDir(path);
    if (o.state == FileState::Damaged) {
        if (!inside) {
            // Files the player picked from elsewhere are only reported, never moved.
            log::Error("store: " + path.string() + " cannot be read: " + o.error);
            return o;
        }
        if (!KeepAside(path, false, o.error, &aside))
            return o;  // still in place: writing over it must not go on
    }
    Opened previous = OpenFile(PreviousOf(path), password);
    if (previous.state == FileState::Ok) {
        if (o.state == FileState::Damaged)
            log::Warning("store: using the previous generation " + PreviousOf(path).string());
        fromPrevious = true;
        return previous;
    }
    if (o.state == FileState::Missing)
        return o;
    NoticeLoss(
        "Your saved progress could not be read, so a fresh profile was started. The "
        "damaged copy is kept at " +
        aside.string() + ".");
    o.keptAside = true;
    return o;
}

// Opens the file for a change: the current entries, or an empty set when there is no
// usable file (a damaged one is moved aside first). False when writing must not go on.
bool OpenForChange(const fs::path& path, const std::string& password, Json& entries,
                   bool& keepCurrent) {
    bool fromPrevious = false;
    Opened o = OpenGenerations(path, password, fromPrevious);
    keepCurrent = o.state == FileState::Ok && !fromPrevious;
    switch (o.state) {
        case FileState::Ok:
            entries = std::move(o.entries);
            return true;
        case FileState::Missing:
            entries = Json::object();
            return true;
        case FileState::Damaged:
            if (o.keptAside) {
                entries = Json::object();
                return true;
            }
            log::Error("store: not writing over " + path.string() + ": " + o.error);
            return false;
        case FileState::Unreadable:
            log::Error("store: not writing " + path.string() + ": " + o.error);
            return false;
    }
    return false;
}

// Hard-links the current file as the previous generation, replacing the old one atomically.
void KeepPrevious(const fs::path& path) {
    fs::path previous = PreviousOf(path), temp = previous;
    temp += ".tmp";
    ::unlink(temp.c_str());
    std::error_code ec;
    if (::link(path.c_str(), temp.c_str()) != 0)
        fs::copy_file(path, temp, fs::copy_options::overwrite_existing, ec);
    if (ec || ::rename(temp.c_str(), previous.c_str()) != 0) {
        log::Warning("store: cannot keep the previous generation of " + path.string());
        ::unlink(temp.c_str());
    }
}

bool Commit(const fs::path& path, const std::string& password, const Json& entries,
            bool keepCurrent) {
    int64_t rounds = Settings::Instance().Integer("store.kdfIterations");
    if (rounds < 1)
        rounds = 1;
    if (rounds > int64_t(kMaxRounds))
        rounds = kMaxRounds;
    std::string plain = entries.dump();
    std::string sealed;
    bool ok = Seal(plain, password, uint32_t(rounds), sealed);
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!ok) {
        log::Error("store: encryption failed for " + path.string());
        return false;
    }
    std::string error;
    if (keepCurrent)
        KeepPrevious(path);
    if (!WriteAtomically(path, sealed, error)) {
        log::Error("store: " + error);
        return false;
    }
    return true;
}

}  // namespace

StoreSettings StoreSettings::Default() {
    const Settings& s = Settings::Instance();
    fs::path file = s.Text("store.file");
    // The setting names a file in the data folder; anything reaching out of it would have
    // the store rename and replace a file that is not its own.
    if (file.empty() || !InsideDataDir(paths::DataDir() / file) ||
        fs::weakly_canonical(paths::DataDir() / file) == fs::weakly_canonical(paths::DataDir())) {
        static std::once_flag warned;
        std::call_once(warned, [&] {
            log::Error("store: store.file \"" + file.string() +
                       "\" is not a file inside the data folder; using " + kDefaultFile);
        });
        file = kDefaultFile;
    }
    return {file, s.Text("store.password")};
}

std::optional<std::string> TakeLossNotice() {
    std::lock_guard lock(noticeMutex());
    std::optional<std::string> n = std::move(lossNotice());
    lossNotice().reset();
    return n;
}

std::filesystem::path FullPath(const StoreSettings& settings) {
    if (settings.path.is_absolute())
        return settings.path;
    return paths::DataDir() / settings.path;
}

Entry Read(const std::string& key, const StoreSettings& settings) {
    std::lock_guard lock(storeMutex());
    fs::path path = FullPath(settings);
    bool fromPrevious = false;
    Opened o = OpenGenerations(path, settings.password, fromPrevious);
    Entry e;
    switch (o.state) {
        case FileState::Missing:
            return e;
        case FileState::Ok: {
            auto it = o.entries.find(key);
            if (it == o.entries.end())
                return e;
            e.status = EntryStatus::Found;
            e.json = it->dump();
            return e;
        }
        case FileState::Damaged:
            break;
        case FileState::Unreadable:
            log::Error("store: " + o.error);
            break;
    }
    e.status = EntryStatus::Damaged;
    e.error = path.filename().string() + ": " + o.error;
    return e;
}

bool Write(const std::string& key, const std::string& json, const StoreSettings& settings) {
    bool tooDeep = false;
    // One level less: the entry sits inside the file's object.
    Json value = ParseShallow(json, kMaxDepth - 1, tooDeep);
    if (value.is_discarded() || tooDeep) {
        log::Error("store: entry \"" + key + "\" is " +
                   (tooDeep ? "nested too deeply" : "not JSON") + "; not written");
        return false;
    }
    std::lock_guard lock(storeMutex());
    fs::path path = FullPath(settings);
    Json entries;
    bool keepCurrent = false;
    if (!OpenForChange(path, settings.password, entries, keepCurrent))
        return false;
    entries[key] = std::move(value);
    return Commit(path, settings.password, entries, keepCurrent);
}

bool KeyExists(const std::string& key, const StoreSettings& settings) {
    return Read(key, settings).status == EntryStatus::Found;
}

bool DeleteKey(const std::string& key, const StoreSettings& settings) {
    std::lock_guard lock(storeMutex());
    fs::path path = FullPath(settings);
    Json entries;
    bool keepCurrent = false;
    if (!OpenForChange(path, settings.password, entries, keepCurrent))
        return false;
    if (!entries.contains(key))
        return true;
    entries.erase(key);
    return Commit(path, settings.password, entries, keepCurrent);
}

std::vector<std::string> Keys(const StoreSettings& settings) {
    std::lock_guard lock(storeMutex());
    bool fromPrevious = false;
    Opened o = OpenGenerations(FullPath(settings), settings.password, fromPrevious);
    std::vector<std::string> keys;
    for (auto it = o.entries.begin(); it != o.entries.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

void ReportBadEntry(const std::string& key, const StoreSettings& settings, const std::string& why) {
    std::lock_guard lock(storeMutex());
    fs::path path = FullPath(settings);
    std::string what = "entry \"" + key + "\": " + why;
    if (InsideDataDir(path))
        KeepAside(path, true, what);
    else
        log::Error("store: " + path.string() + ": " + what);
}

}  // namespace zv::store
