// A full frame as play draws it: 2,000 tiles, 500 particles and a screen of widgets, drawn
// offscreen in a hidden window; reports the frame time and the draw calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "platform/camera/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/particles.h"
#include "platform/engine/render_settings.h"
#include "platform/render/sdl_window.h"
#include "platform/render/xvfb.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"

namespace zv {
namespace {

// The function-local statics start Xvfb once per process, on the first call. Later calls return
// the same pointer and the same error text, so a failed start is not retried. Null means there is
// no display, and `why` is overwritten on success too.
XvfbDisplay* Display(std::string& why) {
    static std::string error;
    static std::unique_ptr<XvfbDisplay> display = XvfbDisplay::Start(&error, 1920, 1080);
    why = error;
    return display.get();
}

// Fills an empty engine with fixed content. Nothing here is random, so each MSAA case draws the
// same objects and their times can be compared.
void BuildScene(Engine& e) {
    GameObject& camObj = e.CreateObject("Main Camera");
    camObj.tag = "MainCamera";
    camObj.transform().localPosition = {0, 4.5f, -7};
    camObj.transform().localRotation = Euler(18, 0, 0);
    auto& cam = camObj.AddComponent<Camera>();
    cam.clearFlags = Camera::ClearFlags::Skybox;
    cam.farClipPlane = 600;

    // 2,000 tiles: a track and the background notes, each tile with its own material as the
    // note planes have, on one rounded mesh.
    auto mesh = Mesh::RoundedBox(Vec3(1), 0.18f, 2);
    auto base = MakeMaterial("note", Color::White());
    for (int i = 0; i < 2000; ++i) {
        GameObject& t = e.CreateObject("tile");
        // Five lanes make a row and the integer division i / 5 picks the row. Tile 9 is lane 4 of
        // row 1, at x 4.4, y -1.5, z 1.6; the last row, 399, lies at z 638.4.
        int lane = i % 5;
        t.transform().localPosition = {float(lane - 2) * 2.2f, lane == 2 ? 0.f : -1.5f,
                                       float(i / 5) * 1.6f};
        t.transform().localScale = {1.5f, 0.28f, 1.2f};
        auto& r = t.AddComponent<MeshRenderer>(mesh, base);
        Material& m = r.material();
        // Hues cycle through 97 steps and stay below 1. Since 97 is not a multiple of 5, a hue
        // moves to another lane each time it returns.
        m.color = Color::FromHSV(float(i % 97) / 97.f, 0.6f, 1.f);
        // The middle lane stays opaque, so the frame mixes 400 opaque tiles with 1,600 blended
        // ones.
        if (lane != 2) {
            m.color.a = 0.4f;
            m.blend = BlendMode::Transparent;
        }
    }
    // 500 particles, alive for the whole run.
    for (int k = 0; k < 5; ++k) {
        GameObject& o = e.CreateObject("sparks");
        o.transform().localPosition = {float(k - 2) * 2.f, 1, 6.f + float(k) * 4.f};
        auto& ps = o.AddComponent<ParticleEmitter>();
        // The emitter is kept from playing by itself, which leaves the single Emit(100) below as
        // the source of its particles. The cap of 100 is set before that call and matches it, and
        // five emitters give the 500.
        ps.playOnAwake = false;
        ps.Stop();
        ps.shape = EmitterShape::Sphere;
        ps.radius = 1.5f;
        ps.startSpeed = 0.2f;
        ps.startLifetime = 1e6f;
        ps.startSize = {0.1f, 0.4f};
        ps.maxParticles = 100;
        ps.Emit(100);
    }
    // A full screen of widgets: a header, a list of song rows with texts and buttons.
    Canvas& canvas = CreateCanvas("screen");
    EnsureEventSystem();
    RectTransform& root = RectTransform::Of(canvas.gameObject());
    RectTransform& header = CreateUiObject("header", root, {0.5f, 1}, {0, -10}, {1200, 80});
    auto& hb = header.gameObject().AddComponent<Image>();
    hb.color = Color(1, 1, 1, 0.85f);
    hb.cornerRadius = 24;
    auto& ht = CreateUiObject("title", header, {0.5f, 0.5f}, {0, 0}, {1100, 70})
                   .gameObject()
                   .AddComponent<Text>();
    // Bold and colour tags and private-use code points are mixed with plain text, so the title
    // exercises more than one run of glyphs.
    ht.text = "<b>Songs</b>  <color=#FF4F9AFF>\uf005 128</color>  \uf219 4,520";
    ht.fontSize = 40;
    ht.color = Color::FromHex("#3A2B66");
    ht.alignment = TextAnchor::MiddleCenter;
    // Rows step down by 72 units and are 64 high, leaving gaps of 8. The first sits at y -110 and
    // the eighth at -614.
    for (int i = 0; i < 8; ++i) {
        RectTransform& row =
            CreateUiObject("row", root, {0.5f, 1}, {0, -110.f - float(i) * 72.f}, {1100, 64});
        auto& bg = row.gameObject().AddComponent<Image>();
        bg.color = Color(1, 1, 1, 0.9f);
        bg.cornerRadius = 20;
        auto& name = CreateUiObject("name", row, {0, 0.5f}, {24, 0}, {700, 50})
                         .gameObject()
                         .AddComponent<Text>();
        name.text = "Song number " + std::to_string(i + 1) + " <color=#8A7FB3>- Composer</color>";
        name.fontSize = 28;
        name.color = Color::FromHex("#3A2B66");
        name.alignment = TextAnchor::MiddleLeft;
        RectTransform& play = CreateUiObject("play", row, {1, 0.5f}, {-16, 0}, {140, 48});
        auto& pb = play.gameObject().AddComponent<Image>();
        pb.color = Color::FromHex("#FF4F9A");
        pb.cornerRadius = 24;
        play.gameObject().AddComponent<Button>();
        auto& pt = CreateUiObject("label", play, {0.5f, 0.5f}, {0, 0}, {140, 48})
                       .gameObject()
                       .AddComponent<Text>();
        pt.text = "\uf04b PLAY";
        pt.fontSize = 24;
        pt.fontStyle = FontStyle::Bold;
        pt.alignment = TextAnchor::MiddleCenter;
    }
}

// Shared body of the MSAA cases. Setup goes from display to window to scene, and a failure in
// either of the first two skips the case with its reason instead of timing nothing.
void Frame(benchmark::State& state, int samples) {
    std::string why;
    if (!Display(why)) {
        state.SkipWithError(("Xvfb cannot start: " + why).c_str());
        return;
    }
    WindowOptions o;
    o.hidden = true;
    // Waiting for the display's refresh would otherwise be counted as frame time.
    o.vsync = false;
    o.msaaSamples = samples;
    o.msaaOnSoftware = true;  // measure what was asked for
    o.resizable = false;
    auto window = SdlWindow::Open(o, &why);
    if (!window) {
        state.SkipWithError(why.c_str());
        return;
    }
    // The cases run in one process, so the static settings are put back before each one builds its
    // engine.
    RenderSettings::Reset();
    Engine engine;
    BuildScene(engine);
    // The timed loop has no RenderFrame call of its own; drawing happens through this subscription
    // while the engine steps. It is declared after the window and the engine, so it is destroyed
    // before both objects its lambda refers to.
    auto draw = engine.onRender.Subscribe([&] { window->RenderFrame(engine); });
    engine.RunFrames(3);  // uploads and font atlas out of the way
    // Drains the warm-up frames' drawing so that it is not charged to the first timed frame.
    window->Finish();
    for (auto _ : state) {
        window->PumpEvents(engine.input());
        engine.Step();
        // Finishing inside the loop makes an iteration cover the drawing itself and not just the
        // submission of its commands.
        window->Finish();
    }
    // The counters are read after the loop, so collecting them adds nothing to the measured time.
    const FrameStats& s = window->stats();
    state.counters["draw_calls"] = double(s.drawCalls());
    state.counters["scene_calls"] = double(s.scene.drawCalls);
    state.counters["ui_calls"] = double(s.uiDrawCalls);
    state.counters["instances"] = double(s.scene.instances);
    state.counters["particles"] = double(s.scene.particles);
    state.counters["triangles"] = double(s.scene.triangles);
    // Times are comparable only between runs with the same renderer and window size, so both go in
    // the label.
    state.SetLabel(window->rendererName() + ", " + std::to_string(window->width()) + "x" +
                   std::to_string(window->height()));
}

void BM_FullFrame_2000Tiles_500Particles_UI(benchmark::State& state) {
    Frame(state, int(state.range(0)));
}
// Wall time is used because drawing may run outside the benchmark thread, where its CPU time would
// miss it. The argument is the sample count: 4, then 0 for none.
BENCHMARK(BM_FullFrame_2000Tiles_500Particles_UI)
    ->ArgName("msaa")
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
}  // namespace zv
