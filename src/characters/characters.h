// The characters a player chooses from, in two sets: the normal one and cat mode's. Each is
// the procedural runner (its bones, so the runner's animator and ragdoll work unchanged)
// dressed with its own colours, face and accessories. Characters are numbered from 1; in
// each set the free ones come first, then the ones a rewarded video unlocks.
#pragma once
#include <string>
#include <vector>

#include "platform/engine/character.h"
#include "platform/engine/object.h"

namespace zv::characters {

// Free characters per set: a fresh profile owns exactly these.
inline constexpr int kFreeCount = 2;

int Count(bool cat);
int RewardedCount(bool cat);
bool IsFree(int number);
// 1..Count(cat); anything else falls back to 1 (a profile from a build with more characters).
int Clamp(bool cat, int number);
// "Dash", "Ginger"...: how the character is called in logs and tests.
const std::string& Name(bool cat, int number);

// Which character an object is, for whoever finds it in the scene.
class CharacterIdentity : public Component {
  public:
    bool cat = false;
    int number = 1;

  protected:
    bool wantsUpdate() const override { return false; }
};

// Builds character `number` of the set, facing +z with its feet at the parent's origin; the
// root carries a CharacterIdentity.
CharacterRig Build(Engine& engine, bool cat, int number, Transform* parent = nullptr,
                   const std::string& name = "Runner");

// The button image of a character: "i.png" or "cat_i.png" (i 0-based) in `dir`.
std::string ThumbnailFile(bool cat, int number);

}  // namespace zv::characters
