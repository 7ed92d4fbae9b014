// The editor of one of the player's own levels: opens its MIDI data into the editable event
// list and a piano roll of note objects, applies the edits (add, duplicate, move, resize,
// delete notes; tracks, programs, tempo, snap), each undoable, plays the song from the
// playhead, and writes the song back into the level record after every load and before
// every scene change. The scene around it is built by editor_scene.cpp.
//
// Sections: hand-over and tuning, state, notes, tracks and programs, time and playback,
// saving and leaving, undo.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/level_info.h"
#include "editor/editor_song.h"
#include "platform/engine/color.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/midi/song_player.h"
#include "platform/midi/stream_player.h"

namespace zv {
class DragSurface;
class InstrumentSelectionController;
class Transform;
}  // namespace zv

namespace zv::editor {

class NoteContainerContoller;

class LevelEditorController : public Component {
  public:
    static constexpr const char* kInvalidMessage = "This file is not valid.";
    static constexpr const char* kExitQuestion = "EXIT LEVEL EDITOR?";

    static inline LevelEditorController* instance = nullptr;
    // The level to open when the scene starts (none: the file list).
    static inline std::optional<LevelInfo> externalLevelInfo;
    // The next load keeps only the events before 100,000 ms.
    static inline bool LimitToMaxDuration = false;

    // --- tuning
    int ticksPerUnit = 100;
    int notesPerUnit = 1;
    float unitsPerTrack = 1;
    int defaultNoteDurationTicks = 200;
    int endTimeOffset = 500;
    int minEndTime = 1500;
    float finishWidth = 10.24f;
    size_t maxEvents = 2500;
    std::vector<Color> trackColors{Color::FromHex("#4FC3F7"), Color::FromHex("#F06292"),
                                   Color::FromHex("#81C784"), Color::FromHex("#FFB74D"),
                                   Color::FromHex("#BA68C8"), Color::FromHex("#4DD0E1")};

    // --- scene-set references (any may be null headless)
    Transform* cameraTransform = nullptr;  // x: the playhead, y: the pitch new notes get
    DragSurface* notePlane = nullptr;
    GameObject* finishFlag = nullptr;
    midi::SongPlayer* midiFilePlayer = nullptr;
    midi::StreamPlayer* midiStreamPlayer = nullptr;
    std::vector<uint8_t> initialMidi;
    // The shared program picker; the scene wires its choice to UpdateChannelPreset.
    InstrumentSelectionController* instrumentSelectionController = nullptr;
    // Shown when the level has no file list / tooltip; the scene fills them.
    std::function<void()> showFileList;
    std::function<void(bool)> showMissingNameTooltip;
    // After every change of what the buttons and labels show.
    std::function<void()> refreshView;

    LevelEditorController();
    ~LevelEditorController() override;

    // --- state
    EditorSong mfw;
    std::map<int, int> trackChannelMap;                      // track -> 0-based channel
    std::map<int, std::vector<int>> channelPatchChangesMap;  // channel -> program change ids
    std::map<int, GameObject*> trackParents;
    int tempoEvent = -1, timeSignatureEvent = -1, markerEndEvent = -1;
    bool synthInitiated = false;

    bool HasLevel() const { return activeLevelInfo_.has_value(); }
    // The level being edited; Save writes it back into the local levels by its local id.
    const LevelInfo* ActiveLevelInfo() const {
        return activeLevelInfo_ ? &*activeLevelInfo_ : nullptr;
    }
    // The level's own fields for the settings panel; call LevelChanged after writing them.
    LevelInfo* ActiveLevelInfo() { return activeLevelInfo_ ? &*activeLevelInfo_ : nullptr; }
    // The level record changed: it is written with the next save, at the latest on leaving.
    void LevelChanged();
    // Opens the level (none: logs "No file is present").
    void SetActiveLevelInfo(std::optional<LevelInfo> level);
    int ActiveTrack() const { return activeTrack_; }
    void SetActiveTrack(int track);
    int ActiveChannel() const;
    int NumberOfTracks() const { return mfw.trackCount; }
    double Tempo() const;
    void SetTempo(double bpm);
    int SnapX() const { return snapX_; }
    void SetSnapX(int s);
    float SnapWidth() const;  // world units of one snap step, 0 without snap
    NoteContainerContoller* ActiveNoteContainer() const { return activeNoteContainer_; }
    void SetActiveNoteContainer(NoteContainerContoller* note);
    const std::vector<NoteContainerContoller*>& Notes() const { return notes_; }
    NoteContainerContoller* NoteObject(int noteOnId) const;
    int GetTrackPatchChangeEvent(int track) const;  // id, -1 when none
    const std::string& InstrumentName() const { return instrumentName_; }
    // The icon of the active channel's instrument family, in the profile's mode.
    std::string InstrumentIcon() const;
    int TrackChannel(int track) const;
    int TrackProgram(int track) const;  // of the last program change of its channel
    Color TrackColor(int track) const;
    std::string TrackLabel() const { return "TRACK " + std::to_string(activeTrack_ + 1); }
    int64_t EndTick() const;
    bool Playing() const;

    // --- notes
    void OnTapAdd();
    void OnTapDuplicate();
    void OnTapRemoveNote();
    void ToggleSnap();
    int AddNoteOnEvent(int64_t startTicks, int64_t durationTicks, int value, int track,
                       int channel);
    NoteContainerContoller& CreateNoteObject(int noteOnId);
    // A drag, a resize, or the settings panel's slider moves between its opening and closing:
    // the changes in between are one undo step.
    void BeginGesture();
    void EndGesture();
    void PlayOneNote(int noteOnId);

    // --- tracks and programs
    void AddTrack();
    void AddActive(int track);
    void RemoveActive(int track);
    void SetActiveTracks(std::vector<int> tracks);
    // The track list's toggle: an edit of the level, undone like the others.
    void SetTrackPlayable(int track, bool playable);
    // Opens the picker on the active channel's program.
    void OnTapInstrument();
    void UpdateChannelPreset(int program);
    int ActiveProgram() const;

    // --- time and playback
    void RecalculateEndTime();
    void PlayDirectlyMidiSequence();
    void Pause();
    void Resume();
    void TogglePlay();
    void JumpToStart();
    void JumpToEnd();
    double GetExactTimeAt(int64_t ticks) const { return mfw.GetExactTimeAt(ticks); }
    void OnInitStreamPlayerSynth() { synthInitiated = true; }

    // --- saving and leaving
    bool Save();
    void Preview();
    void GoBackToDashboardScreen();
    void Delete(const LevelInfo& level);
    // Writes the song as a .mid file into the data folder and hands it to the exporter.
    void ExportMidi();

    // --- undo: every edit, back to the level as it was opened
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    void Undo();
    void Redo();

    bool LoadMidi(const std::string& base64);

    // Edits not yet written into the level record.
    bool dirty() const { return dirty_; }
    // The next track (after the last, the first) becomes the edited one.
    void NextTrack();

  protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    struct Snapshot {
        EditorSong song;
        std::vector<int> activeTracks;
        std::map<int, int> trackChannelMap;
        int activeTrack = 0;
    };
    Snapshot Take() const;
    void Restore(const Snapshot& s);
    void PushUndo();
    void RebuildDerived();
    void RebuildNotes();
    void DestroyNotes();
    void ApplyChannelPrograms();
    Routine ApplyProgramsWhenReady();
    Routine ExportRoutine(std::filesystem::path file);
    void Refresh();

    std::optional<LevelInfo> activeLevelInfo_;
    int activeTrack_ = 0;
    int snapX_ = 16;
    NoteContainerContoller* activeNoteContainer_ = nullptr;
    std::vector<NoteContainerContoller*> notes_;
    std::string instrumentName_;
    std::vector<Snapshot> undo_, redo_;
    std::optional<Snapshot> gesture_;
    Subscription streamReady_, appPause_;
    bool dirty_ = false;
};

}  // namespace zv::editor
