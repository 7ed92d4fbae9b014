// The recorded music of a real-music level: loaded from the level service or the packaged
// assets when the level starts, started when the character reaches the first note, paused and
// resumed with the level, and pulled into line with the song's clock by the music loop.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/level_info.h"
#include "platform/audio/recorded_track.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "play/play_link.h"

namespace zv {

// What loading a downloaded track asks of the shell: the loading indicator, the level
// service's audio files and the yes/no dialog. The defaults are a game without a shell: no
// indicator, no download, and no answer (a no).
class RecordedMusicShell {
  public:
    using Clip = std::shared_ptr<const std::vector<uint8_t>>;
    virtual ~RecordedMusicShell() = default;
    virtual void ShowLoading() {}
    virtual void HideLoading() {}
    // Calls back once with the file's bytes, or with null when none arrive.
    virtual void GetAudioClip(const std::string& /*url*/, std::function<void(Clip)> done) {
        done(nullptr);
    }
    virtual void Confirm(const std::string& /*question*/, std::function<void(bool)> /*answer*/) {}

    static RecordedMusicShell& Current();
    // Makes `shell` current (null: back to the default); the caller keeps it alive.
    static void Install(RecordedMusicShell* shell);
};

class RecordedMusic : public Component, public RecordedTrack {
  public:
    static constexpr const char* kRetryQuestion = "Couldn't download the song. Try Again?";
    static constexpr const char* kNoTrackMessage = "Could not load level. Try another one.";

    // Null: RecordedMusicShell::Current().
    RecordedMusicShell* shell = nullptr;

    // Starts loading the level's track: its download `url`, else its packaged `localPath`.
    void Load(const LevelInfo& level);
    // Where a packaged `localPath` leads: relative to the catalogue's folder and never out
    // of the asset folder; empty when it would leave it.
    static std::filesystem::path PackagedPath(const std::string& localPath);

    bool loaded() const { return track_ && track_->IsLoaded(); }
    bool IsPlaying() const { return track_ && track_->IsPlaying(); }
    audio::TrackPlayback* playback() const { return track_.get(); }

    // From the level: the first start, a pause and a resume. A start asked for before the
    // track has arrived happens when it arrives.
    void Play();
    void Pause();
    void Resume();

    // --- RecordedTrack: kept in step by the music loop
    double TimeSeconds() const override;
    void SetTimeSeconds(double seconds) override;
    void SetPitch(float pitch) override;

  protected:
    void Update() override;
    void OnDestroy() override;

  private:
    RecordedMusicShell& Shell() const;
    Routine LoadRoutine(std::string url, std::string localPath);
    bool Take(const RecordedMusicShell::Clip& clip);

    std::unique_ptr<audio::TrackPlayback> track_;
    uint64_t loading_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for answers that come later
    bool started_ = false;
    bool wanted_ = false;  // the level has started it and not paused it
};

}  // namespace zv
