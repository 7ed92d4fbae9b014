/*
 * Creates the play scene's particle bursts in code and gives pointers to them to scoring and to
 * the outcome, which play them. Burst sets up a small spark emitter that waits to be played; the
 * others are variations made by overwriting its settings afterwards. The emitters hang under one
 * object below the scene, so the returned struct holds plain pointers and owns nothing.
 */
#include "play/play_effects.h"

#include "platform/engine/engine.h"
#include "platform/engine/material.h"
#include "platform/engine/particles.h"
#include "play/level_outcome.h"
#include "play/play_scene.h"
#include "play/score_controller.h"

namespace zv {
namespace {

// A one-shot burst: everything at once when played, nothing in between.
ParticleEmitter& Burst(Engine& e, Transform& parent, const char* name, Color color, int count) {
    GameObject& o = e.CreateObject(name, &parent);
    auto& ps = o.AddComponent<ParticleEmitter>();
    // Nothing may spray when the scene opens; the emitter waits for its owner to play it.
    ps.playOnAwake = false;
    ps.looping = false;
    ps.rateOverTime = 0;
    ps.duration = 0.5f;
    // The least and the greatest number are the same, so the burst has a fixed size.
    ps.bursts = {{0, count, count}};
    ps.shape = EmitterShape::Sphere;
    ps.radius = 0.15f;
    ps.startSpeed = {3, 6};
    ps.startLifetime = {0.35f, 0.7f};
    ps.startSize = {0.08f, 0.18f};
    ps.drag = 2.5f;
    ps.startColor = color;
    // The gradient stays white so that the start colour shows unchanged; only the opacity runs
    // from 1 to 0.
    ps.colorOverLifetime = Gradient({{0, Color::White()}, {1, Color::White()}}, {{0, 1}, {1, 0}});
    ps.sizeOverLifetime = AnimationCurve::Linear(0, 1, 1, 0.4f);
    // A material of its own per emitter lets MakeConfetti change the blending without touching the
    // sparks.
    MaterialPtr m = MakeMaterial(name, Color::White());
    m->blend = BlendMode::Additive;
    m->lit = false;
    ps.material = m;
    return ps;
}

}  // namespace

ParticleEmitter& MakeConfetti(Engine& engine, Transform* parent, int count) {
    ParticleEmitter& ps = Burst(engine, *parent, "Confetti", Color::White(), count);
    // From here the spark settings are overwritten with a wide cone, slower fading and gravity.
    ps.shape = EmitterShape::Cone;
    ps.coneAngle = 40;
    ps.radius = 0.4f;
    ps.startSpeed = {6, 11};
    ps.startLifetime = {1.4f, 2.2f};
    ps.startSize = {0.12f, 0.22f};
    ps.startRotation = {0, 360};
    ps.angularVelocity = {-360, 360};
    ps.drag = 0.8f;
    ps.gravity = 0.5f;
    ps.startColors = {Color::FromHex("#FF4F8B"), Color::FromHex("#FFC23D"),
                      Color::FromHex("#2FB8D6"), Color::FromHex("#7A5CFF"),
                      Color::FromHex("#2ED47A")};
    // Flakes stay opaque for 80 percent of their life: one living 2 s fades in its last 0.4 s.
    ps.colorOverLifetime =
        Gradient({{0, Color::White()}, {1, Color::White()}}, {{0, 1}, {0.8f, 1}, {1, 0}});
    // Additive blending would brighten the paper towards white, so the flakes use ordinary
    // transparency.
    ps.material->blend = BlendMode::Transparent;
    return ps;
}

PlayEffects BuildPlayEffects(Engine& engine, PlayScene& scene) {
    Transform& parent = engine.CreateObject("Play Effects", &scene.transform()).transform();
    PlayEffects fx;
    fx.diamond = &Burst(engine, parent, "Diamond Burst", Color(0.45f, 0.95f, 1.f), 14);
    fx.bigDiamond = &Burst(engine, parent, "Big Diamond Burst", Color(1.f, 0.5f, 0.9f), 28);
    fx.bigDiamond->startSpeed = {4, 8};
    fx.star = &Burst(engine, parent, "Star Burst", Color(1.f, 0.84f, 0.25f), 24);
    fx.star->startSize = {0.12f, 0.26f};

    fx.win = &MakeConfetti(engine, &parent, 90);

    // Scoring and the outcome are optional; an absent one simply gets no emitter.
    if (scene.score) {
        scene.score->diamondPs = fx.diamond;
        scene.score->diamond10xPs = fx.bigDiamond;
        scene.score->starPs = fx.star;
    }
    if (scene.outcome)
        scene.outcome->successPs = fx.win;
    return fx;
}

}  // namespace zv
