// Records in the encrypted store: Save and Load of anything json_record.h can write.
// Include this only in .cpp files: it pulls in the JSON library.
#pragma once
#include <string>
#include <utility>

#include "platform/net/json_record.h"
#include "platform/store/store.h"

namespace zv::store {

template <class T>
bool Save(const std::string& key, const T& value,
          const StoreSettings& settings = StoreSettings::Default()) {
    return Write(key, json::Write(value), settings);
}

// The stored record, or `fallback` when the key is absent or cannot be read. Members the
// stored entry lacks take the record's own defaults, not the fallback's.
template <class T>
T Load(const std::string& key, T fallback,
       const StoreSettings& settings = StoreSettings::Default()) {
    Entry e = Read(key, settings);
    if (e.status != EntryStatus::Found)
        return fallback;
    try {
        T value{};
        json::ReadInto(e.json, value);
        return value;
    } catch (const json::Error& err) {
        ReportBadEntry(key, settings, err.what());
        return fallback;
    }
}

// Like Load, but a damaged file or entry throws Error with the reason (an import of a
// backup file shows it); only an absent key gives the fallback.
template <class T>
T LoadChecked(const std::string& key, T fallback, const StoreSettings& settings) {
    Entry e = Read(key, settings);
    if (e.status == EntryStatus::Missing)
        return fallback;
    if (e.status == EntryStatus::Damaged)
        throw Error(e.error);
    try {
        T value{};
        json::ReadInto(e.json, value);
        return value;
    } catch (const json::Error& err) {
        ReportBadEntry(key, settings, err.what());
        throw Error(std::string("entry \"") + key + "\": " + err.what());
    }
}

}  // namespace zv::store
