/*
 * Loads the catalogue asset with its songs for the game, and repairs, measures, checks and
 * rewrites it for authoring. A game load runs from LoadLevelGroupAsync through LoadRoutine, hosted
 * on a hidden engine object, to LoadAsset and ReadLevelGroup; the result lands in
 * LevelGroupController::levelGroup and prices are scaled before the task completes. Authoring
 * starts from the same ReadLevelGroup, because the duration and extras passes need the song bytes
 * and WriteLevelGroup needs the source text it keeps. The catalogue, the asset references and the
 * cached runner are plain statics without a lock.
 */
#include "core/level_group.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/guid.h"
#include "core/remote_config.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/regular_file.h"
#include "platform/midi/reader.h"
#include "platform/midi/song.h"
#include "platform/net/json_record.h"

namespace zv {
namespace {

// A catalogue is text of a few hundred kilobytes; this bounds a wrong path to a huge file.
constexpr size_t kMaxCatalogueBytes = 16u << 20;

// Null after logging when the file cannot be read. ReadLevelGroup accepts that and leaves the
// record without bytes; LoadAsset later turns it into a failed load. The bytes are shared and
// const, so copies of a record point at one buffer.
std::shared_ptr<const std::vector<uint8_t>> ReadBytes(const std::filesystem::path& file) {
    // Only a regular file within the reader's limit: a device or a FIFO would hang or fill
    // memory before the reader could refuse it.
    FileText f = ReadRegularFile(file, midi::ReadOptions{}.maxBytes);
    if (!f.bytes) {
        log::Error("catalogue: " + f.error);
        return nullptr;
    }
    return std::make_shared<const std::vector<uint8_t>>(f.bytes->begin(), f.bytes->end());
}

// The playable-note rule of level building, repeated here because the catalogue sits
// below it.
bool IsPlayableNoteOn(const midi::NoteEvent& e) {
    // By MIDI convention a note-on with velocity 0 is a note-off, so the command alone does not
    // decide.
    return e.Command == midi::kNoteOn && e.Velocity > 0 && e.Length > 0;
}

// The song of one record, for the authoring operations; null (after logging) when the
// operation has to stop there.
std::unique_ptr<midi::Song> SongOf(const LevelInfo& level) {
    // No path and no bytes means that no song was ever assigned, logged as an error; a path
    // without bytes means that reading it failed, logged as a warning below.
    if (level.file.path.empty() && level.file.empty()) {
        log::Error("File is not assigned " + level.name);
        return nullptr;
    }
    if (level.file.empty()) {
        log::Warning("Error when loading midi " + level.name);
        return nullptr;
    }
    midi::ReadResult r = midi::ReadSong(*level.file.bytes);
    if (!r) {
        log::Warning("Error when loading midi " + level.name + ": " + r.error);
        return nullptr;
    }
    return std::move(r.song);
}

// Keeps the loading routine; hidden and kept across scene loads.
class LevelGroupRunner : public Component {
  protected:
    // The component only hosts routines, so it asks for no per-frame update.
    bool wantsUpdate() const override { return false; }
};

// The cached runner, with what is needed to tell whether the pointer still holds: the engine it
// was made on and a weak handle on its lifetime.
struct RunnerRef {
    Engine* engine = nullptr;
    LevelGroupRunner* runner = nullptr;
    std::weak_ptr<int> alive;
};
RunnerRef& runnerRef() {
    static RunnerRef r;
    return r;
}

LevelGroupRunner& Runner() {
    RunnerRef& r = runnerRef();
    Engine* engine = Engine::Current();
    if (!engine)
        throw std::logic_error("the catalogue is loaded on a running engine");
    // The handle is tested as well as the engine, since the runner can be destroyed while its
    // engine lives on, and a later engine could sit at the same address. Either case makes a new
    // runner before the old pointer is used.
    if (r.engine != engine || r.alive.expired() || !r.runner) {
        log::Info("GET RUN");
        GameObject& o = engine->CreateObject("LevelGroupRunner");
        engine->DontDestroyOnLoad(o);
        r.runner = &o.AddComponent<LevelGroupRunner>();
        r.engine = engine;
        r.alive = r.runner->lifetime();
    }
    return *r.runner;
}

// The multiplier comes from the remote settings: a value past the int range is held at its
// edge instead of overflowing, and one that is not a number leaves the price unscaled.
int ScaledPrice(int price, double multiplier) {
    // Truncation drops the fraction towards zero: price 100 at 0.333 becomes 33. The NaN test has
    // to come before the clamp and the cast, because converting NaN to int is undefined. Price 0
    // with an infinite multiplier is such a NaN and stays 0.
    const double scaled = std::trunc(multiplier * double(price));
    if (std::isnan(scaled))
        return price;
    return int(std::clamp(scaled, double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

struct LoadOutcome {
    bool ok = false;
    LevelGroup group;
    std::string error;
};

// Stricter than ReadLevelGroup: a single record without song bytes, even one that names no path,
// fails the whole asset. Exceptions end here as text in the outcome, so none reaches the routine;
// `group` may be partly filled when ok is false and must not be used then.
LoadOutcome LoadAsset(const std::filesystem::path& asset) {
    LoadOutcome out;
    try {
        out.group = ReadLevelGroup(asset);
        for (const LevelInfo& level : out.group.levelInfos)
            if (level.file.empty())
                throw std::runtime_error("the song of \"" + level.name + "\" (" + level.file.path +
                                         ") cannot be read");
        out.ok = true;
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

// The asset is small (records and a few dozen short MIDI files): it is read in the frame
// after the request, so a run on a fixed frame clock always sees it arrive at the same frame.
Routine LoadRoutine(std::filesystem::path asset, CompletionSource<bool> result) {
    // Both parameters are taken by value because the coroutine outlives the call that started it.
    // Each way out sets the result first, or the waiting task would never finish.
    if (asset.empty()) {
        log::Error("catalogue load could not start: no catalogue asset is referenced");
        result.SetResult(false);
        co_return;
    }
    co_await NextFrame{};
    LoadOutcome outcome = LoadAsset(asset);
    if (!outcome.ok) {
        log::Error("catalogue " + asset.string() + " failed to load: " + outcome.error);
        result.SetResult(false);
        co_return;
    }
    // The catalogue is replaced only after a complete load, so a failure leaves the previous one
    // in place. There is no co_await from here to SetResult, so the frame cannot end between the
    // swap and the price scaling.
    LevelGroupController::levelGroup = std::move(outcome.group);
    // With the gates off, scaledDiamondsToUnlock keeps what the record was read with. Scaling
    // starts from diamondsToUnlock, which is left alone, so the multiplier is not applied twice.
    if (RemoteConfig::OPTION_GATES()) {
        const double multiplier = RemoteConfig::DIAMOND_MULTIPLIER();
        for (LevelInfo& level : LevelGroupController::levelGroup.levelInfos)
            level.scaledDiamondsToUnlock = ScaledPrice(level.diamondsToUnlock, multiplier);
    }
    log::Info(
        "catalogue loaded: " + std::to_string(LevelGroupController::levelGroup.levelInfos.size()) +
        " songs from " + asset.string());
    result.SetResult(true);
}

}  // namespace

// A linear search; where two records share a key, the first one wins.
int LevelGroup::IndexOf(const std::string& localId) const {
    for (size_t i = 0; i < levelInfos.size(); ++i)
        if (levelInfos[i].localId == localId)
            return int(i);
    return -1;
}

// The first holder of a key keeps it, so references to that key still find the same record. Keys
// a, b, a leave the first two alone, renew the third and return 1. An empty key counts like any
// other: one may stay, a second is replaced.
int LevelGroup::Validate() {
    std::set<std::string> seen;
    int repaired = 0;
    for (size_t i = 0; i < levelInfos.size(); ++i) {
        LevelInfo& level = levelInfos[i];
        if (seen.insert(level.localId).second)
            continue;
        // A fresh key could in principle meet a later record's; draw until it is unused.
        std::string key;
        // `seen` covers the records already passed, and IndexOf covers those still to come.
        do
            key = NewGuid();
        while (seen.count(key) != 0 || IndexOf(key) >= 0);
        level.localId = key;
        seen.insert(key);
        ++repaired;
        log::Error("Item " + std::to_string(i) + " contains same key. Assigned new guid: " + key);
    }
    return repaired;
}

bool LevelGroup::UpdateDurations() {
    for (LevelInfo& level : levelInfos) {
        std::unique_ptr<midi::Song> song = SongOf(level);
        if (!song)
            return false;
        level.duration = float(SongSeconds(*song));
        // rewarded is false for a free song: 34.9 s gives false, exactly 35 s gives true.
        // UpdateExtras also sets the duration but leaves this flag as it was.
        level.rewarded = level.duration >= kRewardedFromSeconds;
    }
    return true;
}

int LevelGroup::UpdateLevelInfos() {
    int missing = 0;
    for (const LevelInfo& level : levelInfos) {
        // A record whose path is set but whose song could not be read is not counted here.
        if (level.file.path.empty() && level.file.empty()) {
            log::Error(level.name + " Has no file attached");
            ++missing;
        }
    }
    return missing;
}

bool LevelGroup::UpdateExtras() {
    for (LevelInfo& level : levelInfos) {
        std::unique_ptr<midi::Song> song = SongOf(level);
        if (!song)
            return false;
        level.duration = float(SongSeconds(*song));
        level.extras = JetpackExtras(*song, level.activeTracks);
        if (!level.extras.empty())
            log::Info(level.name);
    }
    return true;
}

LevelGroup ReadLevelGroup(const std::filesystem::path& asset) {
    FileText text = ReadRegularFile(asset, kMaxCatalogueBytes);
    if (!text.bytes)
        throw std::runtime_error("cannot open " + text.error);
    LevelGroup group;
    // Parse and decode errors are rethrown with the asset's path in front, so the caller handles
    // one exception type for a bad asset.
    try {
        json::Json j = json::Parse(*text.bytes);
        if (!j.is_object() || !j.contains("levelInfos"))
            throw std::runtime_error("no \"levelInfos\" array");
        json::Decode(j, group, "");
        // The text is moved out only after parsing has finished with it; WriteLevelGroup later
        // merges against it.
        group.sourceText = std::move(*text.bytes);
    } catch (const std::exception& e) {
        throw std::runtime_error(asset.string() + " is not a catalogue: " + e.what());
    }
    const std::filesystem::path folder = asset.parent_path();
    for (LevelInfo& level : group.levelInfos)
        if (!level.file.path.empty())
            level.file.bytes = ReadBytes(folder / level.file.path);
    return group;
}

namespace {

// `written` over `original`: members only the original has stay where they were.
void KeepUnknown(json::Json& written, const json::Json& original) {
    // Unless both sides are objects the written value stands. Arrays such as activeTracks are
    // therefore replaced whole, not merged element by element.
    if (!written.is_object() || !original.is_object())
        return;
    // Starting from the original keeps its extra members, and written values then go over it:
    // {"a":1,"x":2} with {"a":5} written gives {"a":5,"x":2}. Nested objects are merged first, so
    // the assignment below does not drop their extra members.
    json::Json merged = original;
    for (auto& [key, value] : written.items()) {
        auto it = merged.find(key);
        if (it != merged.end() && it->is_object() && value.is_object())
            KeepUnknown(value, *it);
        merged[key] = value;
    }
    written = std::move(merged);
}

}  // namespace

void WriteLevelGroup(const LevelGroup& group, const std::filesystem::path& asset) {
    json::Json doc = json::Parse(json::Write(group));
    // A group built in memory has no source text and is written as it is.
    if (!group.sourceText.empty()) {
        json::Json original = json::Parse(group.sourceText);
        json::Json& records = doc["levelInfos"];
        // If the number of records changed, positions no longer match and the records are written
        // without merging; extra top-level members are still carried over below.
        const json::Json* before =
            original.contains("levelInfos") ? &original["levelInfos"] : nullptr;
        // Records keep their places in the authoring operations, so they pair by position.
        if (before && before->is_array() && before->size() == records.size())
            for (size_t i = 0; i < records.size(); ++i)
                KeepUnknown(records[i], (*before)[i]);
        for (auto& [key, value] : original.items())
            if (key != "levelInfos" && !doc.contains(key))
                doc[key] = value;
    }
    // The temporary sits beside the asset (levels.json.tmp), so the rename stays within one
    // folder.
    std::filesystem::path temp = asset;
    temp += ".tmp";
    {
        // The flush pushes buffered text out before the stream is tested, so a late write error is
        // noticed. The enclosing block closes the file before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << doc.dump(2) << '\n';
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write " + temp.string());
    }
    std::error_code ec;
    std::filesystem::rename(temp, asset, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("cannot replace " + asset.string());
    }
}

int LevelGroup::CheckRanges() const {
    // Counts faults, not records: a record with a bad mode and a bad speed adds 2.
    int faults = 0;
    for (size_t i = 0; i < levelInfos.size(); ++i) {
        const LevelInfo& l = levelInfos[i];
        std::string at = "Item " + std::to_string(i) + " (" + l.name + "): ";
        std::vector<std::string> wrong;
        if (!IsValid(l.levelInfoType))
            wrong.push_back("levelInfoType " + std::to_string(int(l.levelInfoType)));
        if (!IsValid(l.hardness))
            wrong.push_back("hardness " + std::to_string(int(l.hardness)));
        if (!IsValid(l.mode))
            wrong.push_back("mode " + std::to_string(int(l.mode)));
        for (LevelExtra x : l.extras)
            if (!IsValid(x))
                wrong.push_back("extra " + std::to_string(int(x)));
        // Any bit outside the known sections is a fault; combinations of known bits pass.
        if ((int(l.genres) & ~int(kAllSectionBits)) != 0 || int(l.genres) < 0)
            wrong.push_back("genres " + std::to_string(int(l.genres)));
        // Written as !(in range) so that a NaN is caught too.
        if (!(l.speed >= kMinLevelSpeed && l.speed <= kMaxLevelSpeed))
            wrong.push_back("speed " + std::to_string(l.speed));
        if (!(l.maxHorizontalSpeed >= kMinHorizontalSpeed &&
              l.maxHorizontalSpeed <= kMaxHorizontalSpeed))
            wrong.push_back("maxHorizontalSpeed " + std::to_string(l.maxHorizontalSpeed));
        // Zero is accepted; negative values and NaN are not.
        if (!(l.duration >= 0))
            wrong.push_back("duration " + std::to_string(l.duration));
        for (const std::string& w : wrong)
            log::Error(at + w + " is out of range");
        faults += int(wrong.size());
    }
    return faults;
}

// RealTime is in milliseconds. Taking the maximum means the events need not be in time order, and
// a song without such events gives 0. A last note starting at 61500 gives 61.5 however long it
// sounds.
double SongSeconds(const midi::Song& song) {
    double lastMs = 0;
    for (const midi::NoteEvent& e : song.events)
        if (e.Command != midi::kNoteOff)
            lastMs = std::max(lastMs, double(e.RealTime));
    return lastMs / 1000.0;
}

// Works in four steps: reduce the active tracks to one note per moment, set aside up to four roomy
// notes for option gates, collect the jump notes between the two star marks, then widen a window
// around the middle jump. No playable note on an active track gives an empty result.
std::vector<LevelExtra> JetpackExtras(const midi::Song& song, std::span<const int> activeTracks) {
    struct Kept {
        int32_t index;
        double time;
        int note;
    };
    // Chords count as their highest note.
    std::vector<Kept> kept;
    for (const midi::NoteEvent& e : song.events) {
        if (!IsPlayableNoteOn(e))
            continue;
        if (std::find(activeTracks.begin(), activeTracks.end(), int(e.Track)) == activeTracks.end())
            continue;
        Kept k{e.Index, double(e.RealTime), e.Value};
        if (!kept.empty() && std::abs(k.time - kept.back().time) < 0.01) {
            if (k.note > kept.back().note)
                kept.back() = k;
            continue;
        }
        kept.push_back(k);
    }
    const size_t n = kept.size();
    if (n == 0)
        return {};

    struct Triple {
        int32_t index;
        double previous, current, next;
    };
    const double lengthMs = SongSeconds(song) * 1000.0;
    std::vector<Triple> inner;
    for (size_t i = 0; i < n; ++i) {
        // The first and last notes stand in for their missing neighbour, which makes that gap 0.
        Triple t{kept[i].index, kept[i == 0 ? 0 : i - 1].time, kept[i].time,
                 kept[i + 1 == n ? i : i + 1].time};
        // Notes within two seconds of either end are left out, so a song of four seconds or less
        // has no inner notes.
        if (t.current > 2000 && t.current < lengthMs - 2000)
            inner.push_back(t);
    }

    // Where the option gates will go: the roomiest notes of the second half, apart.
    std::vector<Triple> options;
    for (const Triple& t : inner)
        if (t.current > lengthMs / 2)
            options.push_back(t);
    // The product of both gaps favours notes with room on each side: 400 before and 500 after
    // score 200000, 100 and 900 only 90000. The stable sort keeps ties in song order.
    std::stable_sort(options.begin(), options.end(), [](const Triple& a, const Triple& b) {
        return (a.next - a.current) * (a.current - a.previous) >
               (b.next - b.current) * (b.current - b.previous);
    });
    std::vector<Triple> picks;
    // Greedy: the best-scoring notes go first, and one closer than two seconds to an earlier pick
    // is passed over, up to four picks.
    for (const Triple& t : options) {
        if (picks.size() == 4)
            break;
        bool near = std::any_of(picks.begin(), picks.end(), [&](const Triple& p) {
            return std::abs(p.current - t.current) < 2000;
        });
        if (picks.empty() || !near)
            picks.push_back(t);
    }
    auto picked = [&](int32_t index) {
        return std::any_of(picks.begin(), picks.end(),
                           [&](const Triple& p) { return p.index == index; });
    };

    // The marks sit a third and two thirds of the way through the kept notes: with n = 10 they are
    // positions 3 and 6.
    const int32_t star1 = kept[(n - 1) / 3].index;
    const int32_t star2 = kept[(n - 1) * 2 / 3].index;
    std::vector<double> jumps;  // times, by index (inner is already in index order)
    for (const Triple& t : inner)
        if (t.index > star1 && t.index < star2 && !picked(t.index) && t.next - t.current > 300 &&
            t.current - t.previous > 200)
            jumps.push_back(t.current);

    const int m = int(jumps.size());
    // The window needs a jump on each side of the middle one, so three is the least.
    if (m <= 2)
        return {};
    int left = m / 2 - 1, right = m / 2 + 1;
    // Starting above 15000 marks the first pass. If the innermost window already spans 15 s, the
    // jumps are too sparse and the result is empty; later passes always hold a previous span below
    // 15000, so reaching 15 s there means Jetpack.
    double previousSpan = 15100;
    bool moveRight = true;
    while (left >= 0 && right < m) {
        const double span = jumps[size_t(right)] - jumps[size_t(left)];
        if (previousSpan > 15000 && span >= 15000)
            return {};
        if (previousSpan < 15000 && span >= 15000)
            return {LevelExtra::Jetpack};
        // The window grows by one jump at a time, right side first. With m = 7 it covers jumps 2
        // to 4, then 2 to 5, then 1 to 5. Running out of jumps on either side before 15 s gives an
        // empty result.
        if (moveRight)
            ++right;
        else
            --left;
        moveRight = !moveRight;
        previousSpan = span;
    }
    return {};
}

Task<bool> LevelGroupController::LoadLevelGroupAsync() {
    CompletionSource<bool> result;
    Task<bool> task = result.GetTask();
    try {
        // Runner() throws when no engine is running; the catch turns that into a false result, so
        // callers see one kind of failure.
        Runner().StartRoutine(LoadRoutine(LevelGroupRef(), result));
    } catch (const std::exception& e) {
        log::Error(std::string("catalogue load could not start: ") + e.what());
        result.SetResult(false);
    }
    return task;
}

std::filesystem::path LevelGroupController::DefaultRef(bool alternate) {
    return paths::AssetDir() / "catalogue" / (alternate ? kAlternateCatalogue : kPrimaryCatalogue);
}

std::filesystem::path LevelGroupController::LevelGroupRef() {
    // Any setting other than DEFAULT selects the alternate asset.
    if (RemoteConfig::SONG_LIST() != SONG_LIST::DEFAULT)
        return levelGroupRefA_.empty() ? DefaultRef(true) : levelGroupRefA_;
    return levelGroupRef_.empty() ? DefaultRef(false) : levelGroupRef_;
}

void LevelGroupController::SetLevelGroupRefs(std::filesystem::path primary,
                                             std::filesystem::path alternate) {
    levelGroupRef_ = std::move(primary);
    levelGroupRefA_ = std::move(alternate);
}

void LevelGroupController::Reset() {
    levelGroup = LevelGroup{};
    levelGroupRef_.clear();
    levelGroupRefA_.clear();
    // Only the cached pointer is dropped, the object itself is not destroyed here; the next load
    // makes a new runner.
    runnerRef() = RunnerRef{};
}

}  // namespace zv
