// Vectors and rotations are glm's; these aliases and helpers keep game code short.
#pragma once
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace zv {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline Quat Euler(float xDeg, float yDeg, float zDeg) {
    return Quat(glm::radians(Vec3(xDeg, yDeg, zDeg)));
}
inline Quat IdentityQuat() {
    return Quat(1, 0, 0, 0);
}

inline float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
inline float Clamp01(float t) {
    return t < 0 ? 0 : (t > 1 ? 1 : t);
}
inline float InverseLerp(float a, float b, float v) {
    return a == b ? 0.f : Clamp01((v - a) / (b - a));
}

}  // namespace zv
