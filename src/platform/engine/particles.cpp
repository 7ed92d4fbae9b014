/*
 * Simulates particles on the CPU for each enabled emitter. Update passes the frame time to
 * Simulate, which first ages, moves and removes existing particles and then, while playing, emits
 * new ones from the steady rate and the timed bursts. Both go through Emit, which enforces the
 * cap, and Spawn, which picks the starting values from the engine's random generator. Stopping
 * ends emission only, so living particles run out their time unless they are cleared.
 */
#include "platform/engine/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"

namespace zv {
namespace {
std::vector<ParticleEmitter*>& Emitters() {
    static std::vector<ParticleEmitter*> all;
    return all;
}
constexpr float kGravity = 9.81f;
}  // namespace

const std::vector<ParticleEmitter*>& ParticleEmitter::All() {
    return Emitters();
}

void ParticleEmitter::Awake() {
    if (!material) {
        material = std::make_shared<Material>();
        material->name = "Particle";
        material->blend = BlendMode::Additive;
        material->lit = false;
    }
    if (playOnAwake)
        Play();
}

void ParticleEmitter::OnEnable() {
    Emitters().push_back(this);
}

void ParticleEmitter::OnDisable() {
    std::erase(Emitters(), this);
}

void ParticleEmitter::Update() {
    Simulate(float(engine().time().deltaTime));
}

void ParticleEmitter::Play() {
    // Calling this while already playing does not restart the cycle. After a stop, the clock, the
    // fractional particle and the burst position begin again, while remaining particles are kept.
    if (!playing_) {
        time_ = 0;
        pending_ = 0;
        nextBurst_ = 0;
    }
    playing_ = true;
}

void ParticleEmitter::Stop(bool clear) {
    playing_ = false;
    if (clear)
        particles_.clear();
}

float ParticleEmitter::Pick(const RandomRange& r) {
    // A fixed value draws no random number, so it leaves the generator's sequence untouched.
    // Ranges given the wrong way round are put in order below.
    if (r.min == r.max)
        return r.min;
    return engine().random().Range(std::min(r.min, r.max), std::max(r.min, r.max));
}

void ParticleEmitter::Emit(int count) {
    // Particles beyond maxParticles are dropped, not put off until there is room.
    for (int i = 0; i < count && int(particles_.size()) < maxParticles; ++i)
        Spawn();
}

void ParticleEmitter::Spawn() {
    Random& rng = engine().random();
    Vec3 pos(0), dir(0, 1, 0);
    auto unitSphere = [&] {
        // Rejection keeps the directions uniform; the loop ends with probability one and
        // in practice within two tries.
        for (int i = 0; i < 32; ++i) {
            Vec3 v(rng.Range(-1.f, 1.f), rng.Range(-1.f, 1.f), rng.Range(-1.f, 1.f));
            float l2 = glm::dot(v, v);
            // The result is a point inside the unit ball, not a unit vector, so the Sphere shape
            // fills its volume. The lower limit keeps the later normalize away from a zero length.
            if (l2 > 1e-6f && l2 <= 1.f)
                return v;
        }
        return Vec3(0, 1, 0);
    };
    switch (shape) {
        case EmitterShape::Point:
            dir = glm::normalize(unitSphere());
            break;
        case EmitterShape::Sphere: {
            Vec3 v = unitSphere();
            pos = v * radius;
            dir = glm::normalize(v);
            break;
        }
        case EmitterShape::Box:
            pos = Vec3(rng.Range(-0.5f, 0.5f), rng.Range(-0.5f, 0.5f), rng.Range(-0.5f, 0.5f)) *
                  shapeScale;
            dir = Vec3(0, 1, 0);
            break;
        case EmitterShape::Cone: {
            float a = rng.Range(0.f, 2.f * float(M_PI));
            // The square root spreads points evenly over the disc: a draw of 0.25 gives half the
            // radius, and that inner disc holds a quarter of the area.
            float r = radius * std::sqrt(float(rng.Value()));
            pos = Vec3(std::cos(a) * r, 0, std::sin(a) * r);
            float tilt = glm::radians(coneAngle) * std::sqrt(float(rng.Value()));
            float b = rng.Range(0.f, 2.f * float(M_PI));
            dir = Vec3(std::sin(tilt) * std::cos(b), std::cos(tilt), std::sin(tilt) * std::sin(b));
            break;
        }
    }
    Particle p;
    // Simulate divides age by lifetime, so the lifetime must stay above zero.
    p.lifetime = std::max(Pick(startLifetime), 1e-3f);
    float speed = Pick(startSpeed);
    p.startSize = p.size = Pick(startSize);
    p.rotation = Pick(startRotation);
    p.angularVelocity = Pick(angularVelocity);
    p.startColor = p.color = startColors.empty()
                                 ? startColor
                                 : startColors[size_t(rng.Range(0, int(startColors.size())))];
    // World-space particles are stored in world coordinates and stay behind when the emitter
    // moves; the others are stored relative to it.
    if (worldSpace) {
        Mat4 m = transform().LocalToWorld();
        p.position = Vec3(m * Vec4(pos, 1));
        // w = 0 leaves out the translation. Normalizing keeps the emitter's scale from changing
        // the speed, and a direction scaled to nothing falls back to up.
        Vec3 d = Vec3(m * Vec4(dir, 0));
        float l = glm::length(d);
        p.velocity = (l > 0 ? d / l : Vec3(0, 1, 0)) * speed;
    } else {
        p.position = pos;
        p.velocity = dir * speed;
    }
    if (!colorOverLifetime.colorKeys().empty()) {
        Color k = colorOverLifetime.Evaluate(0);
        p.color = {p.startColor.r * k.r, p.startColor.g * k.g, p.startColor.b * k.b,
                   p.startColor.a * k.a};
    }
    if (!sizeOverLifetime.empty())
        p.size = p.startSize * sizeOverLifetime.Evaluate(0);
    particles_.push_back(p);
}

void ParticleEmitter::Simulate(float dt) {
    if (dt < 0)
        dt = 0;
    // Age and move what is alive.
    Vec3 pull(0, -gravity * kGravity, 0);
    if (!worldSpace) {
        // Gravity pulls down in the world, whatever the emitter's turn.
        Quat inv = glm::inverse(transform().rotation());
        pull = inv * pull;
    }
    // Drag takes a linear share per step: drag 2 over 0.1 s keeps 0.8 of the velocity. The floor
    // at 0 stops a long step from reversing the motion.
    float keep = drag > 0 ? std::max(0.f, 1.f - drag * dt) : 1.f;
    std::erase_if(particles_, [&](Particle& p) {
        p.age += dt;
        if (p.age >= p.lifetime)
            return true;
        // Velocity is updated first and the position then moves by the new velocity, so swapping
        // these lines would change the paths.
        p.velocity = p.velocity * keep + pull * dt;
        p.position += p.velocity * dt;
        p.rotation += p.angularVelocity * dt;
        float t = p.age / p.lifetime;
        if (!colorOverLifetime.colorKeys().empty()) {
            Color k = colorOverLifetime.Evaluate(t);
            p.color = {p.startColor.r * k.r, p.startColor.g * k.g, p.startColor.b * k.b,
                       p.startColor.a * k.a};
        }
        if (!sizeOverLifetime.empty())
            p.size = p.startSize * sizeOverLifetime.Evaluate(t);
        return false;
    });
    if (!playing_)
        return;
    // Emit for the time that passed: the rate, then the bursts whose time came, wrapping
    // into the next cycle when looping.
    float remaining = dt;
    while (playing_) {
        float cycleLeft = std::max(duration - time_, 0.f);
        float step = std::min(remaining, cycleLeft);
        float end = time_ + step;
        // The fraction carries over between frames. At 30 per second and steps of 0.016 s the sum
        // goes 0.48, 0.96, 1.44; the third step emits one and keeps 0.44.
        pending_ += rateOverTime * step;
        int n = int(pending_);
        pending_ -= float(n);
        Emit(n);
        // Sorts indices so that the public burst list keeps its order. nextBurst_ counts positions
        // in this sorted order, and bursts at equal times fire in list order.
        std::vector<size_t> order(bursts.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return bursts[a].time < bursts[b].time; });
        while (nextBurst_ < order.size() && bursts[order[nextBurst_]].time <= end) {
            const ParticleBurst& b = bursts[order[nextBurst_]];
            int lo = std::min(b.minCount, b.maxCount), hi = std::max(b.minCount, b.maxCount);
            Emit(engine().random().Range(lo, hi + 1));
            ++nextBurst_;
        }
        time_ = end;
        remaining -= step;
        // With no duration the step is 0 and would never use up the remaining time, so the loop
        // has to end here.
        if (time_ < duration || duration <= 0) {
            if (duration <= 0 && !looping)
                playing_ = false;
            break;
        }
        if (!looping) {
            playing_ = false;
            break;
        }
        // Time left over goes into the next cycle: with duration 1, time 0.9 and a step of 0.25,
        // the first pass covers 0.1 and the second 0.15. With nothing left, bursts at time 0 wait
        // for the next call.
        time_ = 0;
        nextBurst_ = 0;
        if (remaining <= 0)
            break;
    }
}

}  // namespace zv
