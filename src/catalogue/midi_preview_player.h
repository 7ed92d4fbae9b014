// Song previews in lists: a level's MIDI through the synthesizer, or a real-music level's
// recorded preview fetched like its audio. One per scene that lists songs, reachable through
// `instance` while it lives; a new request replaces the level being previewed.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "catalogue/song_services.h"
#include "core/level_info.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace zv {

namespace audio {
class TrackPlayback;
}
namespace midi {
class SongPlayer;
}

class MidiPreviewPlayer : public Component, public SongPreview {
  public:
    static constexpr double kReadyPollSeconds = 0.1;
    static inline MidiPreviewPlayer* instance = nullptr;
    // Whether the synthesizer has its SoundFont; the sound system may load it late.
    static inline std::function<bool()> soundFontLoaded;

    MidiPreviewPlayer();
    ~MidiPreviewPlayer() override;

    // The MIDI file player; null makes one on the sound system's song input.
    midi::SongPlayer* externalPlayer = nullptr;

    // The level now previewed (none stops announcing); each notice also goes out with none.
    Event<const LevelInfo*> didSetLevelInfo;
    // The level and whether it plays.
    Event<const LevelInfo&, bool> didSetLevelPlayingInfo;

    void SetLevelInfo(std::optional<LevelInfo> level);
    const std::optional<LevelInfo>& GetLevelInfo() const { return level_; }
    void Pause() override;
    void Unpause();
    // What a row's preview button does: start this level, or pause or resume it.
    void Toggle(const LevelInfo& level);
    // The previewed level is sounding (or waiting to), not paused.
    bool playing() const { return playing_; }
    bool IsPreviewing(const LevelInfo& level) const;

    midi::SongPlayer& Player();

    // --- SongPreview, as the song rows use it
    const LevelInfo* CurrentSong() const override { return level_ ? &*level_ : nullptr; }
    void SetSong(const LevelInfo& song) override { SetLevelInfo(song); }
    void Resume() override { Unpause(); }
    bool Playing() const override { return playing_; }
    audio::TrackPlayback* AudioSource() { return audioSource_.get(); }

  protected:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

  private:
    Routine StartWhenLoaded();
    void StopAll();
    bool RealMusic() const;

    std::optional<LevelInfo> level_;
    std::unique_ptr<midi::SongPlayer> own_;
    std::unique_ptr<audio::TrackPlayback> audioSource_;
    uint64_t routine_ = 0;
    uint64_t request_ = 0;  // a download that answers after a newer request is dropped
    bool playing_ = false;
    SubscriptionBag relay_;
};

}  // namespace zv
