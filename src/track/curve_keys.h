// Adding keys to the engine's curves the way level building needs: a key at a time that
// already holds one is refused (the first one stays), and added keys get either flat
// tangents or automatic ones that pass smoothly through their neighbours without
// overshooting them.
#pragma once
#include <vector>

#include "platform/engine/color.h"

namespace zv {

enum class KeyTangents { Flat, Auto };

// Returns how many keys were added. Keys already on the curve keep their tangents.
int AddCurveKeys(AnimationCurve& curve, const std::vector<AnimationCurve::Key>& keys,
                 KeyTangents tangents);

}  // namespace zv
