/*
 * Builds the songs and level records that server tests publish, and finds a database for the
 * requested backend. BackendDb returns a file path for SQLite; for PostgreSQL it goes through
 * PostgresConnInfo to a cluster that is created on first use and shared by the process. Failures
 * there are not thrown but come back as an empty string with a reason, so a caller must check the
 * result before connecting.
 */
#include "fixtures.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/base64.h"
#include "server/db.h"

namespace zv::server::testing {

// Writes the file byte by byte. Keys climb from 60 to 71 and then start over, so any note count
// stays in range, and zero notes still give a track with its end event.
std::vector<uint8_t> SmallSong(int notes) {
    std::vector<uint8_t> track;
    for (int i = 0; i < notes; ++i) {
        uint8_t key = uint8_t(60 + i % 12);
        for (uint8_t b : {uint8_t(0x00), uint8_t(0x90), key, uint8_t(100)})
            track.push_back(b);
        // The bytes 0x83 0x60 are a variable-length delay: 3 * 128 + 96 = 480 ticks, one quarter
        // note at the header's division of 0x01E0 = 480.
        for (uint8_t b : {uint8_t(0x83), uint8_t(0x60), uint8_t(0x80), key, uint8_t(0)})
            track.push_back(b);
    }
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00})
        track.push_back(b);
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                              0,   0,   1,   0x01, 0xE0, 'M', 'T', 'r', 'k'};
    // Taken only after the end event is appended, because the length must cover it. Four notes
    // give 4 * 9 + 4 = 40 bytes, written high byte first as 00 00 00 28.
    uint32_t n = uint32_t(track.size());
    for (int s = 24; s >= 0; s -= 8)
        f.push_back(uint8_t(n >> s));
    f.insert(f.end(), track.begin(), track.end());
    return f;
}

// Only id and name vary, so records differ just where a test asks for it. The song travels as
// base64 text, the form a user-defined level uses.
LevelInfo EditorLevel(const std::string& id, const std::string& name) {
    LevelInfo l;
    l.id = id;
    l.name = name;
    l.artist = "Tester";
    l.creator = "BraveOtter417";
    l.levelInfoType = LevelInfoType::UserDefined;
    l.hardness = LevelDifficulty::Insane;
    l.dataString = EncodeBase64(SmallSong());
    l.createdAt = "2026-12-22T10:00:00";
    return l;
}

namespace {

// Initialises and starts a cluster listening only on a Unix socket in its own folder, and
// stops it when the test process ends. As root it runs the server as the postgres user,
// which PostgreSQL requires.
class Cluster {
  public:
    // Each step that fails stores its reason and returns with conninfo still empty. The object
    // counts as constructed even then, so the destructor still removes a folder made before the
    // failure.
    Cluster() {
        std::filesystem::path bin;
        // Newest version first, and the first folder that contains initdb wins.
        for (const char* v : {"17", "16", "15", "14", "13"}) {
            std::filesystem::path b = std::string("/usr/lib/postgresql/") + v + "/bin";
            if (std::filesystem::exists(b / "initdb")) {
                bin = b;
                break;
            }
        }
        if (bin.empty()) {
            why = "no PostgreSQL server binaries under /usr/lib/postgresql";
            return;
        }
        // mkdtemp replaces the X characters in place, so the string must be writable and holds the
        // real path afterwards.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zorvane-pg-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            why = "cannot make a folder for the cluster";
            return;
        }
        dir_ = tmpl;
        std::string as;
        if (geteuid() == 0) {
            passwd* pg = getpwnam("postgres");
            if (!pg) {
                why = "running as root and there is no postgres user to run the server as";
                return;
            }
            // The commands below will run as postgres, which must be able to write in a folder
            // that root created.
            if (chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0) {
                why = "cannot hand the cluster folder to the postgres user";
                return;
            }
            as = "runuser -u postgres -- ";
        }
        std::string d = dir_.string();
        std::string init = as + (bin / "initdb").string() + " -D " + d +
                           "/data -A trust -U postgres -N -E UTF8 >" + d + "/initdb.log 2>&1";
        if (std::system(init.c_str()) != 0) {
            why = "initdb failed (see " + d + "/initdb.log)";
            return;
        }
        // Kept as a member because the destructor needs the same user prefix and data folder to
        // stop the server.
        ctl_ = as + (bin / "pg_ctl").string() + " -D " + d + "/data";
        // The -w flag waits until the server is ready, so a connection string is never handed out
        // too early. With no TCP address, the port number only names the socket file inside the
        // folder and cannot clash with another server.
        std::string start = ctl_ + " -w -s -l " + d +
                            "/server.log -o \"-c listen_addresses='' -k " + d +
                            " -c fsync=off -c max_connections=50\" start >/dev/null 2>&1";
        if (std::system(start.c_str()) != 0) {
            why = "the PostgreSQL server did not start (see " + d + "/server.log)";
            return;
        }
        started_ = true;
        conninfo = "host=" + d + " port=5432 dbname=postgres user=postgres";
    }

    ~Cluster() {
        // The server must be down before its files go. An immediate stop skips the orderly
        // shutdown, which is fine for data deleted right after.
        if (started_)
            std::system((ctl_ + " -m immediate -s stop >/dev/null 2>&1").c_str());
        // With an error code remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }

    // After construction exactly one of the two is non-empty.
    std::string conninfo, why;

  private:
    std::filesystem::path dir_;
    std::string ctl_;
    bool started_ = false;
};

}  // namespace

std::string PostgresConnInfo(std::string& why) {
    // Built on the first call and destroyed at normal process exit. A failed start is remembered
    // too, so later calls return the same reason without trying again.
    static Cluster cluster;
    why = cluster.why;
    return cluster.conninfo;
}

// Any name other than "sqlite" means PostgreSQL. Each such call drops the shared tables, so a test
// must not call it again while it still needs its earlier data.
std::string BackendDb(const std::string& backend, const std::filesystem::path& dir,
                      std::string& why) {
    if (backend == "sqlite")
        return (dir / "levels.db").string();
    std::string conninfo = PostgresConnInfo(why);
    if (conninfo.empty())
        return "";
    // One cluster serves the whole process: start every test from empty tables.
    OpenPostgres(conninfo)->Run(
        "DROP TABLE IF EXISTS levels, play_days, scores, level_ceilings, users, play_window", {});
    return conninfo;
}

}  // namespace zv::server::testing
