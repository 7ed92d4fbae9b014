/*
 * Keeps one group of the player's levels for the whole process, read from the record store on
 * first use. Loading, replacing and resetting all work on the single slot in installedGroup, while
 * saving writes whichever object it is called on. Changes to the list therefore stay in memory
 * until Save is called.
 */
#include "core/local_level_group.h"

#include <algorithm>
#include <set>

#include "platform/store/record_store.h"

namespace zv {
namespace {

std::unique_ptr<LocalLevelGroup>& installedGroup() {
    static std::unique_ptr<LocalLevelGroup> g;
    return g;
}

}  // namespace

LocalLevelGroup& LocalLevelGroup::Instance() {
    auto& g = installedGroup();
    if (!g)
        g = std::make_unique<LocalLevelGroup>(Load());
    return *g;
}

LocalLevelGroup LocalLevelGroup::Load() {
    return store::Load(keyName, LocalLevelGroup{});
}

bool LocalLevelGroup::Save() const {
    return store::Save(keyName, *this);
}

bool LocalLevelGroup::Save(const store::StoreSettings& settings) const {
    return store::Save(keyName, *this, settings);
}

LocalLevelGroup LocalLevelGroup::LoadChecked(const store::StoreSettings& settings,
                                             const LocalLevelGroup& fallback) {
    return store::LoadChecked(keyName, fallback, settings);
}

LocalLevelGroup& LocalLevelGroup::Load(const store::StoreSettings& settings) {
    // Instance() supplies the fallback, so the default store's group may be loaded first.
    // LoadChecked finishes or throws before Replace starts.
    Replace(LoadChecked(settings, Instance()));
    return Instance();
}

// Assigns into the existing object, so references from Instance() stay valid; Reset is what ends
// them.
void LocalLevelGroup::Replace(LocalLevelGroup group) {
    auto& g = installedGroup();
    if (g)
        *g = std::move(group);
    else
        g = std::make_unique<LocalLevelGroup>(std::move(group));
}

std::string LocalLevelGroup::UniqueTimeId(int64_t unixSeconds) const {
    std::set<std::string> taken;
    for (const LevelInfo& l : levelInfos)
        taken.insert(l.id);
    // Earlier times are raised to kLevelCodeEpoch. If the codes of s and s+1 are taken, the result
    // is the code of s+2.
    int64_t s = std::max(unixSeconds, kLevelCodeEpoch);
    while (taken.count(LevelCode(s)))
        ++s;
    return LevelCode(s);
}

void LocalLevelGroup::Reset() {
    installedGroup().reset();
}

}  // namespace zv
