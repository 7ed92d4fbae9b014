/*
 * Lays out a level from a song's raw bytes in a temporary engine and returns a summary and, on
 * request, JSON. LayOutHeadless builds a profile and a level from the options, StartLevelHeadless
 * starts a level controller on them, and the results are copied out before its object is
 * destroyed. Messages shown to the player on the way are captured to explain a failure. The
 * remaining helpers choose the tracks and title of an import and turn text into a level mode.
 */
#include "play/headless_layout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "core/messages.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/midi/reader.h"
#include "platform/midi/song_player.h"
#include "platform/net/json_record.h"
#include "play/level_controller.h"
#include "track/layout_report.h"

namespace zv {

namespace {

// Keeps the player's messages of one headless run; puts the previous dialog back after.
class CapturedMessages : public MessageDialog {
  public:
    // The old dialog is read in the initialiser, before the body replaces it. Captures must
    // therefore end in the reverse order of their creation.
    CapturedMessages() : previous_(GetMessageDialog()) { SetMessageDialog(this); }
    ~CapturedMessages() override { SetMessageDialog(previous_); }
    void ShowMessage(const std::string& text) override {
        if (previous_)
            previous_->ShowMessage(text);
        last = text;
    }
    std::string last;

  private:
    MessageDialog* previous_;
};

std::string Num(float v) {
    char buf[32];
    // Takes the fewest digits, from 6 up, that read back as the same float; 9 are enough for any
    // finite one. 0.1f gives "0.1", while a third needs eight digits: "0.33333334".
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, double(v));
        if (std::strtof(buf, nullptr) == v)
            break;
    }
    // Negative zero compares equal to zero but prints a sign, which would make equal layouts
    // differ as text.
    if (std::string_view(buf) == "-0")
        return "0";
    return buf;
}

}  // namespace

std::vector<int> ImportTracks(const midi::Song& song) {
    std::vector<int> out;
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    std::vector<bool> seen(size_t(std::max(song.trackCount, 0)), false);
    std::vector<bool> drums(seen.size(), false);
    for (const midi::FileEvent& f : song.fileEvents) {
        // Only a track's first note-on decides whether it is drums; channels here count from 1, so
        // 10 is the General MIDI drum channel. If tracks 0 to 3 start on channels 1, 10, none and
        // 2, the result is 0 and 3.
        if (f.commandCode != midi::kNoteOn || f.track < 0 || size_t(f.track) >= seen.size() ||
            seen[size_t(f.track)])
            continue;
        seen[size_t(f.track)] = true;
        drums[size_t(f.track)] = f.channel == 10;
    }
    for (size_t t = 0; t < seen.size(); ++t)
        if (seen[t] && !drums[t])
            out.push_back(int(t));
    return out;
}

std::string ImportTitle(const midi::Song* song, std::string_view path) {
    if (song && song->trackCount > 0) {
        std::string name = song->TrackName(0);
        const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
        // An empty name also counts as blank, so it falls through to the file name:
        // "songs/tune.mid" gives "tune".
        if (!std::all_of(name.begin(), name.end(), blank))
            return name;
    }
    return std::filesystem::path(path).stem().string();
}

std::optional<LevelMode> ParseLayoutMode(std::string_view name) {
    // Mode names are tried first, so a word that names both a mode and a control scheme means the
    // mode.
    if (auto mode = EnumFromName<LevelMode>(name))
        return mode;
    // The control schemes that only one mode brings.
    if (auto control = EnumFromName<ControlType>(name)) {
        switch (*control) {
            case ControlType::Tap:
                return LevelMode::PianoTiles;
            case ControlType::ZigZag:
                return LevelMode::ZigZag;
            case ControlType::BeatSwipe:
                return LevelMode::RealMusic;
            default:
                break;
        }
    }
    return std::nullopt;
}

LevelMode RequireLayoutMode(std::string_view name) {
    if (auto mode = ParseLayoutMode(name))
        return *mode;
    throw std::invalid_argument("unknown mode: " + std::string(name) + " (one of " +
                                EnumNameList<LevelMode>() + ")");
}

HeadlessLayoutResult LayOutHeadless(std::span<const uint8_t> bytes,
                                    const HeadlessLayoutOptions& options) {
    HeadlessLayoutResult result;
    // Must be in place before the level starts, since the last message shown there becomes the
    // failure text.
    CapturedMessages messages;
    Engine engine(nullptr, options.seed);
    UserSettingsData profile;
    profile.numberOfCompletes = options.completes;
    profile.autopilot = options.autopilot;
    profile.backgroundTracks = options.backgroundTracks;
    midi::SongPlayer player;

    LevelInfo level;
    level.name = "Headless";
    level.levelInfoType = LevelInfoType::Remote;
    // The level gets its own copy, so it does not depend on the caller's span staying valid.
    level.file.bytes = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    level.mode = options.mode;
    level.speed = options.speed;
    // Tracks given by the caller are used as they are, even an empty list. Otherwise the file is
    // read once here just to choose them; if that fails, the list is left alone and the check
    // after start-up decides the outcome.
    if (options.tracks) {
        level.activeTracks = *options.tracks;
    } else if (midi::ReadResult r = midi::ReadSong(bytes)) {
        level.activeTracks = ImportTracks(*r.song);
    }

    LevelController& c = StartLevelHeadless(engine, level, profile, player);
    GameObject& object = c.gameObject();
    // Loading is tested first, so no tiles are generated for a song that did not load.
    if (!c.song.loaded() || !c.GenerateTilesNew()) {
        result.message =
            messages.last.empty() ? LevelController::kUnreadableMessage : messages.last;
        // The controller points at the local profile and player, which are destroyed before the
        // engine because they were declared after it. Destroying the object here, on both ways
        // out, ends it while they still exist.
        engine.DestroyImmediate(object);
        return result;
    }
    result.ok = true;
    if (options.json)
        result.json = LayoutJson(c);
    const RewardsRecord rewards = DescribeRewards(c.layout, c.song, c.layoutSteps);
    // The values are matched to the summary's fields by position, so this order must follow the
    // struct.
    result.summary = {c.layout.planes.size(),           c.song.simplifiedNoteEvents.size(),
                      c.layout.backgroundEvents.size(), rewards.stars.size(),
                      rewards.diamonds.size(),          rewards.gates.size(),
                      rewards.midAirStartIndex >= 0,    c.song.averageTempo,
                      c.song.effectiveUnitsPerTick(),   int(c.tuning.controlType)};
    engine.DestroyImmediate(object);
    return result;
}

// The controller keeps the addresses of the profile and the player, so both must outlive it.
LevelController& StartLevelHeadless(Engine& engine, const LevelInfo& level,
                                    UserSettingsData& profile, midi::SongPlayer& player) {
    GameObject& object = engine.CreateObject("Level Controller");
    LevelController& c = object.AddComponent<LevelController>();
    c.request = {level, -1, LevelControllerMode::Search};
    c.profile = &profile;
    c.midiFilePlayer = &player;
    // An empty function stands in for the character, so start-up makes none. It and the fields
    // above are set before StartUp, which runs on them.
    c.createCharacter = [](Vec3) {};
    c.StartUp();
    return c;
}

std::string LayoutJson(const LevelController& c) {
    std::string out;
    // Only an estimate to save reallocations; longer output still grows the string.
    out.reserve(256 + c.layout.planes.size() * 96 + c.layout.noteRegionMap.size() * 96);
    out += "{\"averageTempo\":" + std::to_string(c.song.averageTempo);
    out += ",\"effectiveUnitsPerTick\":" + Num(c.song.effectiveUnitsPerTick());
    out += ",\"controlType\":" + std::to_string(int(c.tuning.controlType));
    out += ",\"simplified\":[";
    // The separator is empty for the first entry and a comma afterwards, so no comma trails and an
    // empty list stays "[]".
    const char* sep = "";
    for (const midi::NoteEvent& e : c.song.simplifiedNoteEvents) {
        out += sep + std::to_string(e.Index);
        sep = ",";
    }
    out += "],\"planes\":[";
    sep = "";
    for (const MidiEventData& p : c.layout.planes) {
        out += sep;
        // Positions go through Num, so they read back as exactly the same floats.
        out += "{\"index\":" + std::to_string(p.listEvent().Index) + ",\"x\":" + Num(p.position.x) +
               ",\"y\":" + Num(p.position.y) + ",\"z\":" + Num(p.position.z) +
               ",\"type\":" + std::to_string(int(p.type)) +
               ",\"star\":" + (p.star ? "true" : "false") +
               ",\"diamonds\":" + std::to_string(p.numberOfDiamonds) + "}";
        sep = ",\n";
    }
    out += "],\"regions\":[";
    sep = "";
    for (const auto& [key, r] : c.layout.noteRegionMap) {  // in key order
        out += sep;
        out += "{\"key\":" + std::to_string(key) +
               ",\"startTicks\":" + std::to_string(r.startTicks) +
               ",\"endTicks\":" + std::to_string(r.endTicks) +
               ",\"nextStartTicks\":" + std::to_string(r.nextStartTicks) +
               ",\"nextIndex\":" + std::to_string(r.nextIndex) +
               ",\"index\":" + std::to_string(r.index) + "}";
        sep = ",\n";
    }
    out += "],\"background\":[";
    sep = "";
    for (const midi::NoteEvent& e : c.layout.backgroundEvents) {
        out += sep + std::to_string(e.Index);
        sep = ",";
    }
    out += "],\"rewards\":" + json::Encode(DescribeRewards(c.layout, c.song, c.layoutSteps)).dump();
    out += "}\n";
    return out;
}

}  // namespace zv
