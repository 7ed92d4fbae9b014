// What the song buttons need from parts that sit above the catalogue or are not theirs: the
// scene navigator, the shared dialogs and sounds, analytics, rewarded videos and the song
// preview player. The shell fills these in at start-up; tests fill in recorders.
#pragma once
#include <functional>
#include <string>

#include "core/enums.h"
#include "core/level_info.h"
#include "platform/engine/event.h"

namespace zv {

// Rewarded videos as the song buttons use them: start one for a mode, then hear whether it
// paid out and when it closed. Both notices carry the mode the video was started for.
class RewardedVideos {
  public:
    virtual ~RewardedVideos() = default;
    virtual void Show(AdRewardMode mode, const std::string& placement) = 0;
    Event<AdRewardMode> onSuccess;
    Event<AdRewardMode> onFinish;
};

class AdGate;
namespace services {
class AdMediation;
}

// Rewarded videos from the play scene's ad gate: its reward notice, and the ad service's
// close (or failure to show) as the finish, both with the mode last started.
class GateRewardedVideos : public RewardedVideos {
  public:
    GateRewardedVideos(AdGate& gate, services::AdMediation& mediation);
    void Show(AdRewardMode mode, const std::string& placement) override;

  private:
    AdGate& gate_;
    AdRewardMode mode_ = AdRewardMode::Song;
    SubscriptionBag notices_;
};

// The player that previews a song on the song list.
class SongPreview {
  public:
    virtual ~SongPreview() = default;
    static inline SongPreview* instance = nullptr;

    // Null when no song was given yet.
    virtual const LevelInfo* CurrentSong() const = 0;
    // Starts playing `song` from its beginning.
    virtual void SetSong(const LevelInfo& song) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual bool Playing() const = 0;

    Event<const LevelInfo*> onSongSet;
    Event<bool> onPlayingChanged;

    bool IsCurrent(const LevelInfo& song) const {
        const LevelInfo* c = CurrentSong();
        return c && c->localId == song.localId;
    }
};

struct CatalogueServices {
    // Scene navigation's LoadLevel: marks the song as the level to play and opens it.
    std::function<void(const LevelInfo&)> loadLevel;
    // Scene navigation's level by catalogue position, and the position being played.
    std::function<void(int index)> loadLevelIndex;
    std::function<int()> currentLevelIndex;
    std::function<void(AudioNames)> playSound;
    // A yes/no question on the shared confirmation dialog.
    std::function<void(const std::string& text, std::function<void(bool yes)> answer)> confirm;
    // The song-play, spend-diamonds and watch-ad-success events, by name, with the title.
    std::function<void(const std::string& event, const std::string& title)> analytics;
    std::function<void(TutorialType)> showTutorial;
    // The badge of a mode from the shared mode table; null when the table has none.
    std::function<const LevelModeData*(LevelMode)> modeData;
    RewardedVideos* videos = nullptr;
};

}  // namespace zv
