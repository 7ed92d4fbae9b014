/*
 * Turns MIDI files and the bundled starting song into level records, and keeps those records in
 * the shared local level group. An import runs from ReadImportFile to CheckImportBytes, which
 * parses the bytes, and the result then goes to ImportLevelRecord, which builds on NewLevelRecord.
 * Building a record changes nothing stored; AddLocalLevel and DeleteLocalLevel are the steps that
 * alter the group and save it. Failures come back as values: an error text in ImportFile, an empty
 * byte vector, false or null.
 */
#include "editor/local_levels.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>

#include "core/base64.h"
#include "core/local_level_group.h"
#include "core/user_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/midi/reader.h"

namespace zv::editor {

// The limit is kept in milliseconds and shown in whole seconds: 100000 / 1000 gives "100". The
// text must contain "{0}", because replace throws when find returns npos.
std::string LongSongQuestion() {
    std::string q = kLongSongQuestion;
    q.replace(q.find("{0}"), 3, std::to_string(int(kMaxDurationMs / 1000)));
    return q;
}

// The order of the steps matters: brackets go first, then separators become spaces, and runs of
// spaces are merged last. The bracket pattern is greedy, from the first "(" to the last ")", so
// "Blue_Sky (demo) x (2).mid" becomes "Blue_Sky" and then "Blue Sky".
std::string CleanFileName(const std::filesystem::path& file) {
    std::string s = file.stem().string();
    s = std::regex_replace(s, std::regex(R"(\s*\(.+\))"), "");
    s = std::regex_replace(s, std::regex("(_|-)"), " ");
    s = std::regex_replace(s, std::regex("[a-z0-9-]+.(com|org|net)"), "");
    s = std::regex_replace(s, std::regex(R"(\s+)"), " ");
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos)
        return "";
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

// A track is judged by its first note-on alone, so later notes on another channel don't change the
// answer. A track without a note-on is left out.
std::vector<int> PlayableTracks(const midi::Song& song) {
    std::vector<int> tracks;
    for (int t = 0; t < song.trackCount; ++t) {
        for (int32_t i : song.TrackEvents(t)) {
            const midi::FileEvent& f = song.fileEvents[size_t(i)];
            if (f.commandCode != midi::kNoteOn)
                continue;
            if (f.channel != 10)
                tracks.push_back(t);
            break;
        }
    }
    return tracks;
}

// The bytes are kept in the result even when parsing fails; it is the null song that makes ok()
// false.
ImportFile CheckImportBytes(std::vector<uint8_t> bytes) {
    ImportFile f;
    f.bytes = std::move(bytes);
    midi::ReadResult r = midi::ReadSong(f.bytes);
    if (!r) {
        f.error = kInvalidFileMessage;
        f.detail = r.error;
        return f;
    }
    f.song = std::shared_ptr<midi::Song>(std::move(r.song));
    return f;
}

ImportFile ReadImportFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ImportFile f;
        f.error = kInvalidFileMessage;
        f.detail = "cannot be read";
        return f;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
        ImportFile f;
        f.error = kInvalidFileMessage;
        f.detail = "cannot be read";
        return f;
    }
    return CheckImportBytes(std::move(bytes));
}

// Name and filename go down to the minute, so two levels made within one minute share them. The id
// comes from UniqueTimeId and has to tell them apart.
LevelInfo NewLevelRecord(const std::vector<uint8_t>& startingSong, calendar::Instant now,
                         const LocalLevelGroup& group) {
    const UserSettings& profile = UserSettings::Instance();
    LevelInfo l;
    const int64_t t = now.utcSeconds;
    l.name = "My Song " + calendar::Format(t, "MM_dd_yyyy_HH_mm");
    l.dataString = EncodeBase64(startingSong);
    l.id = group.UniqueTimeId(t);
    l.creator = profile.creator.value_or("");
    l.filename = "File_" + calendar::Format(t, "MM_dd_yyyy_HH_mm");
    l.createdAt = SortableUtc(t);
    l.hardness = LevelDifficulty::Insane;
    l.creatorId = std::to_string(profile.timeStamp);
    l.published = false;
    l.levelInfoType = LevelInfoType::UserDefined;
    return l;
}

LevelInfo ImportLevelRecord(const std::filesystem::path& file, const ImportFile& import,
                            calendar::Instant now, const LocalLevelGroup& group) {
    LevelInfo l = NewLevelRecord(import.bytes, now, group);
    // Replaces the dated default name, and can leave it empty when cleaning removes the whole file
    // name.
    l.name = CleanFileName(file);
    if (import.song)
        l.activeTracks = PlayableTracks(*import.song);
    l.interactiveChannels.clear();
    return l;
}

// The returned reference is the stored record itself, not a copy. Changes made through it reach
// the disk only with another Save.
LevelInfo& AddLocalLevel(LevelInfo level) {
    LocalLevelGroup& g = LocalLevelGroup::Instance();
    g.levelInfos.push_back(std::move(level));
    g.Save();
    return g.levelInfos.back();
}

bool DeleteLocalLevel(const LevelInfo& level) {
    LocalLevelGroup& g = LocalLevelGroup::Instance();
    const size_t before = g.levelInfos.size();
    std::erase_if(g.levelInfos, [&](const LevelInfo& l) { return l.localId == level.localId; });
    // An unchanged size means nothing matched, so the group is not written again.
    if (g.levelInfos.size() == before)
        return false;
    g.Save();
    return true;
}

// The pointers lead into the group's own records, so use them before the group is changed. Records
// with equal createdAt keep their stored order, because the sort is stable.
std::vector<const LevelInfo*> LevelsNewestFirst(const LocalLevelGroup& group) {
    std::vector<const LevelInfo*> out;
    for (const LevelInfo& l : group.levelInfos)
        out.push_back(&l);
    std::stable_sort(out.begin(), out.end(), [](const LevelInfo* a, const LevelInfo* b) {
        return a->createdAt > b->createdAt;
    });
    return out;
}

LevelInfo* FindLocalLevel(const std::string& id) {
    for (LevelInfo& l : LocalLevelGroup::Instance().levelInfos)
        if (l.id == id || l.localId == id)
            return &l;
    return nullptr;
}

std::vector<uint8_t> StartingSongBytes() {
    const auto path = paths::AssetDir() / "editor" / "starting_song.mid";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log::Error("the starting song is missing: " + path.string());
        return {};
    }
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

}  // namespace zv::editor
