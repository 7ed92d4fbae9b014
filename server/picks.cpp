/*
 * Keeps the Picks list as one JSON document under the bucket. Adding or removing an entry reads
 * the whole list, changes it in memory and writes all of it back through a temporary file and a
 * rename. Text that does not parse throws before any write, so a malformed file stays as it was.
 */
#include "server/picks.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zv::server {

std::filesystem::path PicksFile(const std::filesystem::path& bucket) {
    return bucket / "caches" / "picks.json";
}

UserLevelsResponse ReadPicks(const std::filesystem::path& bucket) {
    UserLevelsResponse picks;
    std::ifstream in(PicksFile(bucket), std::ios::binary);
    if (!in)
        return picks;
    std::stringstream text;
    text << in.rdbuf();
    try {
        FromJson(text.str(), picks);
    } catch (const std::exception& e) {
        // Puts the path in front of the parser's message, so that the operator learns which file
        // to mend.
        throw std::runtime_error(PicksFile(bucket).string() + ": " + e.what());
    }
    return picks;
}

void WritePicks(const std::filesystem::path& bucket, const UserLevelsResponse& picks) {
    std::filesystem::path file = PicksFile(bucket);
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::path temp = file;
    // The name holds the process id, so two processes do not share a temporary file. It sits
    // beside the target because a rename replaces a file only within one filesystem.
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << ToJson(picks);
        // Pushes out the buffered bytes, so that a full disk shows in the check below instead of
        // being lost when the stream closes.
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write " + temp.string());
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp);
        throw std::runtime_error("cannot replace " + file.string() + ": " + ec.message());
    }
}

std::string AddPick(LevelStore& store, const std::filesystem::path& bucket, const std::string& id) {
    std::optional<LevelInfo> level = store.Read(id);
    if (!level)
        throw std::runtime_error("no published level with id " + id);
    level->dataString.clear();
    UserLevelsResponse picks = ReadPicks(bucket);
    // A pick that is already listed is overwritten where it stands, so refreshing it does not
    // change the order.
    auto it = std::find_if(picks.levelInfos.begin(), picks.levelInfos.end(),
                           [&](const LevelInfo& l) { return l.id == id; });
    bool had = it != picks.levelInfos.end();
    if (had)
        *it = std::move(*level);
    else
        picks.levelInfos.push_back(std::move(*level));
    WritePicks(bucket, picks);
    return (had ? "refreshed " : "added ") + id + "; " + std::to_string(picks.levelInfos.size()) +
           " picks";
}

std::string RemovePick(const std::filesystem::path& bucket, const std::string& id) {
    UserLevelsResponse picks = ReadPicks(bucket);
    size_t before = picks.levelInfos.size();
    std::erase_if(picks.levelInfos, [&](const LevelInfo& l) { return l.id == id; });
    if (picks.levelInfos.size() == before)
        return id + " is not a pick; nothing changed";
    WritePicks(bucket, picks);
    return "removed " + id + "; " + std::to_string(picks.levelInfos.size()) + " picks";
}

}  // namespace zv::server
