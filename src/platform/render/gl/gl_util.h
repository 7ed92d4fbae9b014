// Small OpenGL helpers shared by the renderer's passes: shader programs, uniforms and
// offscreen targets. Backend-only: included by src/platform/render/*.cpp alone.
#pragma once
#include <epoxy/gl.h>

#include <string>

#include "platform/engine/color.h"
#include "platform/engine/math.h"

namespace zv::gl {

// Compiles and links; throws std::runtime_error with the driver's log on failure.
GLuint LinkProgram(const char* vertex, const char* fragment, const std::string& name);

void SetMat4(GLuint program, const char* name, const Mat4& m);
void SetVec3(GLuint program, const char* name, const Vec3& v);
void SetColor(GLuint program, const char* name, const Color& c);  // rgb

// A colour + depth framebuffer, optionally multisampled.
struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = 0;
    // Recreates the buffers when the size or samples differ; false when the driver
    // refuses the combination.
    bool Ensure(int width, int height, int samples);
    void Release();
};

}  // namespace zv::gl
