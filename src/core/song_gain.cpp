/*
 * Reads and writes the tab-separated table of song gains in decibels and turns a song's entry into
 * a playback factor. SongGain loads the shipped table once per process, so a table rewritten later
 * takes effect at the next start.
 */
#include "core/song_gain.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"

namespace zv {

std::map<std::string, double> ReadSongGains(const std::filesystem::path& table) {
    std::map<std::string, double> gains;
    std::ifstream in(table);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#' || line.rfind("file\t", 0) == 0)
            continue;
        const size_t tab = line.find('\t');
        double db = 0;
        // Without a tab the value is empty and fails to parse. Text after the number is not looked
        // at, and there is no lower limit on a gain.
        std::istringstream value(tab == std::string::npos ? "" : line.substr(tab + 1));
        if (tab == 0 || !(value >> db) || !std::isfinite(db) || db > kMaxSongGainDb) {
            log::Warning(table.string() + ":" + std::to_string(number) +
                         ": not a song and a gain of at most 12 dB; ignored");
            continue;
        }
        // The last row for a song wins.
        gains[line.substr(0, tab)] = db;
    }
    return gains;
}

void WriteSongGains(const std::filesystem::path& table, const std::map<std::string, double>& gains,
                    const std::string& note) {
    // Written beside the table and renamed over it, so a failed write leaves the old table intact.
    // The inner block closes the file before the rename.
    const std::filesystem::path temp = table.string() + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "# " << note << "\nfile\tgain_db\n";
        char buf[32];
        for (const auto& [file, db] : gains) {
            std::snprintf(buf, sizeof buf, "%.2f", db);
            out << file << '\t' << buf << '\n';
        }
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, table);
}

float SongGain(const LevelInfo& level) {
    static const std::map<std::string, double> gains =
        ReadSongGains(paths::AssetDir() / "catalogue" / kSongGainFile);
    if (level.levelInfoType != LevelInfoType::Remote || level.file.path.empty())
        return 1;
    const auto it = gains.find(std::filesystem::path(level.file.path).filename().string());
    // Decibels of amplitude: -20 gives 0.1, 6 gives about 2.
    return it == gains.end() ? 1.f : float(std::pow(10.0, it->second / 20));
}

}  // namespace zv
