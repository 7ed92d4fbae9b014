// The HUD side of rewards: the star markers on the progress bar, and the copies of the
// diamond and star icons that fly from a point on the track to their counters. All scene
// references are optional; without them nothing is shown.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/camera/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/pool.h"
#include "platform/midi/event.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace zv {

class RewardHud {
  public:
    static constexpr float kMarkerScale = 0.66f;
    static constexpr double kFlight = 0.8;  // seconds

    explicit RewardHud(Engine& engine);
    ~RewardHud();

    // --- scene-set
    RectTransform* progressSlider = nullptr;  // the progress bar's box
    Prefab starMarker;                        // an Image; the default is an empty star
    Image* diamondImage = nullptr;            // the HUD diamond counter's icon
    Camera* camera = nullptr;                 // the camera the track is seen through

    // The marker of each star note, by note Index.
    std::map<int32_t, Image*> starUiPair;

    // A marker on the bar where the note lies in the song: x = bar width * tick / lastTick
    // + 5, kept there as the bar is resized. Null without a bar.
    Image* PlaceStarMarker(const midi::NoteEvent& note, int64_t lastTick);

    // A copy of the diamond icon starts at the track point `world` at `scale`, shrinks to 1
    // and flies to the counter over delay + 0.8 s; it goes back to its pool on arrival.
    Image* SpawnDiamond(const Vec3& world, float scale, double delay);
    // The same for a star, flying to `marker` over 0.8 s.
    Image* SpawnStar(const Vec3& world, float scale, Image& marker);

    size_t flying() const { return flying_; }

  private:
    Image* Fly(const Image& source, const Vec3& world, float scale, double duration);

    Engine& engine_;
    std::unique_ptr<ObjectPool> markers_, copies_;
    size_t flying_ = 0;
};

}  // namespace zv
