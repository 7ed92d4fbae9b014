// The player's own levels: one persisted list of level records, stored beside the
// profile and carried in its backup file. The editor's operations on the list build
// on this.
#pragma once
#include <memory>
#include <vector>

#include "core/level_info.h"
#include "platform/store/store.h"

namespace zv {

class LocalLevelGroup {
  public:
    static constexpr const char* keyName = "ESLocalLevels";

    // In creation order.
    std::vector<LevelInfo> levelInfos;

    // The loaded group, loaded on first use.
    static LocalLevelGroup& Instance();
    // The group under keyName in the default store; empty when there is none (a damaged
    // entry is kept aside by the store and reported).
    static LocalLevelGroup Load();
    // Stores the group under keyName; false, with the reason logged, when nothing was written.
    bool Save() const;
    bool Save(const store::StoreSettings& settings) const;
    // The group in the file; `fallback` when the file has no entry. Throws store::Error
    // when the file or the entry cannot be read.
    static LocalLevelGroup LoadChecked(const store::StoreSettings& settings,
                                       const LocalLevelGroup& fallback);
    // Replaces the loaded group with the one in the file (the current one when the file
    // has none) and returns it; throws like LoadChecked, leaving the current group.
    static LocalLevelGroup& Load(const store::StoreSettings& settings);
    // Makes `group` the loaded one.
    static void Replace(LocalLevelGroup group);
    // The time id (LevelCode) of `unixSeconds`, moved on a second at a time past every id
    // already in the group, so two levels made in one second still differ.
    std::string UniqueTimeId(int64_t unixSeconds) const;
    // Forgets the loaded group (tests); the next Instance() loads again.
    static void Reset();

    template <class V>
    void Fields(V& v) {
        v("levelInfos", levelInfos);
    }
};

}  // namespace zv
