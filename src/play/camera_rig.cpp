#include "play/camera_rig.h"

#include <iterator>

#include "platform/camera/camera.h"
#include "platform/camera/virtual_camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/material.h"
#include "platform/engine/mesh.h"
#include "platform/engine/mesh_renderer.h"
#include "play/cameras.h"

namespace zv {
namespace {

struct Shot {
    const char* name;
    int priority;
    Vec3 followOffset;
    Vec3 lookAtOffset;
    float fieldOfView;
    Vec3 damping;
    float blendTime;  // into this view; negative: the brain's default
    Ease blendEase = Ease::InOutSine;
};

VirtualCamera& Make(Engine& engine, Transform* parent, const Shot& s) {
    GameObject& o = engine.CreateObject(s.name, parent);
    VirtualCamera& c = o.AddComponent<VirtualCamera>();
    c.SetPriority(s.priority);
    c.followOffset = s.followOffset;
    c.lookAtOffset = s.lookAtOffset;
    c.fieldOfView = s.fieldOfView;
    c.damping = s.damping;
    c.blendTime = s.blendTime;
    c.blendEase = s.blendEase;
    c.nearClipPlane = 0.1f;
    c.farClipPlane = 600;
    return c;
}

// A flat box of `size` centred at `at` under `parent`.
GameObject& Bar(Engine& engine, Transform* parent, const char* name, Vec3 at, Vec3 size,
                const MaterialPtr& look) {
    GameObject& o = engine.CreateObject(name, parent);
    o.transform().localPosition = at;
    o.transform().localScale = size;
    o.AddComponent<MeshRenderer>(Mesh::SharedBox(), look);
    return o;
}

}  // namespace

void BuildPianoGuides(Engine& engine, PlayCameras& cams) {
    if (!cams.projection)
        return;
    // Unlit and clear of the fog: marks on the screen rather than things on the track.
    auto mark = [](const char* name, Color c) {
        MaterialPtr m = MakeMaterial(name, c);
        m->blend = BlendMode::Transparent;
        m->lit = false;
        m->fog = false;
        return m;
    };
    // The piano track is 4.5 units wide; the line reaches a little past both edges. A white
    // core on a slate band reads over pale skies and dark ones alike.
    const Color slate(0.36f, 0.4f, 0.62f, 0.7f);
    cams.pianoLine = &Bar(engine, cams.projection, "Piano Line", Vec3(0, 0.03f, 0),
                          Vec3(4.8f, 0.02f, 0.2f), mark("piano line band", slate));
    Bar(engine, &cams.pianoLine->transform(), "Core", Vec3(0, 0.5f, 0), Vec3(1, 1, 0.4f),
        mark("piano line", Color(1, 1, 1, 0.95f)));
    cams.pianoLine->SetActive(false);
    // Each guide starts 10 units behind the runner (where the view places it) and runs far
    // enough ahead to leave the top of any window.
    constexpr float kGuideLength = 60;
    MaterialPtr guide = mark("line guide", slate);
    cams.lineGuideTemplate = [guide](Engine& e, Transform* parent) -> GameObject& {
        GameObject& g = e.CreateObject("Line Guide", parent);
        Bar(e, &g.transform(), "Strip", Vec3(0, 0, kGuideLength / 2),
            Vec3(0.05f, 0.01f, kGuideLength), guide);
        return g;
    };
}

CameraRig BuildCameraRig(Engine& engine, PlayCameras& cams, Transform* parent) {
    CameraRig rig;
    GameObject& main = engine.CreateObject("Main Camera", parent);
    main.tag = "MainCamera";
    rig.camera = &main.AddComponent<Camera>();
    rig.camera->nearClipPlane = 0.1f;
    rig.camera->farClipPlane = 600;
    rig.brain = &main.AddComponent<CameraBrain>();
    rig.brain->defaultBlendTime = 1;
    // The revive's slow-motion ramp must not slow the camera's way back to the runner.
    rig.brain->unscaledTime = true;

    GameObject& rigObject = engine.CreateObject("Virtual Cameras", parent);
    Transform* at = &rigObject.transform();
    // Sideways the views ease after the runner; along the track they never lag, since the
    // runner covers 15 to 40 units a second.
    const Shot shots[] = {
        // In front of the standing runner, looking back at it, a little to one side.
        {"CM Start", 20, {0, 2, 5.8f}, {0, 1.25f, 0}, 50, {0, 0, 0}, -1},
        {"CM Character Selection", 0, {0, 1.6f, 4.5f}, {0, 1, 0}, 45, {0, 0, 0}, 0.6f},
        // Behind and above, looking a few tiles ahead.
        {"CM Game", 11, {0, 4.6f, -7.5f}, {0, 1, 6}, 60, {0.6f, 0.5f, 0}, 1},
        // Flights go 20 or more units up over wide curves: further back, wider lens.
        {"CM Mid Air", 10, {0, 6, -12}, {0, 0, 10}, 70, {0.6f, 0.4f, 0}, 1.2f},
        {"CM FPS", 10, {0, 0, 0}, {0, 1.4f, 14}, 75, {0, 0, 0}, 0.8f},
        {"CM Topdown", 10, {0, 20, 0.8f}, {0, 0, 0}, 60, {0, 0, 0}, 0.5f},
        // The falls are watched from above and to the side, the camera slow to follow.
        {"CM Fail", 10, {3.5f, 4, -6}, {0, 0, 0}, 60, {1.2f, 1.5f, 1.2f}, 0.6f},
        {"CM RB Fail", 10, {0, 5, -8}, {0, 0, 0}, 60, {1, 1.5f, 1}, 0.6f},
        // Beside the runner and a little ahead, turned to face it; the blend from behind
        // swings round it rather than through it.
        {"CM Win", 10, {4.5f, 2.2f, 2.5f}, {0, 1, 0}, 55, {0.8f, 0.8f, 0}, 1.2f},
        // The vertical world is a side view: the track runs to the right of the screen and
        // the runner moves up and down.
        {"CM Vertical Controls", 10, {14, 0, 5}, {0, 0, 5}, 50, {0, 0.5f, 0}, 1},
    };
    VirtualCamera* made[std::size(shots)];
    for (size_t i = 0; i < std::size(shots); ++i)
        made[i] = &Make(engine, at, shots[i]);
    cams.cmStart = made[0];
    cams.cmCharacterSelection = made[1];
    cams.cmGame = made[2];
    cams.cmMidAir = made[3];
    cams.cmFPS = made[4];
    cams.cmTopdown = made[5];
    cams.cmFail = made[6];
    cams.cmRbFail = made[7];
    cams.cmWin = made[8];
    cams.cmVerticalControls = made[9];

    // The intro orbit turns the start camera from here, 5 degrees over its 10 seconds.
    cams.cmStart->orbitValue = -25;
    cams.cmFPS->nearClipPlane = 0.05f;

    // Straight down with the track's centre line in the middle of the screen; the size is
    // the level's to set once it knows the piano track's width.
    VirtualCamera& top = *cams.cmTopdown;
    top.orthographic = true;
    top.transform().SetRotation(glm::quatLookAtLH(Vec3(0, -1, 0), Vec3(0, 0, 1)));
    auto& centre = top.gameObject().AddComponent<LockCamera>();
    centre.m_lockX = true;
    centre.m_XPosition = 0;

    // The vertical world's band is centred on y = 0; the camera holds that height.
    auto& level = cams.cmVerticalControls->gameObject().AddComponent<LockCamera>();
    level.m_lockY = true;
    level.m_YPosition = 0;

    // Back to the runner after a revive: quick, the countdown is over.
    for (VirtualCamera* fail : {cams.cmFail, cams.cmRbFail})
        rig.brain->customBlends.push_back({fail, cams.cmGame, 0.5f, Ease::OutCubic});
    // The swoop from the intro view to the running view.
    rig.brain->customBlends.push_back({cams.cmStart, cams.cmGame, 1.5f, Ease::InOutSine});
    return rig;
}

}  // namespace zv
