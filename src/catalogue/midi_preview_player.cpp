/*
 * Plays one song preview at a time, either as MIDI through a SongPlayer or as a downloaded
 * recording through a track. SetLevelInfo stores the level, announces it, stops the old sound and
 * starts the new one; Pause and Unpause then act on whichever of the two the level's mode selects.
 * The flag playing_ holds what the user wants, so a download or a SoundFont that becomes ready
 * later checks it before making sound. Listeners hear of changes through two events, which Awake
 * relays to the SongPreview notices used by the song rows.
 */
#include "catalogue/midi_preview_player.h"

#include "core/base64.h"
#include "platform/audio/sound_system.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/midi/song_player.h"
#include "play/recorded_track.h"

namespace zv {

MidiPreviewPlayer::MidiPreviewPlayer() = default;
// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and destroying them needs the full types.
MidiPreviewPlayer::~MidiPreviewPlayer() = default;

void MidiPreviewPlayer::Awake() {
    instance = this;
    SongPreview::instance = this;
    // The rows listen to the song list's preview notices.
    relay_ += didSetLevelInfo.Subscribe([this](const LevelInfo* l) { onSongSet.Invoke(l); });
    relay_ += didSetLevelPlayingInfo.Subscribe(
        [this](const LevelInfo&, bool on) { onPlayingChanged.Invoke(on); });
}

void MidiPreviewPlayer::OnDestroy() {
    StopAll();
    // Cleared only if it still points here, so a newer player that has registered itself is kept.
    if (instance == this)
        instance = nullptr;
    if (SongPreview::instance == this)
        SongPreview::instance = nullptr;
}

midi::SongPlayer& MidiPreviewPlayer::Player() {
    if (externalPlayer)
        return *externalPlayer;
    // Created on first use, and never while an external player is set.
    if (!own_)
        own_ = std::make_unique<midi::SongPlayer>(audio::SoundSystem::Current().SongSink());
    return *own_;
}

bool MidiPreviewPlayer::RealMusic() const {
    return level_ && level_->mode == LevelMode::RealMusic;
}

bool MidiPreviewPlayer::IsPreviewing(const LevelInfo& level) const {
    return level_ && level_->localId == level.localId && level_->id == level.id &&
           level_->name == level.name;
}

void MidiPreviewPlayer::StopAll() {
    if (routine_)
        StopRoutine(routine_);
    routine_ = 0;
    // Player() would create a player just to stop it, so this first checks that one exists.
    if (own_ || externalPlayer)
        Player().Stop();
    if (audioSource_)
        audioSource_->Pause();
}

void MidiPreviewPlayer::SetLevelInfo(std::optional<LevelInfo> level) {
    level_ = std::move(level);
    didSetLevelInfo.Invoke(level_ ? &*level_ : nullptr);
    if (!level_)
        return;
    StopAll();
    // Raised for MIDI levels too, so a recording still downloading for the previous level is
    // dropped when it arrives.
    ++request_;
    playing_ = true;
    if (RealMusic()) {
        audioSource_ = audio::SoundSystem::Current().CreateTrack();
        const uint64_t request = request_;
        RecordedMusicShell::Current().GetAudioClip(
            level_->previewUrl, [this, request](RecordedMusicShell::Clip clip) {
                // A failed download stays silent; the row keeps its playing look.
                if (request != request_ || !clip || !audioSource_)
                    return;
                std::string error;
                // If the user paused during the download, the clip is loaded but stays silent;
                // Unpause finds it loaded and plays it.
                if (audioSource_->LoadMemory(*clip, &error) && playing_)
                    audioSource_->Play();
                else if (!error.empty())
                    log::Warning("preview audio: " + error);
            });
    } else {
        std::vector<uint8_t> bytes;
        if (level_->levelInfoType == LevelInfoType::UserDefined) {
            if (auto decoded = DecodeBase64(level_->dataString))
                bytes = std::move(*decoded);
        } else if (!level_->file.empty()) {
            bytes = *level_->file.bytes;
        }
        // Undecodable base64 and a missing file both leave bytes empty and end up here as "no
        // song".
        const std::string error = bytes.empty() ? "no song" : Player().Load(bytes);
        if (!error.empty()) {
            log::Warning("preview of \"" + level_->name + "\": " + error);
        } else {
            routine_ = StartRoutine(StartWhenLoaded());
        }
    }
    didSetLevelPlayingInfo.Invoke(*level_, true);
}

Routine MidiPreviewPlayer::StartWhenLoaded() {
    while (soundFontLoaded && !soundFontLoaded())
        co_await WaitRealSeconds{kReadyPollSeconds};
    // Cleared before the playing_ check, so that after a pause during the wait Unpause sees no
    // pending start and calls Play itself.
    routine_ = 0;
    if (playing_)
        Player().Play();
}

void MidiPreviewPlayer::Pause() {
    if (!level_)
        return;
    playing_ = false;
    if (RealMusic()) {
        if (audioSource_)
            audioSource_->Pause();
    } else if (Player().IsPlaying()) {
        Player().Pause();
    }
    didSetLevelPlayingInfo.Invoke(*level_, false);
}

void MidiPreviewPlayer::Unpause() {
    if (!level_)
        return;
    playing_ = true;
    if (RealMusic()) {
        if (audioSource_ && audioSource_->IsLoaded())
            audioSource_->Play();
    } else if (Player().IsPaused()) {
        // A start still waiting for the SoundFont is left to StartWhenLoaded, which will see
        // playing_ set again.
        Player().Resume();
    } else if (!routine_ && !Player().IsPlaying()) {
        Player().Play();
    }
    didSetLevelPlayingInfo.Invoke(*level_, true);
}

void MidiPreviewPlayer::Toggle(const LevelInfo& level) {
    if (!IsPreviewing(level))
        SetLevelInfo(level);
    else if (playing_)
        Pause();
    else
        Unpause();
}

void MidiPreviewPlayer::Update() {
    // Unscaled time keeps previews at normal speed whatever the game's time scale is. An external
    // player is not advanced here.
    const double dt = engine().time().unscaledDeltaTime;
    if (own_)
        own_->Advance(dt);
    if (audioSource_)
        audioSource_->Advance(dt);
}

}  // namespace zv
