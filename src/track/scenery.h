// Scenery that goes on endlessly around the character: pieces laid slot by slot ahead of it
// and taken back behind it through the object pool, and the two movers some pieces carry
// (blocks that fall and come back, spacecraft that fly past and come back).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/pool.h"
#include "track/world_attribute.h"

namespace zv {

// The slots from floor((z - behind) / size) to ceil((z + ahead) / size), both included.
struct SlotRange {
    long first = 0, last = -1;
    bool Contains(long slot) const { return slot >= first && slot <= last; }
    bool operator==(const SlotRange&) const = default;
};
SlotRange VisibleSlots(float z, float size, float ahead, float behind);

class EnvironmentPooler : public Component {
  public:
    float forwardDistance = 40;
    float backwardDistance = 20;
    PoolableObject poolableObject;
    // The world position the scenery follows (the character); none: the origin.
    std::function<Vec3()> target;

    // The piece in each visible slot.
    const std::map<long, GameObject*>& visible() const { return visible_; }
    GameObject* parent() const { return parent_; }
    // Lays the slots around the target now (the frame update does the same).
    void Refresh();

  protected:
    void Start() override;
    void Update() override { Refresh(); }
    void OnDestroy() override;

  private:
    struct Piece {
        GameObject* object;
        std::weak_ptr<int> life;
        size_t pool;
    };
    void EnsurePools();
    std::vector<std::unique_ptr<ObjectPool>> pools_;
    std::map<long, GameObject*> visible_;
    std::map<GameObject*, Piece> pieces_;
    GameObject* parent_ = nullptr;
    std::weak_ptr<int> parentLife_;
};

// A block that falls at `speed` from a random whole height of 20 to 49 and, below -10,
// starts again from such a height.
class FallingBlock : public Component {
  public:
    float speed = 10;

  protected:
    void Start() override;
    void Update() override;

  private:
    void Restart();
};

// Flies forward at a speed drawn once between speedMin and speedMax; past local z 50 it
// comes back to a random local z between -50 and -40.
class SpacecraftMover : public Component {
  public:
    float speedMin = 20;
    float speedMax = 20;
    float speed() const { return speed_; }

  protected:
    void Start() override;
    void Update() override;

  private:
    float speed_ = 0;
};

}  // namespace zv
