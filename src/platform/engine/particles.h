// Particle emitters simulated on the engine's frame time with its seeded random source, so a
// headless run gives the same particles as a windowed one. The renderer draws each particle
// as a camera-facing quad in the emitter's material.
#pragma once
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/material.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace zv {

struct Particle {
    Vec3 position{0};  // world units; local to the emitter when it is not in world space
    Vec3 velocity{0};
    float age = 0;
    float lifetime = 1;
    float startSize = 1;
    float size = 1;
    Color startColor = Color::White();
    Color color = Color::White();
    float rotation = 0;  // degrees about the view axis
    float angularVelocity = 0;
};

struct ParticleBurst {
    float time = 0;  // seconds into the emitter's cycle
    int minCount = 10;
    int maxCount = 10;
};

enum class EmitterShape : uint8_t {
    Point,
    Sphere,  // anywhere inside `radius`, moving outward
    Box,     // anywhere inside `shapeScale`, moving up
    Cone,    // from a disc of `radius`, up within `coneAngle`
};

// A value picked uniformly between two bounds each time a particle is born.
struct RandomRange {
    float min = 1, max = 1;
    RandomRange() = default;
    RandomRange(float v) : min(v), max(v) {}  // NOLINT: a constant reads naturally
    RandomRange(float lo, float hi) : min(lo), max(hi) {}
};

class ParticleEmitter : public Component {
  public:
    // --- the cycle
    float duration = 1;  // seconds of one cycle
    bool looping = true;
    bool playOnAwake = true;
    bool worldSpace = true;  // particles stay where they were born when the emitter moves
    int maxParticles = 1000;

    // --- each particle at birth
    RandomRange startLifetime{0.6f, 1.0f};
    RandomRange startSpeed{2, 4};
    RandomRange startSize{0.1f, 0.2f};
    RandomRange startRotation{0, 0};
    RandomRange angularVelocity{0, 0};
    Color startColor = Color::White();
    // When given, each particle takes one of these at random instead (confetti).
    std::vector<Color> startColors;

    // --- over each particle's life (0 at birth, 1 at death); empty means unchanged
    Gradient colorOverLifetime;  // multiplies the start colour
    AnimationCurve sizeOverLifetime;
    float gravity = 0;  // multiples of 9.81 units/s² pulling down
    float drag = 0;     // share of the speed lost per second

    // --- emission
    float rateOverTime = 10;  // particles per second while playing
    std::vector<ParticleBurst> bursts;

    // --- shape, around the transform, pointing along its up axis
    EmitterShape shape = EmitterShape::Cone;
    float radius = 0.1f;
    float coneAngle = 25;  // degrees from the axis
    Vec3 shapeScale{1};    // the box, scaled further by the transform

    // Additive glow unless told otherwise.
    MaterialPtr material;

    void Play();
    // Stops emitting; live particles finish their lives unless `clear`.
    void Stop(bool clear = false);
    void Clear() { particles_.clear(); }
    // Emits `count` particles now, playing or not.
    void Emit(int count);
    bool isEmitting() const { return playing_; }
    // Emitting, or particles still alive.
    bool isAlive() const { return playing_ || !particles_.empty(); }
    size_t particleCount() const { return particles_.size(); }
    const std::vector<Particle>& particles() const { return particles_; }
    float cycleTime() const { return time_; }

    // Advances by `dt` seconds: ages and moves the particles, then emits. Update calls it
    // with the frame's game time.
    void Simulate(float dt);

    // Every enabled emitter on an active object, of every engine.
    static const std::vector<ParticleEmitter*>& All();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void Spawn();
    float Pick(const RandomRange& r);

    std::vector<Particle> particles_;
    bool playing_ = false;
    float time_ = 0;
    float pending_ = 0;  // fractional particles owed by the rate
    size_t nextBurst_ = 0;
};

}  // namespace zv
