/*
 * Edits the song of one level: decodes it, shows its notes as objects, changes it, plays it and
 * writes it back to the local level group. mfw holds the song, while the note objects, channel
 * maps and marker, tempo and signature ids are derived from it and refer to events by id. Single
 * edits call PushUndo before they change anything; drags lie between BeginGesture and EndGesture,
 * which record one undo step. When the whole song is replaced, RebuildDerived has to run before
 * the notes are recreated. Changes reach the screen through Refresh.
 */
#include "editor/level_editor_controller.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "core/base64.h"
#include "core/calendar.h"
#include "core/local_level_group.h"
#include "core/messages.h"
#include "core/user_settings.h"
#include "editor/editor_hooks.h"
#include "editor/local_levels.h"
#include "editor/note_objects.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/time.h"
#include "platform/midi/event.h"
#include "platform/os/file_picker.h"
#include "platform/os/haptics.h"
#include "platform/tween/tween.h"
#include "platform/ui/gestures.h"
#include "play/instrument_selection.h"

namespace zv::editor {

LevelEditorController::LevelEditorController() {
    instance = this;
}

LevelEditorController::~LevelEditorController() {
    // A newer controller may have registered itself already, and destroying the older one must not
    // clear that.
    if (instance == this)
        instance = nullptr;
}

// ---------------------------------------------------------------- opening

void LevelEditorController::Start() {
    if (midiStreamPlayer) {
        // The synth may have become ready before this subscription existed, so that case is
        // handled directly and the event covers later ones.
        if (midiStreamPlayer->IsReady())
            OnInitStreamPlayerSynth();
        streamReady_ = midiStreamPlayer->onReady.Subscribe([this] { OnInitStreamPlayerSynth(); });
    }
    // Minimised: what is open is kept, as if the game were closed next.
    appPause_ = engine().input().onApplicationPause.Subscribe([this](bool paused) {
        if (paused)
            Save();
    });
    if (externalLevelInfo)
        SetActiveLevelInfo(externalLevelInfo);
    else if (showFileList)
        showFileList();
}

void LevelEditorController::SetActiveLevelInfo(std::optional<LevelInfo> level) {
    activeLevelInfo_ = std::move(level);
    // The snapshots belong to the previous level; undoing into one would put its song into this
    // level.
    undo_.clear();
    redo_.clear();
    gesture_.reset();
    if (!activeLevelInfo_) {
        log::Error("No file is present");
    } else {
        LoadMidi(activeLevelInfo_->dataString);
        if (showMissingNameTooltip)
            showMissingNameTooltip(activeLevelInfo_ && activeLevelInfo_->creator.empty());
    }
    // Holds for one load: the import sets it just before opening, and the next level must load in
    // full.
    LimitToMaxDuration = false;
    Refresh();
}

bool LevelEditorController::LoadMidi(const std::string& base64) {
    // -1 stands for no such event, and the defaults further down are added by testing for it.
    markerEndEvent = tempoEvent = timeSignatureEvent = -1;
    channelPatchChangesMap.clear();
    trackChannelMap.clear();
    DestroyNotes();
    if (midiFilePlayer)
        midiFilePlayer->Stop();

    std::optional<std::vector<uint8_t>> bytes = DecodeBase64(base64);
    std::string why = "not Base64";
    std::optional<EditorSong> song;
    if (bytes)
        song = EditorSong::Read(
            *bytes, &why,
            LimitToMaxDuration ? std::optional<double>(kMaxDurationMs) : std::nullopt);
    if (!song) {
        log::Warning("the level's song cannot be read: " + why);
        ShowMessage(kInvalidMessage);
        mfw = EditorSong{};
        return false;
    }
    mfw = std::move(*song);

    // Each track plays on the channel of its first channel event.
    for (int t = 0; t < mfw.trackCount; ++t) {
        // Channel 0 stays for a track without any channel event. A track that starts with a meta
        // event and then has a program change on channel 3 gets 3.
        trackChannelMap[t] = 0;
        for (const TrackEvent& e : mfw.events) {
            if (e.track != t)
                continue;
            if (e.command == midi::kNoteOn || e.command == midi::kControlChange ||
                e.command == midi::kProgramChange || e.command == midi::kPitchBend) {
                trackChannelMap[t] = e.channel;
                break;
            }
        }
    }
    // Finds the ids in the new song. It has to come before the checks below, which would otherwise
    // add a second end marker or tempo.
    RebuildDerived();
    if (markerEndEvent < 0) {
        log::Info("Setting default end event");
        TrackEvent m;
        m.command = midi::kMeta;
        m.metaType = midi::kMetaMarker;
        m.data = "End";
        // A provisional place; RecalculateEndTime moves the marker beyond the last note further
        // down.
        m.tick = minEndTime;
        markerEndEvent = mfw.Add(m);
    }
    if (tempoEvent < 0) {
        log::Info("Setting default tempo");
        TrackEvent t;
        t.command = midi::kMeta;
        t.metaType = midi::kMetaTempo;
        // Tempo is stored as microseconds per quarter note: 60,000,000 / 140 gives 428,571 for 140
        // beats per minute.
        t.value = 60'000'000 / 140;
        tempoEvent = mfw.Add(t);
        mfw.microsecondsPerQuarter = uint32_t(t.value);
        mfw.bpm = 140;
    }
    // Gives each channel in use a program change, so that choosing an instrument has an event to
    // write to. If two tracks share a channel, the first one reached adds it and the second finds
    // it there.
    for (const auto& [track, channel] : trackChannelMap) {
        if (channelPatchChangesMap.count(channel) && !channelPatchChangesMap[channel].empty())
            continue;
        log::Info("Setting patch change event for channel " + std::to_string(channel));
        TrackEvent p;
        p.command = midi::kProgramChange;
        p.track = track;
        p.channel = uint8_t(channel);
        channelPatchChangesMap[channel].push_back(mfw.Add(p));
    }
    // The events' times depend on the tempo, which may only just have been added.
    mfw.Retime();
    // Run again with the same tracks so the interactive channels are worked out from the channel
    // map built above.
    if (activeLevelInfo_)
        SetActiveTracks(activeLevelInfo_->activeTracks);
    RebuildNotes();
    // The setting is unchanged, but its width depends on the new song's ticks per quarter, and the
    // note plane has to be given it again.
    SetSnapX(snapX_);
    // Starts on the last track; an empty song gives track 0, not -1.
    SetActiveTrack(std::max(0, mfw.trackCount - 1));
    SetActiveNoteContainer(nullptr);
    RecalculateEndTime();
    // The synth may not be up yet, so the instruments are sent by a routine that waits for it.
    StartRoutine(ApplyProgramsWhenReady());
    Save();
    return true;
}

// Finds the events the editor changes directly. For the end marker, tempo and time signature the
// last match in the list wins, so of two tempo events the later one is what Tempo and SetTempo
// work on. Program changes are all kept, in list order, by channel.
void LevelEditorController::RebuildDerived() {
    channelPatchChangesMap.clear();
    markerEndEvent = tempoEvent = timeSignatureEvent = -1;
    for (const TrackEvent& e : mfw.events) {
        if (e.command == midi::kProgramChange)
            channelPatchChangesMap[e.channel].push_back(e.id);
        else if (e.IsMeta(midi::kMetaMarker) && e.data == "End")
            markerEndEvent = e.id;
        else if (e.IsMeta(midi::kMetaTempo))
            tempoEvent = e.id;
        else if (e.IsMeta(midi::kMetaTimeSignature))
            timeSignatureEvent = e.id;
    }
}

void LevelEditorController::DestroyNotes() {
    // Dropped without a deselect call, as the object goes with its track's parent just below.
    activeNoteContainer_ = nullptr;
    for (auto& [track, parent] : trackParents)
        if (parent)
            engine().DestroyImmediate(*parent);
    trackParents.clear();
    notes_.clear();
}

void LevelEditorController::RebuildNotes() {
    DestroyNotes();
    // The limit counts events, not notes: if it were 1000 and 400 of the first 1000 events were
    // note-ons, at most 400 objects would be made.
    const size_t n = std::min(maxEvents, mfw.events.size());
    std::vector<int> shown;
    for (size_t i = 0; i < n; ++i) {
        const TrackEvent& e = mfw.events[i];
        // A note-on without a matching end, or with no length, gets no object.
        if (e.IsNoteOn() && e.pair >= 0 && mfw.Length(e) > 0)
            shown.push_back(e.id);
    }
    for (int id : shown)
        CreateNoteObject(id);
}

// noteOnId must belong to an event in the song, as the result of Find is used unchecked.
NoteContainerContoller& LevelEditorController::CreateNoteObject(int noteOnId) {
    const TrackEvent& on = *mfw.Find(noteOnId);
    // A reference to the map's slot: a track seen for the first time gets a null entry, which the
    // next lines fill for its later notes.
    GameObject*& parent = trackParents[on.track];
    if (!parent)
        parent = &engine().CreateObject("Track " + std::to_string(on.track), &transform());
    GameObject& o = engine().CreateObject("Note", &parent->transform());
    // Time runs along x, pitch along y and tracks along z. OnTapAdd reverses the first two to turn
    // the camera's place into a tick and a key.
    o.transform().SetPosition(Vec3(float(on.tick) / float(ticksPerUnit),
                                   float(on.key) / float(notesPerUnit),
                                   unitsPerTrack * float(on.track)));
    NoteContainerContoller& note =
        NoteContainerContoller::Create(o, *this, noteOnId, TrackColor(on.track));
    note.notePlaneDragTranslate->surface = notePlane;
    note.handlePlane->snapX = SnapWidth();
    note.SetDisabled(on.track != activeTrack_);
    notes_.push_back(&note);
    return note;
}

NoteContainerContoller* LevelEditorController::NoteObject(int noteOnId) const {
    for (NoteContainerContoller* n : notes_)
        if (n->noteOnEvent == noteOnId)
            return n;
    return nullptr;
}

// ---------------------------------------------------------------- properties

int LevelEditorController::ActiveChannel() const {
    return TrackChannel(activeTrack_);
}

int LevelEditorController::TrackChannel(int track) const {
    auto it = trackChannelMap.find(track);
    return it == trackChannelMap.end() ? 0 : it->second;
}

int LevelEditorController::TrackProgram(int track) const {
    const TrackEvent* p = mfw.Find(GetTrackPatchChangeEvent(track));
    return p ? p->program : 0;
}

Color LevelEditorController::TrackColor(int track) const {
    // Colours repeat when there are more tracks than colours: with four colours, track 5 takes
    // index 1.
    return trackColors.empty() ? Color::White()
                               : trackColors[size_t(std::max(0, track)) % trackColors.size()];
}

std::string LevelEditorController::InstrumentIcon() const {
    return ChannelInstrumentIcon(ActiveChannel(), ActiveProgram(),
                                 UserSettings::Instance().CatMode());
}

int LevelEditorController::GetTrackPatchChangeEvent(int track) const {
    auto ch = trackChannelMap.find(track);
    if (ch == trackChannelMap.end())
        return -1;
    auto it = channelPatchChangesMap.find(ch->second);
    // The last program change of the track's channel counts. Tracks on the same channel therefore
    // share one instrument.
    return it == channelPatchChangesMap.end() || it->second.empty() ? -1 : it->second.back();
}

int LevelEditorController::ActiveProgram() const {
    return TrackProgram(activeTrack_);
}

double LevelEditorController::Tempo() const {
    const TrackEvent* t = mfw.Find(tempoEvent);
    // For example, a stored value of 500,000 gives 120 beats per minute; 0 means there is no
    // usable tempo event.
    return t && t->value > 0 ? 60'000'000.0 / t->value : 0;
}

void LevelEditorController::SetTempo(double bpm) {
    TrackEvent* t = mfw.Find(tempoEvent);
    if (!t || bpm <= 0)
        return;
    // Within a gesture no snapshot is pushed, because PushUndo would drop the gesture. EndGesture
    // then records the whole change as one step.
    if (gesture_)
        dirty_ = true;
    else
        PushUndo();
    // The fraction is cut off: 140 is stored as 428,571, which Tempo reads back as slightly more
    // than 140.
    t->value = int32_t(60'000'000.0 / bpm);
    mfw.bpm = int(bpm);
    mfw.microsecondsPerQuarter = uint32_t(t->value);
    // A new tempo shifts the time in milliseconds of the events, though their ticks stay.
    mfw.Retime();
    Refresh();
}

void LevelEditorController::LevelChanged() {
    // Marks the level for saving without adding an undo step.
    dirty_ = true;
    Refresh();
}

void LevelEditorController::NextTrack() {
    // Wraps round: with three tracks, 2 is followed by 0. The check also avoids a division by
    // zero.
    if (mfw.trackCount > 0)
        SetActiveTrack((activeTrack_ + 1) % mfw.trackCount);
}

void LevelEditorController::SetActiveTrack(int track) {
    // Set first, since ActiveChannel and ActiveProgram below look up the active track.
    activeTrack_ = track;
    instrumentName_ = ChannelInstrumentName(ActiveChannel(), ActiveProgram());
    for (NoteContainerContoller* n : notes_) {
        const TrackEvent* on = mfw.Find(n->noteOnEvent);
        n->SetDisabled(!on || on->track != activeTrack_);
    }
    Refresh();
}

float LevelEditorController::SnapWidth() const {
    if (snapX_ <= 0)
        return 0;
    // snapX_ divides a whole note of four quarters. With 480 ticks per quarter, 16 gives 4 * 480 /
    // 16 = 120 ticks, then turned into scene units; 0 means no snapping.
    return (1.f / float(snapX_)) * float(4 * mfw.ticksPerQuarter) / float(ticksPerUnit);
}

void LevelEditorController::SetSnapX(int s) {
    snapX_ = std::max(0, s);
    if (notePlane)
        notePlane->snapX = SnapWidth();
    for (NoteContainerContoller* n : notes_)
        if (n->handlePlane)
            n->handlePlane->snapX = SnapWidth();
    Refresh();
}

void LevelEditorController::ToggleSnap() {
    // Goes from off to 64, then halves through 32, 16, 8, 4 and 2 to 1, and then back to off.
    SetSnapX(snapX_ == 0 ? 64 : snapX_ == 1 ? 0 : snapX_ / 2);
}

void LevelEditorController::SetActiveNoteContainer(NoteContainerContoller* note) {
    // Choosing the note that is already active must not deselect it.
    if (activeNoteContainer_ && activeNoteContainer_ != note)
        activeNoteContainer_->OnEditorDeselect();
    activeNoteContainer_ = note;
    Refresh();
}

int64_t LevelEditorController::EndTick() const {
    const TrackEvent* m = mfw.Find(markerEndEvent);
    return m ? m->tick : minEndTime;
}

// ---------------------------------------------------------------- notes

int LevelEditorController::AddNoteOnEvent(int64_t startTicks, int64_t durationTicks, int value,
                                          int track, int channel) {
    return mfw.AddNote(startTicks, durationTicks, value, 100, track, channel);
}

void LevelEditorController::OnTapAdd() {
    if (!HasLevel())
        return;
    // Taken before the note is added, so that undo returns to the song without it.
    PushUndo();
    const Vec3 cam = cameraTransform ? cameraTransform->position() : Vec3(0);
    // The new note starts where the camera is; a place left of the song's start becomes tick 0.
    const int64_t start = std::max<int64_t>(0, int64_t(cam.x * float(ticksPerUnit)));
    // Kept within the MIDI key range before rounding, so the key cannot leave 0 to 127. A pitch of
    // 60.5 then becomes 60, and 61.5 becomes 62.
    const float pitch = std::clamp(cam.y * float(notesPerUnit), 0.f, 127.f);
    const int key = int(std::nearbyint(pitch));  // halves to even
    const int id =
        AddNoteOnEvent(start, defaultNoteDurationTicks, key, activeTrack_, ActiveChannel());
    NoteContainerContoller& note = CreateNoteObject(id);
    SetActiveNoteContainer(&note);
    note.OnEditorSelect();
    os::Haptics::Instance().Play(os::HapticPreset::RigidImpact);
    RecalculateEndTime();
}

void LevelEditorController::OnTapDuplicate() {
    if (!activeNoteContainer_)
        return;
    const TrackEvent* on = mfw.Find(activeNoteContainer_->noteOnEvent);
    if (!on)
        return;
    PushUndo();
    os::Haptics::Instance().Play(os::HapticPreset::RigidImpact);
    const int64_t length = mfw.Length(*on);
    const int id =
        AddNoteOnEvent(on->tick + length, length, on->key, activeTrack_, ActiveChannel());
    NoteContainerContoller& note = CreateNoteObject(id);
    note.OnEditorSelect();
    RecalculateEndTime();
    SetActiveNoteContainer(&note);
}

void LevelEditorController::OnTapRemoveNote() {
    if (!activeNoteContainer_)
        return;
    NoteContainerContoller* removed = activeNoteContainer_;
    const TrackEvent* on = mfw.Find(removed->noteOnEvent);
    if (!on)
        return;
    PushUndo();
    // Start and ids are copied out first, because on points into the song and cannot be relied on
    // after a removal.
    const int64_t start = on->tick;
    const int onId = on->id, offId = on->pair;
    mfw.Remove(offId);
    mfw.Remove(onId);
    // The object leaves notes_ and the selection before it is destroyed; otherwise
    // SetActiveNoteContainer below would call deselect on a dead object.
    std::erase(notes_, removed);
    activeNoteContainer_ = nullptr;
    engine().DestroyImmediate(removed->gameObject());

    // Selects the nearest note starting strictly earlier, on whatever track, so repeated taps
    // delete backwards. Among notes with the same start the later one in the list wins: with
    // starts 0, 480 and 480 before a removed 960, it is the second 480.
    const TrackEvent* previous = nullptr;
    for (const TrackEvent& e : mfw.events)
        if (e.IsNoteOn() && e.tick < start && (!previous || e.tick >= previous->tick))
            previous = &e;
    // May still be null, since a note beyond the event limit has no object; then nothing is
    // selected.
    NoteContainerContoller* next = previous ? NoteObject(previous->id) : nullptr;
    SetActiveNoteContainer(next);
    if (next)
        next->OnEditorSelect();
    RecalculateEndTime();
}

void LevelEditorController::BeginGesture() {
    // Repeated calls keep the first snapshot, so the undo step goes back to where the gesture
    // started.
    if (!gesture_)
        gesture_ = Take();
}

void LevelEditorController::EndGesture() {
    if (!gesture_)
        return;
    // A drag that ends where it began adds no undo step and keeps the redo list.
    if (!(gesture_->song.events == mfw.events)) {
        dirty_ = true;
        undo_.push_back(std::move(*gesture_));
        redo_.clear();
    }
    gesture_.reset();
    mfw.Retime();
    RecalculateEndTime();
}

void LevelEditorController::PlayOneNote(int noteOnId) {
    const TrackEvent* on = mfw.Find(noteOnId);
    if (!on || !midiStreamPlayer)
        return;
    midiStreamPlayer->PlayNote(on->channel, on->key, on->velocity,
                               int64_t(mfw.TicksToMs(mfw.Length(*on))));
}

// ---------------------------------------------------------------- tracks and programs

void LevelEditorController::AddTrack() {
    if (!HasLevel())
        return;
    PushUndo();
    // Used when the search below finds no free channel; the new track then shares channel 15.
    int channel = 15;
    for (int c = 0; c < 16; ++c) {
        // Counted from zero, channel 9 is the percussion channel of General MIDI, so a melodic
        // track skips it.
        if (c == 9)
            continue;
        bool used = false;
        for (const auto& [t, ch] : trackChannelMap)
            used = used || ch == c;
        if (!used) {
            channel = c;
            break;
        }
    }
    // Tracks are numbered from zero, so the present count is the next free number.
    const int track = mfw.trackCount;
    TrackEvent p;
    p.command = midi::kProgramChange;
    p.track = track;
    p.channel = uint8_t(channel);
    channelPatchChangesMap[channel].push_back(mfw.Add(p));
    trackChannelMap[track] = channel;
    activeTrack_ = track;
    AddActive(track);
    SetActiveTrack(track);
}

void LevelEditorController::SetActiveTracks(std::vector<int> tracks) {
    if (!activeLevelInfo_)
        return;
    // Derived from the tracks without duplicates: if tracks 1 and 2 play on channel 3 and track 4
    // on channel 5, the result is 3, 5.
    std::vector<int> channels;
    for (int t : tracks) {
        auto it = trackChannelMap.find(t);
        const int ch = it == trackChannelMap.end() ? 0 : it->second;
        if (std::find(channels.begin(), channels.end(), ch) == channels.end())
            channels.push_back(ch);
    }
    activeLevelInfo_->activeTracks = std::move(tracks);
    activeLevelInfo_->interactiveChannels = std::move(channels);
}

void LevelEditorController::AddActive(int track) {
    if (!activeLevelInfo_)
        return;
    std::vector<int> t = activeLevelInfo_->activeTracks;
    if (std::find(t.begin(), t.end(), track) == t.end())
        t.push_back(track);
    SetActiveTracks(std::move(t));
}

void LevelEditorController::RemoveActive(int track) {
    if (!activeLevelInfo_)
        return;
    std::vector<int> t = activeLevelInfo_->activeTracks;
    std::erase(t, track);
    // Goes through SetActiveTracks so the channels are derived again; a channel stays if another
    // active track still uses it.
    SetActiveTracks(std::move(t));
}

void LevelEditorController::SetTrackPlayable(int track, bool playable) {
    if (!activeLevelInfo_)
        return;
    PushUndo();
    if (playable)
        AddActive(track);
    else
        RemoveActive(track);
    Refresh();
}

void LevelEditorController::OnTapInstrument() {
    if (!HasLevel() || !instrumentSelectionController)
        return;
    instrumentSelectionController->catMode = UserSettings::Instance().CatMode();
    instrumentSelectionController->Show(ActiveProgram());
}

void LevelEditorController::UpdateChannelPreset(int program) {
    program = std::clamp(program, 0, 127);
    PushUndo();
    // Rewrites every program change on the channel, so instrument changes in mid-song become this
    // one too, as do other tracks on the channel.
    for (int id : channelPatchChangesMap[ActiveChannel()])
        if (TrackEvent* e = mfw.Find(id))
            e->program = uint8_t(program);
    instrumentName_ = ChannelInstrumentName(ActiveChannel(), program);
    if (midiStreamPlayer)
        midiStreamPlayer->ForcePreset(ActiveChannel(), program);
    Refresh();
}

void LevelEditorController::ApplyChannelPrograms() {
    if (!midiStreamPlayer)
        return;
    // Sends the last program change of each channel, the same one TrackProgram reports.
    for (const auto& [channel, ids] : channelPatchChangesMap)
        if (!ids.empty())
            if (const TrackEvent* e = mfw.Find(ids.back()))
                midiStreamPlayer->ForcePreset(channel, e->program);
}

Routine LevelEditorController::ApplyProgramsWhenReady() {
    // Looks once a frame; a synth that is already up gets the programs without a wait.
    while (!synthInitiated)
        co_await WaitEndOfFrame{};
    ApplyChannelPrograms();
}

// ---------------------------------------------------------------- time and playback

void LevelEditorController::RecalculateEndTime() {
    // The end is the latest tick at which a note stops plus an offset, but no less than
    // minEndTime, so an empty song still has a length. Call this after any change to the notes, as
    // both the end marker and the finish flag follow from it.
    int64_t end = 0;
    for (const TrackEvent& e : mfw.events)
        if (e.IsNoteOn())
            end = std::max(end, e.tick + mfw.Length(e));
    end = std::max<int64_t>(end + endTimeOffset, minEndTime);
    if (TrackEvent* m = mfw.Find(markerEndEvent))
        m->tick = end;
    if (finishFlag) {
        Transform& t = finishFlag->transform();
        Vec3 p = t.position();
        // Moved on by half its width, so the flag's near edge and not its middle marks the end.
        p.x = float(end) / float(ticksPerUnit) + finishWidth * 0.5f;
        t.SetPosition(p);
    }
    Refresh();
}

bool LevelEditorController::Playing() const {
    return midiFilePlayer && midiFilePlayer->IsPlaying() && !midiFilePlayer->IsPaused();
}

void LevelEditorController::PlayDirectlyMidiSequence() {
    if (!midiFilePlayer) {
        log::Warning("the editor scene has no MIDI file player");
        return;
    }
    midiFilePlayer->Stop();
    // The player gets the song encoded afresh, so it plays the edits made so far, saved or not. An
    // empty string means it loaded.
    const std::string error = midiFilePlayer->Load(mfw.Bytes());
    if (!error.empty()) {
        log::Warning("the edited song cannot be played: " + error);
        return;
    }
    const std::string name = gameObject().name;
    log::Info("Start playing " + name);
    // Playback starts at the camera's place, converted to a tick as in OnTapAdd, and then to
    // milliseconds for the player.
    const int64_t tick =
        cameraTransform
            ? std::max<int64_t>(0, int64_t(cameraTransform->position().x * float(ticksPerUnit)))
            : 0;
    midiFilePlayer->SetTimeMs(GetExactTimeAt(tick));
    midiFilePlayer->Play();
    Refresh();
}

void LevelEditorController::Pause() {
    if (Playing())
        midiFilePlayer->Pause();
    Refresh();
}

void LevelEditorController::Resume() {
    if (midiFilePlayer && midiFilePlayer->IsPaused())
        midiFilePlayer->Resume();
    Refresh();
}

void LevelEditorController::TogglePlay() {
    // A paused song resumes where it stopped; only a stopped one is encoded and loaded again.
    if (Playing())
        Pause();
    else if (midiFilePlayer && midiFilePlayer->IsPaused())
        Resume();
    else
        PlayDirectlyMidiSequence();
}

void LevelEditorController::JumpToStart() {
    if (cameraTransform)
        tween::MoveX(*cameraTransform, 0, 0.5);
}

void LevelEditorController::JumpToEnd() {
    if (cameraTransform)
        tween::MoveX(*cameraTransform,
                     finishFlag ? finishFlag->transform().position().x
                                : float(EndTick()) / float(ticksPerUnit),
                     0.5);
}

void LevelEditorController::Update() {
    // Unscaled time, so a changed game speed does not alter the song's tempo.
    const double dt = engine().time().unscaledDeltaTime;
    if (midiFilePlayer)
        midiFilePlayer->Advance(dt);
    if (midiStreamPlayer)
        midiStreamPlayer->Advance(dt);
    // Runs after Advance, so the camera follows this frame's tick. While paused or stopped it is
    // left alone and can be moved freely.
    if (Playing() && cameraTransform) {
        Vec3 p = cameraTransform->position();
        p.x = float(midiFilePlayer->CurrentTickExact()) / float(ticksPerUnit);
        cameraTransform->SetPosition(p);
    }
}

// ---------------------------------------------------------------- saving and leaving

void LevelEditorController::OnDestroy() {
    // The window closed or the scene changed without a save: nothing is lost.
    if (dirty_)
        Save();
}

bool LevelEditorController::Save() {
    if (!activeLevelInfo_)
        return false;
    dirty_ = false;
    // Edits can leave events out of order, for instance when RecalculateEndTime moves the end
    // marker in place.
    mfw.Sort();
    activeLevelInfo_->dataString = EncodeBase64(mfw.Bytes());
    LocalLevelGroup& g = LocalLevelGroup::Instance();
    // Levels are matched by localId: the stored entry is replaced, and a level not found there is
    // appended.
    auto it = std::find_if(g.levelInfos.begin(), g.levelInfos.end(), [&](const LevelInfo& l) {
        return l.localId == activeLevelInfo_->localId;
    });
    if (it != g.levelInfos.end())
        *it = *activeLevelInfo_;
    else
        g.levelInfos.push_back(*activeLevelInfo_);
    return g.Save();
}

void LevelEditorController::Preview() {
    if (!activeLevelInfo_)
        return;
    // Saving is what encodes the edited song into the level's data, so without it the preview
    // would get the older song.
    Save();
    if (midiFilePlayer)
        midiFilePlayer->Stop();
    EditorShell::Current().PreviewLevel(*activeLevelInfo_);
}

void LevelEditorController::GoBackToDashboardScreen() {
    EditorShell::Current().Confirm(kExitQuestion, [this](bool yes) {
        if (!yes)
            return;
        Save();
        // Start prefers this level to the file list, so it is cleared to let the next visit begin
        // with the list.
        externalLevelInfo.reset();
        EditorShell::Current().LoadDashboard();
    });
}

void LevelEditorController::Delete(const LevelInfo& level) {
    DeleteLocalLevel(level);
    if (activeLevelInfo_ && activeLevelInfo_->localId == level.localId) {
        DestroyNotes();
        // With no active level Save does nothing, so a later save cannot put the deleted level
        // back into the group.
        activeLevelInfo_.reset();
        mfw = EditorSong{};
        Refresh();
    }
}

void LevelEditorController::ExportMidi() {
    if (!activeLevelInfo_)
        return;
    std::string stem =
        activeLevelInfo_->name.empty() ? activeLevelInfo_->filename : activeLevelInfo_->name;
    // The name becomes a file name, so separators must not lead into another folder: a/b turns
    // into a_b.
    std::replace_if(
        stem.begin(), stem.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; }, '_');
    if (stem.empty() || stem == "." || stem == "..")
        stem = "level";
    const auto dir = paths::DataDir() / "exports";
    std::error_code ec;
    // A failure here is not reported on its own; the file then fails to open and the check after
    // closing catches it.
    std::filesystem::create_directories(dir, ec);
    const auto file = dir / (stem + ".mid");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::vector<uint8_t> bytes = mfw.Bytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closed before the check, so an error while the last bytes are flushed counts as well.
    out.close();
    if (!out) {
        ShowMessage("The song could not be written.");
        return;
    }
    StartRoutine(ExportRoutine(file));
}

// The path is taken by value, so the coroutine owns it while it waits for the export; a reference
// to the caller's local would be dead by then.
Routine LevelEditorController::ExportRoutine(std::filesystem::path file) {
    Task<os::ExportResult> exporting = os::FilePicker::Instance().Export(file);
    const os::ExportResult r = co_await exporting;
    if (r.ok)
        ShowMessage("Saved as " + r.path.string());
    else if (r.error != "cancelled")
        ShowMessage("The song could not be exported: " + r.error);
}

// ---------------------------------------------------------------- undo

LevelEditorController::Snapshot LevelEditorController::Take() const {
    // Copies the whole song, the playable tracks, the channel map and the active track. The
    // level's other details, such as its name, are not covered by undo.
    Snapshot s;
    s.song = mfw;
    if (activeLevelInfo_)
        s.activeTracks = activeLevelInfo_->activeTracks;
    s.trackChannelMap = trackChannelMap;
    s.activeTrack = activeTrack_;
    return s;
}

void LevelEditorController::Restore(const Snapshot& s) {
    dirty_ = true;
    if (midiFilePlayer)
        midiFilePlayer->Stop();
    mfw = s.song;
    // Needed before SetActiveTracks, which looks up each track's channel here.
    trackChannelMap = s.trackChannelMap;
    RebuildDerived();
    if (activeLevelInfo_)
        SetActiveTracks(s.activeTracks);
    RebuildNotes();
    SetSnapX(snapX_);
    SetActiveTrack(s.activeTrack);
    SetActiveNoteContainer(nullptr);
    mfw.Retime();
    RecalculateEndTime();
    // The synth still holds the instruments from before the undo or redo, so the restored ones are
    // sent again.
    ApplyChannelPrograms();
}

// Call this before changing anything, since it stores the present state. It ends an open gesture,
// whose EndGesture then does nothing, and clears redo because the undone steps no longer follow
// from the new state.
void LevelEditorController::PushUndo() {
    dirty_ = true;
    gesture_.reset();
    undo_.push_back(Take());
    redo_.clear();
}

void LevelEditorController::Undo() {
    if (undo_.empty())
        return;
    // Pushed directly and not through PushUndo, which would clear the redo list being built here.
    redo_.push_back(Take());
    Snapshot s = std::move(undo_.back());
    undo_.pop_back();
    Restore(s);
}

void LevelEditorController::Redo() {
    if (redo_.empty())
        return;
    undo_.push_back(Take());
    Snapshot s = std::move(redo_.back());
    redo_.pop_back();
    Restore(s);
}

void LevelEditorController::Refresh() {
    // The view sets this hook; without one the controller still works.
    if (refreshView)
        refreshView();
}

}  // namespace zv::editor
