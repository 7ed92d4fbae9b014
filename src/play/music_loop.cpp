/*
 * Ties the level to the song clock: the song player's callbacks judge notes, detune missed ones
 * and end the level, while two per-frame steps move the players and follow their position.
 * MidiReadEvents, fed with batches, advances the active region and asks the note planes for a
 * verdict; HandleMidiEvent, hooked before single events, rewrites keys. EveryFrame handles taps
 * and then advances the clock, and AfterUpdates sets the speed that the next advance uses.
 * Entering the final stage sets a flag that stops both the judging and the song tracking.
 */
#include "play/music_loop.h"

#include <algorithm>
#include <cmath>

#include "platform/camera/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/midi/stream_player.h"
#include "platform/physics/physics.h"
#include "platform/ui/graphic.h"
#include "play/level_controller.h"
#include "play/play_link.h"
#include "play/player_controller.h"
#include "play/recorded_track.h"
#include "track/note_plane.h"
#include "track/note_plane_kinds.h"

namespace zv {

MusicLoop::MusicLoop(LevelController& level, PlayLink& link) : level_(level), link_(link) {}

MusicLoop::~MusicLoop() {
    Disconnect();
}

void MusicLoop::Connect() {
    // Dropping the old subscriptions first makes a repeated Connect harmless, and leaves nothing
    // attached to an earlier player when the level has none now.
    Disconnect();
    midi::SongPlayer* p = level_.midiFilePlayer;
    if (!p)
        return;
    read_ = p->onEventsRead.Subscribe(
        [this](const std::vector<midi::NoteEvent>& events) { MidiReadEvents(events); });
    // The hook receives the event by non-const reference, which is how HandleMidiEvent can change
    // the key before it sounds.
    hook_ = p->onEvent.Subscribe([this](midi::NoteEvent& e) { HandleMidiEvent(e); });
    end_ = p->onEnd.Subscribe([this](midi::EndReason reason) { EndPlay("song", reason); });
    connected_ = true;
}

void MusicLoop::Disconnect() {
    read_.Reset();
    hook_.Reset();
    end_.Reset();
    connected_ = false;
}

RecordedTrack* MusicLoop::Track() const {
    if (RecordedTrack* t = link_.Track())
        return t;
    return level_.gameObject().GetComponent<RecordedMusic>();
}

PlayerController* MusicLoop::Character() const {
    return character ? character : PlayerController::instance;
}

bool MusicLoop::IsActiveTrack(int64_t track) const {
    const auto& tracks = level_.levelInfo.activeTracks;
    return std::find(tracks.begin(), tracks.end(), int(track)) != tracks.end();
}

int MusicLoop::RoundSeconds(double seconds) {
    // So 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(seconds));  // the default rounding mode sends halves to even
}

// --- judging

void MusicLoop::EnterFinalStage() {
    // The diamond count is kept as it stands on entry, apart from what the final stage may add.
    level_.oldDiamonds = level_._diamonds;
    level_.isInFinalStage = true;
    if (midi::SongPlayer* p = level_.midiFilePlayer)
        p->FadeVolume(0, 1.0);
    link_.ShowBonusBanner();
}

// The active region names the index of the next note expected. When that note arrives, the region
// stored under its index takes over, and with it a new next index; an index without a region
// changes nothing.
void MusicLoop::AdvanceActiveRegion(int32_t index) {
    TrackLayout& layout = level_.layout;
    const int32_t next = layout.activeRegion.nextIndex;
    if (index == next) {
        if (auto it = layout.noteRegionMap.find(index); it != layout.noteRegionMap.end())
            layout.activeRegion = it->second;
        return;
    }
    // A next index of 0 means there is nothing to move on to, and a note before the expected one
    // must not pull the region back.
    if (next == 0 || index < next)
        return;
    // The clock skipped notes: the first region at or after this note, in note order.
    auto at = layout.noteRegionMap.lower_bound(index);
    // If note 12 was expected and 15 arrives, the region stored under 15, or else the first one
    // after it, becomes active. Past the last region the old one stays.
    if (at != layout.noteRegionMap.end() && at->first >= 1)
        layout.activeRegion = at->second;
}

void MusicLoop::MidiReadEvents(const std::vector<midi::NoteEvent>& events) {
    if (events.empty())
        return;
    const bool pianoTiles = level_.PianoTiles();
    const bool zigZag = level_.ZigZag();
    const std::vector<midi::NoteEvent>& playable = level_.song.filteredNoteEvents;
    // With no playable notes, -1 stands in for an index that matches no real note.
    const int32_t lastPlayable = playable.empty() ? -1 : playable.back().Index;
    midi::StreamPlayer* stream = level_.midiStreamPlayer;
    bool landingShown = false;

    for (const midi::NoteEvent& e : events) {
        // Tested before the event's kind, so tempo and program changes on inactive tracks are
        // ignored as well.
        if (!IsActiveTrack(e.Track))
            continue;
        if (e.Command == midi::kMeta && e.Meta == midi::kMetaTempo) {
            if (stream)
                stream->PlayEvent(e);
            if (PlayerController* c = Character())
                c->OnTempoChange();
        }
        if (e.Command == midi::kProgramChange) {
            if (stream)
                stream->PlayEvent(e);
            continue;
        }
        if (e.Command != midi::kNoteOn)
            continue;
        // Tested before judging, so the last playable note opens the final stage and is not itself
        // judged.
        if (e.Index == lastPlayable && !level_.isInFinalStage && !level_.ShouldDisableFinal())
            EnterFinalStage();
        // Returns rather than continues: the rest of the batch is dropped too.
        if (level_.isInFinalStage)
            return;
        // The region moves on even for notes that get no verdict below. In piano tiles that is all
        // a note does here, since the tiles are judged by taps.
        AdvanceActiveRegion(e.Index);
        if (pianoTiles)
            continue;
        if (link_.GameEnded())
            return;
        // A note-on with velocity 0 is a note-off in MIDI, and a note without length has nothing
        // to stand on.
        if (e.Velocity <= 0 || e.Length <= 0)
            continue;

        NotePlane* plane = nullptr;
        // The note that ends the flight is looked up among the main planes, whatever the mode was,
        // because the runner is back on the road for it. The mode changes here so that the
        // following notes in the batch use the main planes too.
        if (e.Index == level_.layout.midAirEndIndex) {
            log::Info("FLYING_MODE exit");
            if (level_.playerMode == PlayerMode::Flying) {
                link_.OnFlightExit();
                level_.playerMode = PlayerMode::Default;
            }
            plane = link_.MainPlane(e.Index);
        } else {
            plane = level_.playerMode == PlayerMode::Flying ? link_.MidAirPlane(e.Index)
                                                            : link_.MainPlane(e.Index);
        }

        if (plane) {
            const NoteReadCallback r = plane->OnReadNote();
            // A plane judged earlier must not pay or punish twice.
            if (r.alreadyJudged)
                continue;
            if (r.success) {
                link_.PlaySuccess(r.isPerfect);
                continue;
            }
            // A miss breaks the perfect combo. It loses the level at once if the level is that
            // strict or the character is still in its error state from before; otherwise the
            // character just reacts to the wrong note.
            level_.perfectComboCount = 0;
            PlayerController* c = Character();
            if (level_.ShouldDieImmediately() || (c && c->errorState))
                link_.LoseLevel();
            else if (c)
                c->OnWrongNoteStepped();
        } else if (!zigZag && !landingShown) {
            // Notes without a plane share one landing effect per batch, so a chord does not stack
            // several at the same spot.
            landingShown = true;
            const PlayerController* c = Character();
            const Vec3 at = c ? c->transform().position() : Vec3(0);
            link_.PlayLandingEffect(at, Vec3(1), level_.GetNoteColor(e), false);
        }
    }
}

// Shifts the key of a note whose plane carries an offset and remembers the shift by channel and
// original key, so that the matching note-off, which still names the original key, can be sent to
// the shifted one.
void MusicLoop::HandleMidiEvent(midi::NoteEvent& e) {
    const bool on = e.Command == midi::kNoteOn && e.Velocity > 0;
    const bool off = e.Command == midi::kNoteOff || (e.Command == midi::kNoteOn && e.Velocity == 0);
    if (!on && !off)
        return;
    // The clamps keep both numbers inside the 16 by 128 shift table.
    const int ch = std::clamp(e.Channel, 0, 15);
    const int key = std::clamp(e.Value, 0, 127);
    if (off) {
        // The note-off must stop the key that actually sounded.
        if (int8_t s = shift_[ch][key]) {
            // A key 60 that sounded as 62 left a shift of 2, so its note-off is changed to 62 and
            // the entry cleared.
            e.Value = std::clamp(key + s, 0, 127);
            shift_[ch][key] = 0;
        }
        return;
    }
    // Forgets a shift left by an earlier note on this key whose note-off did not come; otherwise a
    // note played in tune would be released at the wrong key.
    shift_[ch][key] = 0;
    const NotePlane* plane = link_.MainPlane(e.Index);
    if (!plane || plane->noteOffset == 0)
        return;
    const int shifted =
        std::clamp(key + plane->noteOffset * level_.tuning.wrongNoteOffsetMultiplier, 0, 127);
    // What is stored is the shift after clamping: key 126 moved by 3 sounds as 127, so 1 is kept
    // and the note-off lands on 127 as well.
    shift_[ch][key] = int8_t(shifted - key);
    e.Value = shifted;
}

void MusicLoop::UpdateNote() {
    if (NotePlane* plane = link_.MainPlane(level_.layout.activeRegion.nextIndex))
        plane->UpdateNoteOffset();
}

void MusicLoop::EndPlay(std::string_view /*name*/, midi::EndReason reason) {
    // A stop (a seek to the start, leaving the scene) is not the song running out.
    if (reason != midi::EndReason::EndOfSong)
        return;
    // The song's end wins only a level without a final stage; with one, the song running out
    // decides nothing here.
    if (!link_.GameEnded() && level_.ShouldDisableFinal())
        link_.WinLevel();
}

// --- instruments

void MusicLoop::UpdateChannelPreset(int preset) {
    const int32_t channel = level_.selectedChannel;
    auto patch = level_.song.channelPatchMap.find(channel);
    if (patch == level_.song.channelPatchMap.end() || !level_.song.loaded())
        return;
    // The patch map gives the position of the channel's program event inside the song. Changing
    // that event keeps the choice when the song's events are read again; at() throws if the
    // position is out of range.
    level_.song.song().fileEvents.at(size_t(patch->second)).patch =
        uint8_t(std::clamp(preset, 0, 127));
    // Both players are told directly, since the edited event may already lie behind the clock.
    if (level_.midiFilePlayer)
        level_.midiFilePlayer->ForcePreset(channel, preset);
    if (level_.midiStreamPlayer)
        level_.midiStreamPlayer->ForcePreset(channel, preset);
    PlayOneNote(channel);
    if (auto icon = level_.channelInstrumentIcon.find(channel);
        icon != level_.channelInstrumentIcon.end() && icon->second) {
        if (Image* image = icon->second->GetComponent<Image>()) {
            // General MIDI groups its programs in families of eight, so program 25 belongs to
            // family 3.
            const int family = preset / 8;
            std::string sprite = link_.InstrumentFamilyIcon(family);
            // The link's icon comes first and the level's list second; if both are empty the old
            // sprite stays.
            if (sprite.empty() && family >= 0 &&
                size_t(family) < level_.instrumentFamilyIcons.size())
                sprite = level_.instrumentFamilyIcons[size_t(family)];
            if (!sprite.empty())
                image->sprite = sprite;
        }
    }
    // The choice is kept in a static map by level index and channel, which outlives this level
    // controller. Levels from elsewhere are not recorded.
    if (level_.request.FromCatalogue())
        LevelController::updatedChannels[level_.levelIndex()][channel] = preset;
}

void MusicLoop::PlayOneNote(int channel) {
    if (level_.midiStreamPlayer)
        level_.midiStreamPlayer->PlayNote(channel, kTestNote, kTestVelocity, kTestDurationMs, 0);
}

// --- the frame

void MusicLoop::TapPianoTiles() {
    TrackLayout& layout = level_.layout;
    midi::SongPlayer* p = level_.midiFilePlayer;
    if (level_.AutoPilot()) {
        // The autopilot waits for the next expected tile and taps it at its own centre, once the
        // song is playing and the clock reaches the tile's start tick.
        const int32_t next = layout.activeRegion.nextIndex;
        auto region = layout.noteRegionMap.find(next);
        if (region == layout.noteRegionMap.end() || !p || !p->IsPlaying() || !p->GetSong())
            return;
        // Where the clock is at this frame's time, before this frame's events are read
        // (reading the tile's note moves the active region past it).
        double ms = p->PositionMs();
        // The players advance after this step, so the position is still last frame's. At a speed
        // of 1.5 a frame of 0.016 s adds 24 ms.
        if (p->IsClockRunning())
            ms += level_.engine().time().unscaledDeltaTime * 1000.0 * p->Speed();
        if (p->GetSong()->TickAt(ms) < double(region->second.startTicks))
            return;
        if (auto* tile = dynamic_cast<PianoTilesNotePlane*>(link_.MainPlane(next)))
            tile->HandlePointerClick(tile->transform().position());
        // Real touches are not looked at while the autopilot plays.
        return;
    }
    const auto& touches = level_.engine().input().touches();
    Camera* camera = link_.MainCamera();
    if (touches.empty() || !camera)
        return;
    PhysicsWorld& world = PhysicsWorld::Of(level_.engine());
    for (const Touch& touch : touches) {
        const Ray ray = camera->ScreenPointToRay(touch.position);
        // The mask limits the ray to the note plane layer, so scenery in front of a tile does not
        // take the tap.
        auto hit = world.Raycast(ray.origin, ray.direction, std::numeric_limits<float>::infinity(),
                                 1u << layers::NotePlane);
        if (!hit || !hit->collider)
            continue;
        auto* tile = hit->collider->gameObject().GetComponentInParent<PianoTilesNotePlane>();
        // A tile counts only while it is the plane registered for its note; one that was replaced
        // ignores the tap.
        if (tile && link_.MainPlane(tile->noteEvent.Index) == tile)
            tile->HandlePointerClick(hit->point);
    }
}

void MusicLoop::EveryFrame() {
    PlayerController* c = Character();
    const float z = c ? c->transform().position().z : 0.f;
    // The projection follows the character's distance but stays on the centre line, whatever the
    // sideways position.
    if (c && c->projection)
        c->projection->SetPosition(Vec3(0, 0, z));
    // Reaching the distance limit wins the level and skips the taps for this frame.
    if (double(z) > kMaxRunDistance && !link_.GameEnded())
        link_.WinLevel();
    else if (level_.PianoTiles() && level_.song.loaded())
        TapPianoTiles();
    if (advancePlayers) {
        // Real time, because AfterUpdates already multiplies the time scale into the song player's
        // speed; scaled time would apply it twice.
        const double dt = level_.engine().time().unscaledDeltaTime;
        if (level_.midiFilePlayer)
            level_.midiFilePlayer->Advance(dt);
        if (level_.midiStreamPlayer)
            level_.midiStreamPlayer->Advance(dt);
    }
}

void MusicLoop::AfterUpdates() {
    if (level_.isInFinalStage)
        return;
    midi::SongPlayer* p = level_.midiFilePlayer;
    if (!p)
        return;
    p->SetSpeed(level_.engine().time().timeScale * double(level_.MidiPlayerSpeed()));
    const midi::Song* song = p->GetSong();
    if (!song)
        return;
    // An empty song has a last tick of 0 and reports no progress, which avoids dividing by it.
    if (song->TickLast > 0)
        link_.SetProgress(float(double(p->CurrentTick()) / double(song->TickLast)));
    const double t = p->PositionMs() / 1000.0;
    if (level_.HasRealMusic() && !link_.GameEnded())
        if (RecordedTrack* track = Track()) {
            // The recording gets the clock's speed as its pitch and is moved only when it drifts
            // too far: 0.015 s is left alone, 0.03 s is corrected. Seeking on every frame would be
            // audible.
            track->SetPitch(float(p->Speed()));
            if (std::abs(track->TimeSeconds() - t) > kTrackDriftSeconds)
                track->SetTimeSeconds(t);
        }
    const int s = RoundSeconds(t);
    // The comparison with the last second lets a report go out once as the rounded time reaches
    // 15, 30 and so on, not on every frame within that second.
    if (s != level_.playSecond && s % kPlayReportSeconds == 0)
        link_.SendPlayRequest();
    level_.playSecond = s;
}

}  // namespace zv
