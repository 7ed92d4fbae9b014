/*
 * Builds a self-running showcase scene and animates it. Build creates the track, the lights and
 * materials, the particles and the screen controls, and hands pointers to the moving parts to one
 * DemoRunner component. From then on the runner's Update drives everything from a single distance
 * along the track: the hop, the pose, the shadow, the camera and the progress bar, with Land
 * called as each new tile is reached. The two buttons act on the scene through subscriptions that
 * the runner holds. Positions of tiles, diamonds and runner come from the same lane function, so
 * they line up.
 */
#include "app/demo_scene.h"

#include <cmath>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/engine/character.h"
#include "platform/engine/engine.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/particles.h"
#include "platform/engine/render_settings.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"

namespace zv::app {
namespace {

constexpr int kTiles = 90;
constexpr float kSpacing = 3.4f;
constexpr float kDemoSpeed = 9.f;  // units per second

float LaneX(int i) {
    return 1.7f * std::sin(float(i) * 0.55f) + 0.6f * std::sin(float(i) * 1.7f);
}

// Runs the character over the tiles, hopping from one to the next, with the camera behind.
class DemoRunner : public Component {
  public:
    // Must be filled before the first Update, which uses rig.root without a check. The pointers
    // below may stay null, which only drops their effect; they point to objects of the scene and
    // are not owned here.
    CharacterRig rig;
    Camera* camera = nullptr;
    // In track order: entry i is the tile at z = i * kSpacing, which is how Update finds the tile
    // under the runner.
    std::vector<MeshRenderer*> tiles;
    ParticleEmitter* sparks = nullptr;
    ParticleEmitter* glow = nullptr;
    Image* progress = nullptr;
    Transform* shadow = nullptr;
    // When false only the distance stands still; steering, camera and pose go on being updated.
    bool running = true;
    SubscriptionBag subs;  // the buttons' handlers, gone with the scene

  protected:
    void Update() override {
        float dt = float(engine().time().deltaTime);
        Input& in = engine().input();
        if (running)
            z_ += kDemoSpeed * dt;
        float length = kSpacing * float(kTiles);
        // The run restarts at 302.6, where the last tile, number 89, stands, so a hop has a tile
        // to aim for. Setting last_ to -1 makes tile 0 count as a new landing, and the tiles lit
        // on the way go dark again.
        if (z_ >= length - kSpacing) {
            z_ = 0;
            last_ = -1;
            for (MeshRenderer* t : tiles)
                t->material().emission = Color::Black();
        }
        // The whole part is the tile last reached, the rest is the progress of the hop: z_ = 8.5
        // gives f = 2.5, halfway between tiles 2 and 3.
        float f = z_ / kSpacing;
        int i = int(f);
        float frac = f - float(i);
        float x0 = LaneX(i), x1 = LaneX(i + 1);
        // Smoothstep: the sideways move starts and ends at rest on each tile. A quarter of the way
        // through the hop it has covered 0.16 of the distance.
        float ease = frac * frac * (3 - 2 * frac);
        // Closes a share of the gap to the wanted offset each frame, a tenth at 60 frames per
        // second. The cap of 1 keeps a frame longer than 1/6 second from overshooting.
        steer_ += (in.steerAxis() * 1.2f - steer_) * std::min(1.f, dt * 6);
        float x = x0 + (x1 - x0) * ease + steer_;
        // Half a sine wave per hop: 0.15 at both tiles and 1.25 in the middle.
        float y = 0.15f + 1.1f * std::sin(float(M_PI) * frac);
        Transform& t = rig.root->transform();
        t.localPosition = {x, y, z_};
        t.localRotation = Euler(0, (x1 - x0) * 8.f, 0);
        // One pose cycle spans two hops, so the legs alternate: even tiles play phases 0 to 0.5,
        // odd ones 0.5 to 1. Halfway from tile 3 to 4 the phase is 0.75.
        PoseRunner(rig, frac * 0.5f + float(i % 2) * 0.5f, running ? 1.f : 0.2f);
        if (shadow) {
            // The shadow stays at landing height and shrinks as the runner rises, from 0.75 on a
            // tile to about 0.46 at the top of the hop.
            float s = 0.75f * (1.f - 0.35f * (y - 0.15f));
            shadow->localPosition = {x, 0.15f, z_};
            shadow->localScale = {s, 0.01f, s};
        }
        // Lands once per tile, not once per frame. The size check covers a runner whose tile list
        // is empty or short.
        if (i != last_ && i < int(tiles.size())) {
            last_ = i;
            Land(i);
        }
        if (in.GetKeyDown(Key::Space) && sparks) {
            sparks->transform().localPosition = t.localPosition + Vec3(0, 1, 0);
            sparks->Emit(20);
        }
        // The camera trails above and behind, looking a little ahead.
        if (camera) {
            // Eye and target follow only part of the sideways movement, and their heights are
            // fixed, so neither the curves nor the hops shake the picture.
            Vec3 eye(x * 0.45f, 4.6f, z_ - 7.5f);
            Vec3 target(x * 0.7f, 1.2f, z_ + 6.f);
            camera->transform().localPosition = eye;
            camera->transform().localRotation =
                glm::quatLookAtLH(glm::normalize(target - eye), Vec3(0, 1, 0));
        }
        // Divides by the same length at which the run restarts, so the bar is full just as the
        // runner starts over.
        if (progress)
            progress->fillAmount = z_ / (length - kSpacing);
    }

  private:
    // Lights the tile in its own colour, which lasts until the run restarts, then moves the two
    // shared emitters there and fires them. The world position can go into localPosition because
    // Build creates both emitters without a parent.
    void Land(int i) {
        MeshRenderer* tile = tiles[size_t(i)];
        Material& m = tile->material();
        m.emission = m.color;
        m.emissionStrength = 0.45f;
        Vec3 at = tile->transform().position() + Vec3(0, 0.3f, 0);
        if (sparks) {
            sparks->transform().localPosition = at;
            sparks->startColor = Color::Lerp(m.color, Color::White(), 0.35f);
            sparks->Emit(14);
        }
        if (glow) {
            glow->transform().localPosition = at;
            glow->startColor = m.color.WithAlpha(0.8f);
            glow->Emit(1);
        }
    }
    float z_ = 0;
    float steer_ = 0;
    // The tile that landed last, or -1 before the first landing of a run.
    int last_ = -1;
};

// Turns slowly and bobs: the collectibles.
class Spinner : public Component {
  public:
    // Seconds added to the clock; Build passes the tile number so that the diamonds do not move in
    // step.
    float phase = 0;

  protected:
    void Update() override {
        float t = float(engine().time().time) + phase;
        transform().localRotation = Euler(0, t * 120.f, 45.f);
        // Computed from the clock and the stored base rather than added up per frame, so the
        // height cannot drift: a diamond placed at 1.2 moves between 1.05 and 1.35.
        transform().localPosition.y = base_ + 0.15f * std::sin(t * 3.f);
    }
    void Start() override { base_ = transform().localPosition.y; }

  private:
    float base_ = 0;
};

// One point serves as both anchors and as the pivot, so the box hangs by the matching corner, edge
// or centre of its parent, and with equal anchors sizeDelta is its real size. The pause button,
// anchored at {1, 1} with position {-28, -44}, has its top right corner 28 left of and 44 below
// the parent's.
RectTransform& Box(const std::string& name, RectTransform& parent, Vec2 anchor, Vec2 pos,
                   Vec2 size) {
    RectTransform& rt = CreateUiObject(name, &parent);
    rt.anchorMin = rt.anchorMax = anchor;
    rt.pivot = anchor;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return rt;
}

Text& Label(RectTransform& rt, const std::string& s, float size, Color c, TextAnchor a,
            FontStyle style = FontStyle::Normal) {
    auto& t = rt.gameObject().AddComponent<Text>();
    t.text = s;
    t.fontSize = size;
    t.color = c;
    t.alignment = a;
    t.fontStyle = style;
    // Labels also lie on top of buttons, and must not catch the click meant for the button.
    t.raycastTarget = false;
    return t;
}

void Build(Engine& e) {
    RenderSettings& rs = RenderSettings::Current();
    // Starts from the defaults, so no setting of a scene shown earlier remains.
    rs = RenderSettings{};
    rs.skyTop = Color::FromHex("#3DA5FF");
    rs.skyHorizon = Color::FromHex("#FFD3EC");
    rs.fogColor = Color::FromHex("#FFE4F2");
    rs.fogStart = 35;
    rs.fogEnd = 150;

    GameObject& camObj = e.CreateObject("Main Camera");
    camObj.tag = "MainCamera";
    auto& cam = camObj.AddComponent<Camera>();
    cam.clearFlags = Camera::ClearFlags::Skybox;
    cam.fieldOfView = 58;
    cam.farClipPlane = 400;

    // The track: tiles coloured low to high along a rainbow, a few shared materials.
    Gradient notes({{0, Color::FromHex("#FF5C8A")},
                    {0.25f, Color::FromHex("#FFB84D")},
                    {0.5f, Color::FromHex("#5CE1A6")},
                    {0.75f, Color::FromHex("#4DA6FF")},
                    {1, Color::FromHex("#B36BFF")}});
    std::vector<MaterialPtr> palette;
    // Dividing by 9 spreads the ten materials over the whole gradient, both end colours included.
    for (int k = 0; k < 10; ++k) {
        auto m = MakeMaterial("note", notes.Evaluate(float(k) / 9.f));
        m->rim = 0.35f;
        palette.push_back(m);
    }
    auto tileMesh = Mesh::RoundedBox(Vec3(1), 0.18f, 2);
    GameObject& track = e.CreateObject("Track");
    auto& runner = track.AddComponent<DemoRunner>();
    for (int i = 0; i < kTiles; ++i) {
        GameObject& t = e.CreateObject("tile " + std::to_string(i), &track.transform());
        t.transform().localPosition = {LaneX(i), 0, float(i) * kSpacing};
        t.transform().localScale = {1.5f, 0.28f, 2.5f};
        // A sine moved into the range 0 to 1 stands in for the pitch. Times 9 plus 0.5, cut to an
        // integer, it rounds to a palette index from 0 to 9: tile 0 has 0.5 and gets entry 5. A
        // palette of another size needs another factor.
        float pitch = 0.5f + 0.5f * std::sin(float(i) * 0.31f);
        runner.tiles.push_back(
            &t.AddComponent<MeshRenderer>(tileMesh, palette[size_t(pitch * 9.f + 0.5f)]));
    }
    // Dim notes of the other tracks below and beside.
    auto dim = MakeMaterial("background note", Color(1, 1, 1, 0.35f));
    dim->blend = BlendMode::Transparent;
    dim->rim = 0.6f;
    Random& rng = e.random();
    for (int i = 0; i < 160; ++i) {
        GameObject& t = e.CreateObject("bg", &track.transform());
        // With a distance of at least 5 on either side, these notes keep clear of the guide lines
        // at 3.6.
        float side = rng.Chance(0.5) ? -1.f : 1.f;
        t.transform().localPosition = {side * rng.Range(5.f, 14.f), rng.Range(-3.f, -1.2f),
                                       rng.Range(0.f, kSpacing * kTiles)};
        t.transform().localScale = {1.4f, 0.2f, rng.Range(1.5f, 5.f)};
        t.AddComponent<MeshRenderer>(tileMesh, dim);
    }
    // Two glowing guide lines along the sides.
    auto line = MakeMaterial("line", Color(1, 1, 1, 0.55f));
    line->blend = BlendMode::Transparent;
    line->emission = Color(1, 1, 1);
    line->emissionStrength = 0.3f;
    for (float side : {-1.f, 1.f}) {
        GameObject& l = e.CreateObject(side < 0 ? "LeftLine" : "RightLine", &track.transform());
        l.transform().localPosition = {side * 3.6f, -0.1f, kSpacing * kTiles * 0.5f};
        l.transform().localScale = {0.06f, 0.06f, kSpacing * kTiles};
        l.AddComponent<MeshRenderer>(Mesh::SharedBox(), line);
    }
    // Diamonds above some tiles.
    auto gem = MakeMaterial("diamond", Color::FromHex("#7FF6FF"));
    gem->emission = Color::FromHex("#40E0FF");
    gem->emissionStrength = 0.6f;
    // Every fourth tile from 3 to 87 gets one, 22 in all. They are decoration: the runner holds no
    // pointer to them.
    for (int i = 3; i < kTiles; i += 4) {
        GameObject& d = e.CreateObject("diamond", &track.transform());
        d.transform().localPosition = {LaneX(i), 1.2f, float(i) * kSpacing};
        d.transform().localScale = Vec3(0.35f);
        d.AddComponent<MeshRenderer>(Mesh::SharedBox(), gem);
        d.AddComponent<Spinner>().phase = float(i);
    }

    runner.rig = BuildRunnerCharacter(e);
    // A soft round shadow under the runner tells how high it is.
    auto shade = MakeMaterial("shadow", Color(0.3f, 0.1f, 0.4f, 0.28f));
    shade->lit = false;
    shade->blend = BlendMode::Transparent;
    GameObject& shadowObj = e.CreateObject("shadow");
    shadowObj.AddComponent<MeshRenderer>(Mesh::Cylinder(0.5f, 1.f, 24), shade);
    runner.shadow = &shadowObj.transform();
    runner.camera = &cam;

    // Sparkles on landing, a soft glow under the feet, and dust drifting in the air.
    GameObject& sparkObj = e.CreateObject("sparks");
    auto& sparks = sparkObj.AddComponent<ParticleEmitter>();
    // Switched off in both ways, as this emitter should fire only in the bursts that the runner
    // asks for with Emit.
    sparks.playOnAwake = false;
    sparks.Stop();
    sparks.shape = EmitterShape::Sphere;
    sparks.radius = 0.4f;
    sparks.startSpeed = {1.5f, 4.f};
    sparks.startSize = {0.08f, 0.2f};
    sparks.startLifetime = {0.4f, 0.9f};
    sparks.gravity = 0.35f;
    sparks.drag = 1.5f;
    sparks.sizeOverLifetime = AnimationCurve::Linear(0, 1, 1, 0);
    runner.sparks = &sparks;
    GameObject& glowObj = e.CreateObject("glow");
    auto& glow = glowObj.AddComponent<ParticleEmitter>();
    glow.playOnAwake = false;
    glow.Stop();
    glow.shape = EmitterShape::Point;
    // Without speed the particle stays where the foot came down while it fades through the alpha
    // keys below.
    glow.startSpeed = 0;
    glow.startSize = 2.6f;
    glow.startLifetime = 0.35f;
    glow.colorOverLifetime = Gradient({{0, Color::White()}, {1, Color::White()}}, {{0, 1}, {1, 0}});
    runner.glow = &glow;
    // Hangs on the runner's root so that the dust travels along, which is why the rig has to be
    // built before this line.
    GameObject& dustObj = e.CreateObject("dust", &runner.rig.root->transform());
    dustObj.transform().localPosition = {0, 2, 12};
    auto& dust = dustObj.AddComponent<ParticleEmitter>();
    dust.shape = EmitterShape::Box;
    dust.shapeScale = {26, 8, 30};
    // At 40 a second and at most 4 seconds each, about 160 are alive at a time, well below the
    // limit of 400.
    dust.rateOverTime = 40;
    dust.startSpeed = {0.1f, 0.4f};
    dust.startSize = {0.05f, 0.14f};
    dust.startLifetime = {2.f, 4.f};
    dust.startColor = Color(1, 1, 1, 0.7f);
    dust.colorOverLifetime =
        Gradient({{0, Color::White()}, {1, Color::White()}}, {{0, 0}, {0.3f, 1}, {1, 0}});
    dust.maxParticles = 400;

    // --- the screen
    Canvas& canvas = CreateCanvas("HUD");
    if (auto* scaler = canvas.gameObject().GetComponent<CanvasScaler>()) {
        scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
        scaler->referenceResolution = {1280, 720};
        scaler->matchWidthOrHeight = 1;
    }
    EnsureEventSystem();
    RectTransform& root = RectTransform::Of(canvas.gameObject());
    const Color white = Color::White();

    RectTransform& bar = Box("progress", root, {0.5f, 1}, {0, -22}, {520, 10});
    auto& barBg = bar.gameObject().AddComponent<Image>();
    barBg.color = Color(1, 1, 1, 0.45f);
    barBg.cornerRadius = 5;
    RectTransform& fill = Box("fill", bar, {0, 0.5f}, {0, 0}, {520, 10});
    auto& fillImg = fill.gameObject().AddComponent<Image>();
    fillImg.color = white;
    fillImg.cornerRadius = 5;
    fillImg.type = Image::Type::Filled;
    fillImg.fillAmount = 0;
    // From here on the runner's Update sets the fill.
    runner.progress = &fillImg;

    RectTransform& score = Box("score", root, {0, 1}, {28, -48}, {360, 44});
    // Fixed sample numbers: neither Build nor the runner updates them.
    Label(score, "<b>\uf005 12</b>   <color=#7FF6FF><b>\uf219</b></color> <b>340</b>", 30, white,
          TextAnchor::MiddleLeft);

    RectTransform& pause = Box("pause", root, {1, 1}, {-28, -44}, {56, 56});
    auto& pauseBg = pause.gameObject().AddComponent<Image>();
    pauseBg.color = Color(1, 1, 1, 0.9f);
    pauseBg.cornerRadius = 28;
    auto& pauseButton = pause.gameObject().AddComponent<Button>();
    RectTransform& pauseIcon = Box("icon", pause, {0.5f, 0.5f}, {0, 0}, {26, 26});
    auto& pi = pauseIcon.gameObject().AddComponent<Image>();
    pi.sprite = "pause";
    pi.color = Color::FromHex("#FF4F9A");
    pi.raycastTarget = false;

    RectTransform& title = Box("title", root, {0.5f, 0.5f}, {0, 150}, {900, 110});
    Label(title, "ZORVANE", 96, white, TextAnchor::MiddleCenter, FontStyle::Bold);
    RectTransform& sub = Box("subtitle", root, {0.5f, 0.5f}, {0, 78}, {900, 40});
    Text& subText = Label(sub, "Every note is a tile. <b>Run the song.</b>", 30,
                          Color(1, 1, 1, 0.95f), TextAnchor::MiddleCenter);

    RectTransform& play = Box("play", root, {0.5f, 0}, {0, 70}, {300, 88});
    auto& playBg = play.gameObject().AddComponent<Image>();
    playBg.color = Color::FromHex("#FF4F9A");
    playBg.cornerRadius = 44;
    auto& playButton = play.gameObject().AddComponent<Button>();
    RectTransform& playLabel = Box("label", play, {0.5f, 0.5f}, {0, 0}, {300, 88});
    Text& playText =
        Label(playLabel, "\uf04b  PLAY", 38, white, TextAnchor::MiddleCenter, FontStyle::Bold);

    // The click handler outlives Build, so it copies pointers to the objects. The two texts it
    // takes by reference are components of the scene and not locals of Build, so they are still
    // there when a click comes.
    GameObject* titleObj = &title.gameObject();
    GameObject* subObj = &sub.gameObject();
    DemoRunner* r = &runner;
    runner.subs += playButton.onClick.Subscribe([=, &playText, &subText] {
        // Whether the title is visible decides which way the click goes, so no separate flag can
        // fall out of step with the screen.
        bool show = !titleObj->activeSelf();
        titleObj->SetActive(show);
        subText.text = show ? "Every note is a tile. <b>Run the song.</b>" : "";
        subObj->SetActive(show);
        playText.text = show ? "\uf04b  PLAY" : "\uf04c  PAUSE";
        r->running = true;
    });
    runner.subs += pauseButton.onClick.Subscribe([=] { r->running = !r->running; });
}

}  // namespace

void RegisterDemoScene(Engine& engine) {
    // Build keeps no static state and resets the render settings itself, so it does not depend on
    // what was shown before.
    engine.RegisterScene(kDemoScene, Build);
}

}  // namespace zv::app
