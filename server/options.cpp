/*
 * Turns an operator's settings into a ServerConfig. A config file is first parsed into a plain
 * record whose initial values mean "not given", and only the members that were given are then
 * checked and copied over what the config already holds. The catalogue and listen address have
 * functions of their own, which the config file's path also goes through. Errors are thrown,
 * possibly after some settings have been changed, so a config that failed to load should be
 * dropped.
 */
#include "server/options.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/service_records.h"
#include "platform/midi/reader.h"
#include "platform/net/json_record.h"
#include "server/midi_check.h"

namespace zv::server {
namespace {

// An empty string or -1 marks a member the file did not set. A new setting needs such a marker, an
// entry in Fields and a step in ApplyConfigFile.
struct ConfigFile {
    std::string listen, db, bucket, remoteSettings, catalogue;
    int64_t maxBodyBytes = -1, maxMidiBytes = -1;
    int pageSize = -1, trendingDays = -1, playWindowSeconds = -1, threads = -1;
    int writesPerMinute = -1, requestDeadlineMs = -1;

    // Ties each JSON key to its member. The strings are the format operators write, so changing
    // one stops existing files from setting that value.
    template <class V>
    void Fields(V& v) {
        v("listen", listen);
        v("db", db);
        v("bucket", bucket);
        v("remoteSettings", remoteSettings);
        v("maxBodyBytes", maxBodyBytes);
        v("maxMidiBytes", maxMidiBytes);
        v("pageSize", pageSize);
        v("trendingDays", trendingDays);
        v("playWindowSeconds", playWindowSeconds);
        v("threads", threads);
        v("catalogue", catalogue);
        v("writesPerMinute", writesPerMinute);
        v("requestDeadlineMs", requestDeadlineMs);
    }
};

// `what` only names the kind of file in the error. An empty file gives an empty string here, and
// judging it is left to the parser.
std::string ReadText(const std::filesystem::path& file, const char* what) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("cannot read the ") + what + " " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Recognizes both URL schemes and the key=value form by its dbname. ApplyConfigFile needs this so
// that a connection string is not joined to a folder as if it were a file path.
bool IsPostgres(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0 ||
           db.find("dbname=") != std::string::npos;
}

// Leaves `into` alone for the -1 marker and refuses 0 and other negatives. Both parameters share
// the type T, so the target must have exactly the type of the value read.
template <class T>
void Positive(const char* name, T value, T& into) {
    if (value == T(-1))
        return;
    if (value <= 0)
        throw std::runtime_error(std::string(name) + " must be above 0");
    into = value;
}

}  // namespace

// Sets only what depends on the program's folder; everything else keeps the initial values of
// ServiceOptions.
ServerConfig DefaultConfig(const std::filesystem::path& programDir) {
    ServerConfig c;
    c.db = (programDir / "zorvane-levels.db").string();
    c.service.bucket = programDir / "bucket";
    return c;
}

void ApplyConfigFile(const std::filesystem::path& file, ServerConfig& config) {
    std::string text = ReadText(file, "config file");
    ConfigFile f;
    try {
        json::ReadInto(text, f);
    } catch (const std::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
    std::filesystem::path base = file.parent_path();
    // With /etc/zv/levels.json as the config file, "data/l.db" becomes /etc/zv/data/l.db. A config
    // file named without a folder has an empty base, which leaves paths relative to the current
    // folder.
    auto resolve = [&](const std::string& p) {
        std::filesystem::path path(p);
        return path.is_absolute() ? path : base / path;
    };
    if (!f.listen.empty())
        ApplyListen(f.listen, config.service);
    if (!f.db.empty())
        config.db = IsPostgres(f.db) ? f.db : resolve(f.db).string();
    if (!f.bucket.empty())
        config.service.bucket = resolve(f.bucket);
    if (!f.remoteSettings.empty())
        config.service.remoteSettings = resolve(f.remoteSettings);
    // The limits are size_t in the options but int64_t in the file, so they pass through signed
    // copies that Positive can compare and fill. An absent member writes the old limit back
    // unchanged.
    int64_t body = int64_t(config.service.maxBodyBytes),
            midi = int64_t(config.service.limits.maxMidiBytes);
    Positive("maxBodyBytes", f.maxBodyBytes, body);
    Positive("maxMidiBytes", f.maxMidiBytes, midi);
    config.service.maxBodyBytes = size_t(body);
    config.service.limits.maxMidiBytes = size_t(midi);
    Positive("pageSize", f.pageSize, config.service.pageSize);
    Positive("trendingDays", f.trendingDays, config.service.trendingDays);
    Positive("playWindowSeconds", f.playWindowSeconds, config.service.playWindowSeconds);
    Positive("threads", f.threads, config.service.threads);
    Positive("requestDeadlineMs", f.requestDeadlineMs, config.service.requestDeadlineMs);
    // Does not go through Positive because 0 is a valid value here, while -1 still means not
    // given.
    if (f.writesPerMinute < -1)
        throw std::runtime_error("writesPerMinute must be 0 (no limit) or more");
    if (f.writesPerMinute != -1)
        config.service.writesPerMinute = f.writesPerMinute;
    if (!f.catalogue.empty())
        LoadCatalogue(resolve(f.catalogue), config.service);
    if (config.service.pageSize > 500)
        throw std::runtime_error("pageSize must be 500 or less");
}

void LoadCatalogue(const std::filesystem::path& file, ServiceOptions& options) {
    std::string text = ReadText(file, "catalogue");
    UserLevelsResponse catalogue;
    try {
        FromJson(text, catalogue);
    } catch (const std::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
    // Entries without a localId or a song path are skipped, not refused. One unreadable song,
    // however, fails the whole load.
    for (const LevelInfo& level : catalogue.levelInfos) {
        if (level.localId.empty() || level.file.path.empty())
            continue;
        std::filesystem::path song = file.parent_path() / level.file.path;
        midi::ReadResult r = midi::ReadSongFile(song);
        if (!r)
            throw std::runtime_error(file.string() + ": " + song.string() + ": " + r.error);
        // The ceiling is worked out from the number of playable notes in the song. A localId
        // listed twice keeps the ceiling of its last entry.
        options.builtInLevels[level.localId] = ScoreCeiling(PlayableNotes(*r.song));
    }
}

void ApplyListen(const std::string& listen, ServiceOptions& options) {
    // The last colon separates the port, so a bracketed IPv6 host keeps its own: "[::1]:8780"
    // splits into "[::1]" and "8780", and the brackets are dropped below.
    size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == listen.size())
        throw std::invalid_argument("--listen takes HOST:PORT, e.g. 127.0.0.1:8780");
    std::string port = listen.substr(colon + 1);
    for (char c : port)
        if (c < '0' || c > '9')
            throw std::invalid_argument("--listen: the port is not a number");
    // Only digits are left by now, and at most five of them fit an int, so stoi cannot throw.
    // Longer text becomes 70000 merely to fail the next check.
    int p = port.size() <= 5 ? std::stoi(port) : 70000;
    if (p > 65535)
        throw std::invalid_argument("--listen: the port is above 65535");
    options.host = listen.substr(0, colon);
    if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']')
        options.host = options.host.substr(1, options.host.size() - 2);
    options.port = p;
}

}  // namespace zv::server
