// The physics share of a play frame: a track of tiles and collectibles that a kinematic
// runner passes through, a falling ragdoll, and touch ray casts against the tiles.
#include <benchmark/benchmark.h>

#include "platform/physics/physics.h"

namespace zv {
namespace {

// Tiles every 2 units along z, a collectible trigger above every other one.
GameObject& BuildTrack(Engine& e, int tiles) {
    for (int i = 0; i < tiles; ++i) {
        GameObject& t = e.CreateObject("tile");
        t.layer = layers::NotePlane;
        // The x position cycles through -1, 0 and 1, so tile 5 lies at x = 1, z = 10.
        t.transform().localPosition = {float(i % 3) - 1, 0, 2.f * float(i)};
        t.transform().localScale = {1, 3, 1.5f};
        auto& c = t.AddComponent<BoxCollider>();
        c.size = {1, 0.05f, 1};
        c.isTrigger = true;
        if (i % 2 == 0) {
            GameObject& d = e.CreateObject("diamond");
            d.transform().localPosition = {float(i % 3) - 1, 1.8f, 2.f * float(i)};
            d.AddComponent<SphereCollider>().isTrigger = true;
        }
    }
    GameObject& runner = e.CreateObject("runner");
    auto& box = runner.AddComponent<BoxCollider>();
    box.isTrigger = true;
    // Centred at 0.9 with a height of 1.8, the box spans 0 to 1.8 above the runner's origin, which
    // puts its top at the centre height of the collectibles.
    box.center = {0, 0.9f, 0};
    box.size = {1, 1.8f, 1};
    // Kinematic, because the benchmark places the runner itself in each frame.
    runner.AddComponent<Rigidbody>().SetKinematic(true);
    return runner;
}

void BM_TrackFrame(benchmark::State& state) {
    Engine e;
    const int tiles = int(state.range(0));
    GameObject& runner = BuildTrack(e, tiles);
    // The first step runs untimed, so setting up the new objects is not counted as a play frame.
    e.Step();
    float z = 0;
    for (auto _ : state) {
        z += 0.2f;
        // The runner starts over past the last tile. With 100 tiles a lap is 200 units, or about
        // 1000 frames at 0.2 each.
        if (z > 2.f * float(tiles))
            z = 0;
        // The sine sways the runner 0.8 to either side, so it meets tiles of different lanes.
        runner.transform().localPosition = {std::sin(z) * 0.8f, 0, z};
        e.Step();
    }
    state.counters["colliders"] = double(PhysicsWorld::Of(e).colliderCount());
}
BENCHMARK(BM_TrackFrame)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_RagdollFall(benchmark::State& state) {
    for (auto _ : state) {
        // A fall cannot be repeated on a settled ragdoll, so each iteration builds a new scene
        // with the timer stopped.
        state.PauseTiming();
        Engine e;
        GameObject& ground = e.CreateObject("ground");
        ground.AddComponent<BoxCollider>().size = {50, 1, 50};
        Transform* parent = nullptr;
        Rigidbody* last = nullptr;
        for (int i = 0; i < 12; ++i) {
            GameObject& bone = e.CreateObject("bone", parent);
            bone.transform().localPosition = {i ? 0.3f : 0.f, i ? 0.f : 3.f, 0};
            bone.AddComponent<CapsuleCollider>().radius = 0.08f;
            auto& rb = bone.AddComponent<Rigidbody>();
            // The root has nothing to hang from; each later bone is joined to the body before it,
            // so last is updated only after this.
            if (last)
                bone.AddComponent<Joint>(Joint::Type::Ball, last);
            last = &rb;
            parent = &bone.transform();
        }
        state.ResumeTiming();
        e.RunFrames(120);  // two seconds of falling and settling
    }
}
BENCHMARK(BM_RagdollFall)->Unit(benchmark::kMillisecond);

void BM_TouchRaycast(benchmark::State& state) {
    Engine e;
    BuildTrack(e, 400);
    e.Step();
    PhysicsWorld& w = PhysicsWorld::Of(e);
    // Limits the rays to the layer that BuildTrack gives the tiles.
    uint32_t mask = layers::GetMask({"NotePlane"});
    float z = 0;
    int hits = 0;
    for (auto _ : state) {
        // Moves the target along the track and wraps past 790, just short of the last tile at 798.
        z = z > 790 ? 0 : z + 1.3f;
        // From height 10 the ray goes forward half as far as it drops, so starting 5 behind makes
        // it reach height 0 exactly at z.
        hits +=
            w.Raycast({0, 10, z - 5}, {0, -1, 0.5f}, std::numeric_limits<float>::infinity(), mask)
                ? 1
                : 0;
    }
    // Using the count keeps the compiler from dropping the casts.
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_TouchRaycast)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zv
