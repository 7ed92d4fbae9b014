/*
 * Turns one engine's scene into OpenGL calls. Render picks a view, clears, then draws sky, opaque
 * meshes, transparent meshes and particles in that order, since blended things need the opaque
 * colour and depth in place. Each visible renderer becomes an Item whose InstanceData carries its
 * matrices and colours, and neighbouring Items with equal mesh and StateKey share one instanced
 * draw. Impl holds the programs, reusable scratch vectors and a cache of GPU meshes that Upload
 * refreshes by version and Collect trims by age. Shader attribute locations, the instance structs
 * and the pointer set-up must change together.
 */
#include "platform/render/scene_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/particles.h"
#include "platform/engine/render_settings.h"
#include "platform/render/gl/gl_util.h"
#include "platform/ui/graphic.h"

namespace zv {
namespace {

// ------------------------------------------------------------------ shaders

const char* kMeshVS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;      // 2..5
layout(location = 6) in vec3 iNormal0;
layout(location = 7) in vec3 iNormal1;
layout(location = 8) in vec3 iNormal2;
layout(location = 9) in vec4 iColor;
layout(location = 10) in vec4 iEmission;  // rgb glow, a = rim
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec4 vEmission;
void main() {
    vec4 world = iModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    vColor = iColor;
    vEmission = iEmission;
    gl_Position = uViewProj * world;
}
)";

// Normals are flipped on back faces so double-sided surfaces are lit from both sides. The wrapped
// diffuse gives 0.2 where the light only grazes and reaches 0 at ndl = -0.25. Emission is added
// outside the lit branch, so unlit materials glow too, and before fog, so distance hides the glow.
// With a fog range of 20 to 100, a point 60 away is mixed half and half; the 1e-3 floor avoids
// dividing by zero when both ends are equal.
const char* kMeshFS = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec4 vEmission;
uniform vec3 uEye;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform int uLit;
uniform int uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(uEye - vWorld);
    vec3 color = vColor.rgb;
    if (uLit != 0) {
        // Wrapped diffuse keeps the shadow side soft; the ambient leans to the sky above
        // and the horizon below, so surfaces take the world's tint.
        float ndl = dot(n, -uLightDir);
        float diffuse = clamp(ndl * 0.8 + 0.2, 0.0, 1.0);
        vec3 ambient = uAmbient * mix(uSkyHorizon, uSkyTop, n.y * 0.5 + 0.5) * 1.2;
        vec3 h = normalize(-uLightDir + v);
        float spec = pow(max(dot(n, h), 0.0), 48.0) * 0.18;
        float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * vEmission.a;
        color = color * (ambient + uLightColor * diffuse) + uLightColor * spec + rim * vec3(1.0);
    }
    color += vEmission.rgb;
    if (uFog != 0) {
        float d = length(uEye - vWorld);
        float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3), 0.0, 1.0);
        color = mix(color, uFogColor, f);
    }
    fragColor = vec4(color, vColor.a);
}
)";

// Needs no vertex buffer: ids 0, 1 and 2 give the corners (-1,-1), (3,-1) and (-1,3), and clipping
// leaves exactly the screen. It is drawn with emptyVao because a core profile context refuses to
// draw with no vertex array bound.
const char* kSkyVS = R"(#version 330 core
out vec2 vNdc;
void main() {
    // One triangle that covers the screen.
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Each pixel is unprojected to the far plane, and the height of its direction from the eye picks
// the colour. The 0.55 power leaves the horizon colour quickly: at up = 0.25 the mix is already
// about 0.47 of the way to uTop. Downwards, uBelow is reached in full at up = -0.25.
const char* kSkyFS = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uEye;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBelow;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uEye);
    float up = dir.y;
    vec3 c = up > 0.0 ? mix(uHorizon, uTop, pow(clamp(up, 0.0, 1.0), 0.55))
                      : mix(uHorizon, uBelow, clamp(-up * 4.0, 0.0, 1.0));
    fragColor = vec4(c, 1.0);
}
)";

// Corners are rotated and scaled in the quad's own plane, then spread along the camera's right and
// up axes, which keeps the quad parallel to the screen. A size of 2 gives a quad 2 units wide. vUv
// ignores the rotation, which is enough because the spark is round.
const char* kParticleVS = R"(#version 330 core
layout(location = 0) in vec2 aCorner;     // -0.5..0.5
layout(location = 1) in vec4 iPosSize;    // xyz, size
layout(location = 2) in vec4 iColor;
layout(location = 3) in float iRotation;  // radians
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
    float c = cos(iRotation), s = sin(iRotation);
    vec2 q = vec2(c * aCorner.x - s * aCorner.y, s * aCorner.x + c * aCorner.y) * iPosSize.w;
    vec3 world = iPosSize.xyz + uRight * q.x + uUp * q.y;
    vWorld = world;
    vUv = aCorner * 2.0;
    vColor = iColor;
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// Discarding beyond radius 1 cuts the quad down to its inscribed circle. The additive branch
// multiplies alpha and fog into the colour itself and so relies on ONE, ONE blending, while the
// other branch leaves alpha to the blend function. Changing either output means changing the blend
// calls in Render.
const char* kParticleFS = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform vec3 uEye;
uniform int uFog;
uniform int uAdditive;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 fragColor;
void main() {
    // A soft round spark: a bright core in a falling halo.
    float r = length(vUv);
    if (r > 1.0) discard;
    float a = smoothstep(1.0, 0.0, r);
    a = a * a * (0.6 + 0.4 * smoothstep(0.5, 0.0, r));
    vec3 color = vColor.rgb;
    float fog = 0.0;
    if (uFog != 0) {
        float d = length(uEye - vWorld);
        fog = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3), 0.0, 1.0);
    }
    if (uAdditive != 0) {
        // Fog fades added light away instead of tinting it.
        fragColor = vec4(color * vColor.a * a * (1.0 - fog), 1.0);
    } else {
        fragColor = vec4(mix(color, uFogColor, fog), vColor.a * a);
    }
}
)";

// ------------------------------------------------------------------ data

struct InstanceData {
    // Column-major, as glm stores it; each column feeds one vec4 attribute, locations 2 to 5.
    float model[16];
    // Inverse transpose of the model's upper 3x3, without padding between columns: they start at
    // bytes 64, 76 and 88.
    float normal[9];
    float color[4];
    float emission[4];
};
// The attribute offsets assume no padding: 16 + 9 + 4 + 4 = 33 floats, 132 bytes an instance.
static_assert(sizeof(InstanceData) == 33 * sizeof(float));

// One quad as kParticleVS reads it: 36 bytes, with colour at byte 16 and rotation at byte 32.
// Positions are already in world space when they get here.
struct ParticleData {
    float posSize[4];
    float color[4];
    float rotation;
};

// GL objects and bookkeeping for one Mesh. A vao of 0 marks an entry Upload has not filled yet,
// and version is the mesh version last copied to vbo and ibo. instanceCapacity counts instances,
// not bytes.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0, instances = 0;
    GLsizei indexCount = 0;
    uint64_t version = 0;
    size_t instanceCapacity = 0;
    uint64_t lastUsedFrame = 0;
};

// What decides the GL state of a batch; colours travel with the instances.
struct StateKey {
    BlendMode blend;
    bool lit, fog, doubleSided;
    bool operator==(const StateKey&) const = default;
};

// One renderer waiting to be drawn. The mesh pointer is borrowed from the renderer, so an Item is
// good only for the Render that gathered it.
struct Item {
    const Mesh* mesh;
    StateKey state;
    InstanceData data;
    float depth;  // distance along the view, for sorting
    int order;
};

// Tests the layer's bit in the mask. The & 31 keeps the shift inside the word, so layer 33 tests
// bit 1.
bool Visible(const View& view, int layer) {
    return ((unsigned(view.cullingMask) >> unsigned(layer & 31)) & 1u) != 0;
}

void ToFloats(const Mat4& m, float* out) {
    const float* p = glm::value_ptr(m);
    std::copy(p, p + 16, out);
}

}  // namespace

struct SceneRenderer::Impl {
    GLuint meshProgram = 0, skyProgram = 0, particleProgram = 0;
    GLuint emptyVao = 0;
    GLuint particleVao = 0, particleCorners = 0, particleInstances = 0;
    size_t particleCapacity = 0;
    // Keyed by mesh id, so a cached entry does not keep its Mesh alive.
    std::unordered_map<uint64_t, GpuMesh> meshes;
    // Counts renders, not screen refreshes: drawing two views per refresh ages idle meshes twice
    // as fast.
    uint64_t frame = 0;
    // Members rather than locals so that their capacity survives from one render to the next.
    std::vector<Item> opaque, transparent;
    std::vector<InstanceData> scratch;
    std::vector<ParticleData> particleScratch;

    // Builds what all scenes share. The particle layout is recorded once in particleVao; later
    // only the contents and size of particleInstances change. A shader that fails to build leaves
    // through LinkProgram's exception.
    Impl() {
        meshProgram = gl::LinkProgram(kMeshVS, kMeshFS, "mesh");
        skyProgram = gl::LinkProgram(kSkyVS, kSkyFS, "sky");
        particleProgram = gl::LinkProgram(kParticleVS, kParticleFS, "particle");
        glGenVertexArrays(1, &emptyVao);
        glGenVertexArrays(1, &particleVao);
        glGenBuffers(1, &particleCorners);
        glGenBuffers(1, &particleInstances);
        glBindVertexArray(particleVao);
        const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f,  0.5f,
                                 -0.5f, -0.5f, 0.5f, 0.5f,  -0.5f, 0.5f};
        glBindBuffer(GL_ARRAY_BUFFER, particleCorners);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        // glVertexAttribPointer remembers the buffer bound at that moment, so this must come
        // before attributes 1 to 3 are described.
        glBindBuffer(GL_ARRAY_BUFFER, particleInstances);
        auto stride = GLsizei(sizeof(ParticleData));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
        // A divisor of 1 advances the attribute once per quad, so all six corners read the same
        // particle.
        glVertexAttribDivisor(1, 1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(ParticleData, color)));
        glVertexAttribDivisor(2, 1);
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(ParticleData, rotation)));
        glVertexAttribDivisor(3, 1);
        glBindVertexArray(0);
    }

    // Deletes GL objects, so the context they belong to must still be current.
    ~Impl() {
        for (auto& [id, m] : meshes)
            Free(m);
        glDeleteBuffers(1, &particleCorners);
        glDeleteBuffers(1, &particleInstances);
        glDeleteVertexArrays(1, &particleVao);
        glDeleteVertexArrays(1, &emptyVao);
        glDeleteProgram(meshProgram);
        glDeleteProgram(skyProgram);
        glDeleteProgram(particleProgram);
    }

    static void Free(GpuMesh& m) {
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
        glDeleteBuffers(1, &m.instances);
        glDeleteVertexArrays(1, &m.vao);
        m = {};
    }

    // Returns the GPU copy of a mesh, building it on first use and refilling it when the version
    // differs. A mesh edited without a new version therefore keeps drawing its old data. The
    // reference survives later insertions into the map, but not the entry's removal by Collect.
    GpuMesh& Upload(const Mesh& mesh) {
        GpuMesh& g = meshes[mesh.id()];
        // Stamped before the early return; otherwise an unchanged mesh in constant use would look
        // idle to Collect.
        g.lastUsedFrame = frame;
        if (g.vao && g.version == mesh.version())
            return g;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
            glGenBuffers(1, &g.instances);
        }
        g.version = mesh.version();
        // Interleaved position and normal; a mesh without normals points them up.
        std::vector<float> v;
        v.reserve(mesh.vertices.size() * 6);
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            Vec3 p = mesh.vertices[i];
            Vec3 n = i < mesh.normals.size() ? mesh.normals[i] : Vec3(0, 1, 0);
            v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        }
        // Indices past the vertices would read out of bounds on some drivers: drop them.
        std::vector<uint32_t> idx;
        idx.reserve(mesh.indices.size());
        // Triangles are kept or dropped whole. With 8 indices, i takes 0 and 3, and the last two
        // indices are left out.
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
            if (a < mesh.vertices.size() && b < mesh.vertices.size() && c < mesh.vertices.size())
                idx.insert(idx.end(), {a, b, c});
        }
        g.indexCount = GLsizei(idx.size());
        // Bound first because the VAO records the attribute set-up and the index buffer binding
        // that follow; draw gets them all back by binding g.vao alone.
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<void*>(3 * sizeof(float)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(),
                     GL_STATIC_DRAW);
        // The pointers below refer to the buffer's name, not its storage, so draw can allocate or
        // grow it later without describing the attributes again.
        glBindBuffer(GL_ARRAY_BUFFER, g.instances);
        auto stride = GLsizei(sizeof(InstanceData));
        // A mat4 attribute fills four consecutive locations, each described as its own vec4, 16
        // bytes after the one before.
        for (int i = 0; i < 4; ++i) {
            glEnableVertexAttribArray(GLuint(2 + i));
            glVertexAttribPointer(GLuint(2 + i), 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(sizeof(float) * 4 * size_t(i)));
            glVertexAttribDivisor(GLuint(2 + i), 1);
        }
        for (int i = 0; i < 3; ++i) {
            glEnableVertexAttribArray(GLuint(6 + i));
            glVertexAttribPointer(GLuint(6 + i), 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(InstanceData, normal) +
                                                          sizeof(float) * 3 * size_t(i)));
            glVertexAttribDivisor(GLuint(6 + i), 1);
        }
        glEnableVertexAttribArray(9);
        glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(InstanceData, color)));
        glVertexAttribDivisor(9, 1);
        glEnableVertexAttribArray(10);
        glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(InstanceData, emission)));
        glVertexAttribDivisor(10, 1);
        // Unbound so that a later index buffer binding cannot land in this VAO.
        glBindVertexArray(0);
        return g;
    }

    // Meshes nobody drew for a while give their buffers back.
    void Collect() {
        for (auto it = meshes.begin(); it != meshes.end();) {
            // Render calls this every 120 renders, so an idle mesh goes 301 to 420 renders after
            // its last use: drawn last in render 100, it survives the check at 360 (260 idle) and
            // is freed at 480 (380 idle).
            if (frame - it->second.lastUsedFrame > 300) {
                Free(it->second);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
    }
};

View View::FromCamera(const Camera& camera, int pixelWidth, int pixelHeight) {
    View v;
    v.view = camera.ViewMatrix();
    // A height of 0, as a collapsed window may give, falls back to a square aspect instead of
    // dividing by zero.
    float aspect = pixelHeight > 0 ? float(pixelWidth) / float(pixelHeight) : 1.f;
    if (camera.orthographic) {
        // orthographicSize is half the visible height: 5 at 1600 x 900 shows 10 units up and about
        // 17.8 across.
        float h = camera.orthographicSize, w = h * aspect;
        v.projection = glm::ortho(-w, w, -h, h, camera.nearClipPlane, camera.farClipPlane);
    } else {
        v.projection = glm::perspective(glm::radians(camera.fieldOfView), aspect,
                                        camera.nearClipPlane, camera.farClipPlane);
    }
    v.eye = camera.transform().position();
    v.cullingMask = camera.cullingMask;
    return v;
}

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}
SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::Render(Engine& engine, const RenderSettings& settings, int width, int height) {
    Camera* cam = Camera::main();
    // Camera::main() is not asked for a particular engine, so its camera may belong to another
    // one; this scene then gets the default view below.
    if (cam && &cam->engine() != &engine)
        cam = nullptr;
    if (!cam) {
        View v;
        v.eye = Vec3(0, 6, -10);
        // The engine's world is left-handed (x right, y up, z forward): flip z into the
        // right-handed view space, as the camera does.
        v.view = glm::scale(Mat4(1), Vec3(1, 1, -1)) *
                 glm::lookAtLH(v.eye, Vec3(0, 0, 10), Vec3(0, 1, 0));
        v.projection = glm::perspective(
            glm::radians(60.f), height > 0 ? float(width) / float(height) : 1.f, 0.3f, 1000.f);
        Color bg = settings.background;
        Render(engine, v, settings, width, height, settings.sky, Vec4(bg.r, bg.g, bg.b, 1));
        return;
    }
    View v = View::FromCamera(*cam, width, height);
    bool sky = cam->clearFlags == Camera::ClearFlags::Skybox && settings.sky;
    Color bg = cam->backgroundColor;
    // A camera that wants the sky while the settings turn it off gets the world's background; with
    // other clear flags it keeps its own colour.
    if (cam->clearFlags == Camera::ClearFlags::Skybox && !settings.sky)
        bg = settings.background;
    Render(engine, v, settings, width, height, sky, Vec4(bg.r, bg.g, bg.b, 1));
}

// Draws one view; the counters restart here, so stats() describes the latest view alone. On return
// depth writes are on, blending and culling are off and front faces are counter-clockwise again,
// but the depth test stays enabled and the particle program stays in use.
void SceneRenderer::Render(Engine& engine, const View& view, const RenderSettings& settings,
                           int width, int height, bool drawSky, Vec4 clearColor) {
    Impl& I = *impl_;
    stats_.Reset();
    ++I.frame;
    Mat4 viewProj = view.projection * view.view;

    glViewport(0, 0, width, height);
    // glClear obeys the depth mask, so with writes off the old depth would survive the clear.
    glDepthMask(GL_TRUE);
    glClearColor(clearColor.r, clearColor.g, clearColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    // --- sky, at the far plane
    if (drawSky) {
        // With the depth test off GL writes no depth either, so the buffer keeps its cleared value
        // and any geometry drawn later covers the sky.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glUseProgram(I.skyProgram);
        gl::SetMat4(I.skyProgram, "uInvViewProj", glm::inverse(viewProj));
        gl::SetVec3(I.skyProgram, "uEye", view.eye);
        gl::SetColor(I.skyProgram, "uTop", settings.skyTop);
        gl::SetColor(I.skyProgram, "uHorizon", settings.skyHorizon);
        gl::SetColor(I.skyProgram, "uBelow",
                     settings.fog ? settings.fogColor : settings.skyHorizon);
        glBindVertexArray(I.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats_.drawCalls;
    }

    // --- gather
    I.opaque.clear();
    I.transparent.clear();
    // View space looks down -z, so the third column of the inverse points backwards; hence the
    // minus.
    Vec3 viewDir = -Vec3(glm::inverse(view.view)[2]);  // camera forward in world space
    for (MeshRenderer* r : MeshRenderer::All()) {
        if (&r->engine() != &engine || !r->visible || !r->mesh || !r->sharedMaterial)
            continue;
        if (!Visible(view, r->gameObject().layer))
            continue;
        const Material& m = *r->sharedMaterial;
        Item it;
        it.mesh = r->mesh.get();
        // transparent() decides the list and blend only refines it: a transparent material marked
        // Opaque is blended as Transparent, and one that is not transparent is drawn opaque
        // whatever its blend says.
        it.state = {m.transparent()
                        ? (m.blend == BlendMode::Opaque ? BlendMode::Transparent : m.blend)
                        : BlendMode::Opaque,
                    m.lit, m.fog, m.doubleSided};
        Mat4 model = r->transform().LocalToWorld();
        ToFloats(model, it.data.model);
        // The model matrix alone would tilt normals under uneven scale. A scale of (2, 1, 1) gives
        // normals a factor of (0.5, 1, 1), and the fragment shader restores their length.
        glm::mat3 nm = glm::inverseTranspose(glm::mat3(model));
        const float* np = glm::value_ptr(nm);
        std::copy(np, np + 9, it.data.normal);
        float a = m.alpha();
        it.data.color[0] = m.color.r;
        it.data.color[1] = m.color.g;
        it.data.color[2] = m.color.b;
        it.data.color[3] = std::clamp(a, 0.f, 1.f);
        it.data.emission[0] = m.emission.r * m.emissionStrength;
        it.data.emission[1] = m.emission.g * m.emissionStrength;
        it.data.emission[2] = m.emission.b * m.emissionStrength;
        it.data.emission[3] = m.rim;
        Vec3 center = Vec3(model * Vec4(r->mesh->bounds().center, 1));
        // One depth per object, taken at the centre of its bounds and measured along the view
        // direction: 10 ahead and 5 to the side counts as 10.
        it.depth = glm::dot(center - view.eye, viewDir);
        it.order = r->sortingOrder;
        (it.state.blend == BlendMode::Opaque ? I.opaque : I.transparent).push_back(it);
    }

    // Must come before the setters, which write to the program in use.
    glUseProgram(I.meshProgram);
    gl::SetMat4(I.meshProgram, "uViewProj", viewProj);
    gl::SetVec3(I.meshProgram, "uEye", view.eye);
    gl::SetVec3(I.meshProgram, "uLightDir", glm::normalize(settings.lightDirection));
    Color lc = settings.lightColor;
    gl::SetVec3(I.meshProgram, "uLightColor", Vec3(lc.r, lc.g, lc.b) * settings.lightIntensity);
    gl::SetColor(I.meshProgram, "uAmbient", settings.ambient);
    gl::SetColor(I.meshProgram, "uSkyTop", settings.skyTop);
    gl::SetColor(I.meshProgram, "uSkyHorizon", settings.skyHorizon);
    gl::SetColor(I.meshProgram, "uFogColor", settings.fogColor);
    glUniform2f(glGetUniformLocation(I.meshProgram, "uFogRange"), settings.fogStart,
                settings.fogEnd);
    // Looked up once here because applyState sets both for every batch.
    GLint uLit = glGetUniformLocation(I.meshProgram, "uLit");
    GLint uFog = glGetUniformLocation(I.meshProgram, "uFog");

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The engine's world is left-handed, so outward faces reach the screen clockwise.
    glFrontFace(GL_CW);

    // Sets everything a StateKey covers, so a batch does not depend on the one before it. Blended
    // batches still test depth but do not write it: opaque objects hide them, while they cannot
    // hide what is drawn after them. Fog needs both the material and the settings to allow it.
    auto applyState = [&](const StateKey& s) {
        glUniform1i(uLit, s.lit ? 1 : 0);
        glUniform1i(uFog, s.fog && settings.fog ? 1 : 0);
        if (s.doubleSided)
            glDisable(GL_CULL_FACE);
        else
            glEnable(GL_CULL_FACE);
        switch (s.blend) {
            case BlendMode::Opaque:
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
                break;
            case BlendMode::Transparent:
                glEnable(GL_BLEND);
                // Alpha has its own factors so that an opaque target stays opaque: 0.5 over 1
                // gives 0.5 + 0.5 = 1, where SRC_ALPHA for alpha as well would give 0.75.
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                    GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
                break;
            case BlendMode::Additive:
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
                glDepthMask(GL_FALSE);
                break;
        }
    };
    // Uploads the mesh if needed, then its instances, and draws them in one call. Upload runs
    // first because it may rebind the array buffer and the VAO. A mesh with no usable triangles is
    // cached but not drawn or counted.
    auto draw = [&](const Mesh* mesh, const InstanceData* data, size_t count) {
        GpuMesh& g = I.Upload(*mesh);
        if (g.indexCount == 0 || count == 0)
            return;
        glBindBuffer(GL_ARRAY_BUFFER, g.instances);
        size_t bytes = count * sizeof(InstanceData);
        // At least doubling keeps reallocations rare while a batch grows: from 100, a need for 120
        // gives 200 and a need for 300 gives 300.
        if (count > g.instanceCapacity) {
            g.instanceCapacity = std::max(count, g.instanceCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.instanceCapacity * sizeof(InstanceData)),
                         nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
        glBindVertexArray(g.vao);
        glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr,
                                GLsizei(count));
        ++stats_.drawCalls;
        stats_.instances += int(count);
        stats_.triangles += int64_t(g.indexCount / 3) * int64_t(count);
    };

    // --- opaque: grouped by mesh and state, near to far inside a group so that hidden
    // pixels fail the depth test before shading
    std::sort(I.opaque.begin(), I.opaque.end(), [](const Item& a, const Item& b) {
        // Compares each StateKey field but blend, which is Opaque throughout this list. A field
        // added to StateKey belongs here too, or equal states would lie apart and split their
        // batches.
        if (a.mesh != b.mesh)
            return a.mesh->id() < b.mesh->id();
        if (a.state.lit != b.state.lit)
            return a.state.lit < b.state.lit;
        if (a.state.fog != b.state.fog)
            return a.state.fog < b.state.fog;
        if (a.state.doubleSided != b.state.doubleSided)
            return a.state.doubleSided < b.state.doubleSided;
        return a.depth < b.depth;
    });
    // i is the first Item of a run and j stops one past its last. The Item at i matches itself, so
    // each pass moves on by at least one.
    for (size_t i = 0; i < I.opaque.size();) {
        size_t j = i;
        I.scratch.clear();
        while (j < I.opaque.size() && I.opaque[j].mesh == I.opaque[i].mesh &&
               I.opaque[j].state == I.opaque[i].state)
            I.scratch.push_back(I.opaque[j++].data);
        applyState(I.opaque[i].state);
        draw(I.opaque[i].mesh, I.scratch.data(), I.scratch.size());
        i = j;
    }

    // --- transparent: far to near; neighbours that share mesh and state still batch
    std::stable_sort(I.transparent.begin(), I.transparent.end(), [](const Item& a, const Item& b) {
        // sortingOrder outranks depth: order 0 at depth 2 is drawn before order 1 at depth 50. The
        // stable sort keeps ties in gathering order.
        if (a.order != b.order)
            return a.order < b.order;
        return a.depth > b.depth;
    });
    // Only neighbours are merged, because reordering would break the blending: meshes A, A, B, A
    // in one state make three draws.
    for (size_t i = 0; i < I.transparent.size();) {
        size_t j = i;
        I.scratch.clear();
        while (j < I.transparent.size() && I.transparent[j].mesh == I.transparent[i].mesh &&
               I.transparent[j].state == I.transparent[i].state)
            I.scratch.push_back(I.transparent[j++].data);
        applyState(I.transparent[i].state);
        draw(I.transparent[i].mesh, I.scratch.data(), I.scratch.size());
        i = j;
    }

    // --- particles
    Mat4 inv = glm::inverse(view.view);
    // The first two columns of the inverse view are the camera's right and up axes in world space.
    Vec3 right = Vec3(inv[0]), up = Vec3(inv[1]);
    glUseProgram(I.particleProgram);
    gl::SetMat4(I.particleProgram, "uViewProj", viewProj);
    gl::SetVec3(I.particleProgram, "uRight", right);
    gl::SetVec3(I.particleProgram, "uUp", up);
    gl::SetVec3(I.particleProgram, "uEye", view.eye);
    gl::SetColor(I.particleProgram, "uFogColor", settings.fogColor);
    glUniform2f(glGetUniformLocation(I.particleProgram, "uFogRange"), settings.fogStart,
                settings.fogEnd);
    GLint pFog = glGetUniformLocation(I.particleProgram, "uFog");
    GLint pAdd = glGetUniformLocation(I.particleProgram, "uAdditive");
    glDisable(GL_CULL_FACE);
    // The depth test is still on from the meshes, so opaque surfaces hide particles, while
    // particles do not cut holes in each other.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBindVertexArray(I.particleVao);
    // Emitters are drawn in list order; sorting happens only among the particles of one emitter.
    for (ParticleEmitter* e : ParticleEmitter::All()) {
        if (&e->engine() != &engine || e->particleCount() == 0)
            continue;
        // A widget's particles are the UI's to draw.
        if (!Visible(view, e->gameObject().layer) ||
            e->gameObject().GetComponent<ParticleGraphic>())
            continue;
        const Material* m = e->material.get();
        // An emitter without a material is additive, white, fully opaque and subject to fog.
        bool additive = !m || m->blend == BlendMode::Additive;
        Color tint = m ? m->color : Color::White();
        float opacity = m ? m->opacity : 1.f;
        Mat4 toWorld = e->worldSpace ? Mat4(1) : e->transform().LocalToWorld();
        // A particle has a single size, so only the length of the transform's x axis scales it.
        // World-space particles ignore the transform altogether.
        float scale = e->worldSpace ? 1.f : glm::length(Vec3(toWorld[0]));
        I.particleScratch.clear();
        for (const Particle& p : e->particles()) {
            Vec3 w = Vec3(toWorld * Vec4(p.position, 1));
            ParticleData d{{w.x, w.y, w.z, p.size * scale},
                           {p.color.r * tint.r, p.color.g * tint.g, p.color.b * tint.b,
                            p.color.a * tint.a * opacity},
                           glm::radians(p.rotation)};
            I.particleScratch.push_back(d);
        }
        // Addition gives the same sum in any order, so only alpha-blended particles pay for
        // sorting far to near.
        if (!additive) {
            std::sort(I.particleScratch.begin(), I.particleScratch.end(),
                      [&](const ParticleData& a, const ParticleData& b) {
                          return glm::dot(Vec3(a.posSize[0], a.posSize[1], a.posSize[2]) - view.eye,
                                          viewDir) >
                                 glm::dot(Vec3(b.posSize[0], b.posSize[1], b.posSize[2]) - view.eye,
                                          viewDir);
                      });
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
        } else {
            // The shader has already multiplied alpha into the colour; SRC_ALPHA here would not
            // apply it, as that branch outputs an alpha of 1.
            glBlendFunc(GL_ONE, GL_ONE);
        }
        glUniform1i(pFog, (!m || m->fog) && settings.fog ? 1 : 0);
        glUniform1i(pAdd, additive ? 1 : 0);
        glBindBuffer(GL_ARRAY_BUFFER, I.particleInstances);
        size_t n = I.particleScratch.size();
        // Grows like the mesh instance buffers; the capacity is shared by all emitters, which
        // refill the same buffer in turn.
        if (n > I.particleCapacity) {
            I.particleCapacity = std::max(n, I.particleCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(I.particleCapacity * sizeof(ParticleData)),
                         nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(n * sizeof(ParticleData)),
                        I.particleScratch.data());
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(n));
        ++stats_.drawCalls;
        stats_.particles += int(n);
    }

    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    // Runs after the drawing, when meshes used in this render carry the current frame number and
    // cannot be collected.
    if (I.frame % 120 == 0)
        I.Collect();
}

}  // namespace zv
