// The play scene's bursts: gem sparks where a diamond is taken (more, and pink, for the
// triple diamond), a golden burst where a star is, and confetti over the runner on a win.
// Only scenes with a screen get them: headless runs have no one to see them.
#pragma once

namespace zv {

class Engine;
class ParticleEmitter;
class PlayScene;
class Transform;

struct PlayEffects {
    ParticleEmitter* diamond = nullptr;
    ParticleEmitter* bigDiamond = nullptr;
    ParticleEmitter* star = nullptr;
    ParticleEmitter* win = nullptr;
};

// Builds the emitters under the scene and hands them to scoring and the outcome.
PlayEffects BuildPlayEffects(Engine& engine, PlayScene& scene);

// Flakes of coloured paper thrown up, falling back as they fade; `count` at each play.
ParticleEmitter& MakeConfetti(Engine& engine, Transform* parent, int count);

}  // namespace zv
