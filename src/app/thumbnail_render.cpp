/*
 * Renders the characters one at a time, each in an engine of its own: camera, posed rig, one step,
 * then a frame read back from the window and saved as PNG. The shared render settings are replaced
 * for the batch and put back on return. The first failure ends the batch.
 */
#include "app/thumbnail_render.h"

#include <system_error>

#include "characters/characters.h"
#include "platform/camera/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/render_settings.h"
#include "platform/engine/time.h"
#include "platform/render/png.h"
#include "platform/render/sdl_window.h"

namespace zv::app {

namespace {

// A three-quarter view from a little above, the whole figure with its hat in frame.
void FrameCharacter(Engine& engine) {
    GameObject& cam = engine.CreateObject("Thumbnail Camera");
    Camera& c = cam.AddComponent<Camera>();
    c.fieldOfView = 28;
    c.backgroundColor = Color::FromHex("#E8ECF8");
    c.clearFlags = Camera::ClearFlags::SolidColor;
    cam.tag = "MainCamera";
    cam.transform().SetPosition(Vec3(0, 1.62f, 3.3f));
    cam.transform().SetRotation(Euler(4, 180, 0));
}

}  // namespace

ThumbnailResult RenderThumbnails(
    SdlWindow& window, const std::filesystem::path& dir,
    const std::function<void(const std::filesystem::path&)>& progress) {
    ThumbnailResult result;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // An existing directory leaves `ec` clear, so only a real failure stops here.
    if (ec) {
        result.error = "cannot create " + dir.string() + ": " + ec.message();
        return result;
    }
    RenderSettings& look = RenderSettings::Current();
    // A copy, since `look` refers to the settings in force and the next line overwrites them; both
    // later returns assign it back.
    const RenderSettings saved = look;
    look = RenderSettings{};
    look.sky = false;
    look.fog = false;
    for (bool cat : {false, true}) {
        for (int n = 1; n <= characters::Count(cat); ++n) {
            // A new engine per character keeps the previous figure out of the picture.
            Engine engine(std::make_unique<FixedClock>(1.0 / 60), 1);
            FrameCharacter(engine);
            CharacterRig rig = characters::Build(engine, cat, n, nullptr, "Thumbnail");
            rig.root->transform().SetRotation(Euler(0, 28, 0));
            PoseRunner(rig, 0.2f, 0.35f);
            engine.Step();
            window.RenderFrame(engine);
            std::vector<uint8_t> rgba;
            int w = 0, h = 0;
            const std::filesystem::path file = dir / characters::ThumbnailFile(cat, n);
            // `||` skips the write when the read fails, so both failures give the same message;
            // `result.files` keeps the files finished before.
            if (!window.ReadPixels(rgba, w, h) || !WritePng(file.string(), w, h, rgba)) {
                result.error = "cannot write " + file.string();
                look = saved;
                return result;
            }
            result.files.push_back(file);
            if (progress)
                progress(file);
        }
    }
    look = saved;
    return result;
}

}  // namespace zv::app
