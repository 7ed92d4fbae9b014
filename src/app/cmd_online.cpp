// `zorvane online new|trending|picks [--json]`: one list of other players' levels as the
// level service sends it (with --json its records, without songs).
#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/args.h"
#include "app/online_run.h"
#include "core/service_records.h"
#include "online/level_service.h"

namespace zv::app {

int RunOnline(Args& args) {
    const bool json = args.Flag("--json");
    const std::vector<std::string> what = args.Positional();
    if (what.size() != 1)
        throw std::invalid_argument("online takes new, trending or picks");
    UserListType type;
    if (what[0] == "new")
        type = UserListType::New;
    else if (what[0] == "trending")
        type = UserListType::Trending;
    else if (what[0] == "picks")
        type = UserListType::OurPicks;
    else
        throw std::invalid_argument("online takes new, trending or picks, not " + what[0]);

    OnlineRun run;
    Task<std::vector<LevelInfo>> list = LevelService::Instance().RequestUserLevels(type);
    if (!run.Await([&] { return list.IsDone(); })) {
        std::fprintf(stderr, "the level service did not answer\n");
        return 1;
    }
    UserLevelsResponse answer{list.Result()};
    for (LevelInfo& l : answer.levelInfos)
        l.dataString.clear();
    // The game shows a failed list empty; only a fetched list is cached.
    if (answer.levelInfos.empty() && !LevelService::Instance().userListCache->count(type)) {
        std::fprintf(stderr, "the %s list could not be fetched\n", what[0].c_str());
        return 1;
    }
    if (json) {
        std::printf("%s\n", ToJson(answer).c_str());
        return 0;
    }
    for (const LevelInfo& l : answer.levelInfos)
        std::printf("%-16s %6d plays  %s - %s%s\n", l.id.c_str(), l.playCount, l.name.c_str(),
                    l.artist.c_str(), l.creator.empty() ? "" : (" by " + l.creator).c_str());
    return 0;
}

}  // namespace zv::app
