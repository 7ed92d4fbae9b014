// `zorvane publish ID [--json]`: publishes one of the player's levels to the level service and
// prints its code; exit 1 with the reason when the service or the network refuses.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/args.h"
#include "app/online_run.h"
#include "core/local_level_group.h"
#include "online/level_service.h"
#include "platform/net/json_record.h"

namespace zv::app {

int RunPublish(Args& args) {
    const bool json = args.Flag("--json");
    const std::vector<std::string> ids = args.Positional();
    if (ids.size() != 1)
        throw std::invalid_argument("publish takes the ID of one of your levels");
    const std::string id = LevelService::NormaliseId(ids[0]);
    const LocalLevelGroup& group = LocalLevelGroup::Instance();
    const LevelInfo* level = nullptr;
    for (const LevelInfo& l : group.levelInfos)
        if (l.id == id)
            level = &l;
    if (!level) {
        std::fprintf(stderr, "none of your levels has the ID %s\n", id.c_str());
        return 1;
    }

    OnlineRun run;
    Task<PublishResult> publish = LevelService::Instance().Publish(*level);
    if (!run.Await([&] { return publish.IsDone(); })) {
        std::fprintf(stderr, "the level service did not answer\n");
        return 1;
    }
    const PublishResult& r = publish.Result();
    if (!r.ok && !r.reason.empty())
        std::fprintf(stderr, "%s\n", r.reason.c_str());
    if (json) {
        json::Json out = {{"id", r.level.id}, {"message", r.ok ? r.message : r.reason}};
        std::printf("%s\n", out.dump().c_str());
    } else if (r.ok) {
        std::printf("%s\n", r.level.id.c_str());
    }
    return r.ok ? 0 : 1;
}

}  // namespace zv::app
