// The level's side of building its world: the level controller's tuning, position rule,
// character and background as a world asks for them, and the world built at start-up.
#pragma once
#include <optional>

#include "track/worlds.h"

namespace zv {

class LevelController;

class LevelWorldHost : public WorldHost {
  public:
    explicit LevelWorldHost(LevelController& level) : level_(level) {}

    LevelTuning& Tuning() override;
    NotePositionGetter& PositionGetter() override;
    Vec3 DefaultNotePosition(const midi::NoteEvent& note, const midi::NoteEvent& previous,
                             const Vec3& previousPosition, float expectedX,
                             int planeNumber) override;
    bool AutoPlay() const override;
    double SongDurationMs() const override;
    Transform* Projection() override;
    Transform* Character() override;
    int SwipePos() const override;
    void SetSwipePos(int lane) override;
    void SetBackgroundColor(Color c) override;
    void UseVerticalCamera() override;
    VirtualCamera* GameCamera() override;

    // Builds the level's world from its mode and the profile's theme.
    void Build();
    std::optional<BuiltWorld> world;

  private:
    LevelController& level_;
};

}  // namespace zv
