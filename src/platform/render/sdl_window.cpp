/*
 * Opens one SDL window with an OpenGL 3.3 core context and joins it to the engine: events go in as
 * touches, keys and a steer axis, frames come out through the scene and UI renderers. Open must
 * succeed before anything else is called; after that a loop calls PumpEvents, RenderFrame and
 * Present in turn. RenderFrame draws into offscreen targets, ending in the single-sampled
 * `resolved`, which is copied to the window and stays there for ReadPixels. All platform handles
 * live in Impl, whose destructor also cleans up after an Open that failed halfway.
 */
#include "platform/render/sdl_window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "platform/camera/screen.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/render_settings.h"
#include "platform/render/gl/gl_util.h"
#include "platform/render/png.h"
#include "platform/render/ui_renderer.h"

namespace zv {
namespace {

// Measured on the axis after scaling to -1..1. Values inside the zone become 0, and those outside
// are passed on as they are, so the output jumps from 0 to about 0.2 at the edge.
constexpr float kStickDeadZone = 0.2f;

// Keeps every library loaded so far (the GL driver and its compiler among them) mapped until
// the process ends. Drivers unload themselves at exit before leak checkers report, and a
// report that cannot name its library cannot be matched by the suppressions file.
void PinLoadedLibraries() {
    // Needs a current GL context to be of use, since only libraries already mapped at the time of
    // the call are visited.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // The main program is listed with an empty name and needs no pin. RTLD_NOLOAD makes
            // dlopen touch only what is already mapped, and RTLD_NODELETE is the flag that
            // outlives a later dlclose.
            if (info->dlpi_name && *info->dlpi_name)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Any value but zero would end the walk at this library.
            return 0;
        },
        nullptr);
}

// Translates a key by its SDL keycode, which follows the keyboard layout, so the letters match
// what is printed on the keys rather than their position. On false `key` is left unwritten and the
// caller must not read it. Twin keys (left and right Ctrl, Return and keypad Enter) fold into one
// Key.
bool MapKey(SDL_Keycode code, Key& key) {
    switch (code) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            key = Key::Escape;
            return true;
        case SDLK_LEFT:
            key = Key::Left;
            return true;
        case SDLK_RIGHT:
            key = Key::Right;
            return true;
        case SDLK_UP:
            key = Key::Up;
            return true;
        case SDLK_DOWN:
            key = Key::Down;
            return true;
        case SDLK_a:
            key = Key::A;
            return true;
        case SDLK_d:
            key = Key::D;
            return true;
        case SDLK_w:
            key = Key::W;
            return true;
        case SDLK_s:
            key = Key::S;
            return true;
        case SDLK_SPACE:
            key = Key::Space;
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            key = Key::Enter;
            return true;
        case SDLK_BACKSPACE:
            key = Key::Backspace;
            return true;
        case SDLK_DELETE:
            key = Key::Delete;
            return true;
        case SDLK_TAB:
            key = Key::Tab;
            return true;
        case SDLK_F11:
            key = Key::F11;
            return true;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            key = Key::Ctrl;
            return true;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            key = Key::Shift;
            return true;
        case SDLK_z:
            key = Key::Z;
            return true;
        case SDLK_y:
            key = Key::Y;
            return true;
        case SDLK_PAGEUP:
            key = Key::PageUp;
            return true;
        case SDLK_PAGEDOWN:
            key = Key::PageDown;
            return true;
        case SDLK_HOME:
            key = Key::Home;
            return true;
        case SDLK_END:
            key = Key::End;
            return true;
        default:
            return false;
    }
}

}  // namespace

// Owns the window, the GL context, both renderers, the offscreen targets and the gamepad, together
// with the input state that has to survive from one PumpEvents call to the next.
struct SdlWindow::Impl {
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<UiRenderer> ui;
    // RenderFrame draws into `multisampled` when samples is above 1 and then resolves it into
    // `resolved`; otherwise it draws into `resolved` directly.
    gl::Target multisampled, resolved;
    // 0 or 1 means no multisampling. RenderFrame sets it to 0 for good if the driver refuses the
    // target.
    int samples = 0;
    // Once set it stays set, so PumpEvents keeps returning false from then on.
    bool closeRequested = false;
    bool focused = true;
    bool minimized = false;
    // True only between a left press that was injected as touch 0 and its release or cancellation,
    // which keeps Moved and Ended from being sent without a Began.
    bool mouseDown = false;
    std::map<SDL_FingerID, int> fingers;  // SDL's finger ids to small touch ids
    int nextFinger = 1;                   // 0 is the mouse
    SDL_GameController* pad = nullptr;
    // Last reading of the left stick's x axis, kept because SDL reports an axis only when it
    // changes.
    float stick = 0;
    bool keyLeft = false, keyRight = false;
    // Taken at the end of Present, after any waiting; the frame cap counts from here.
    std::chrono::steady_clock::time_point lastPresent = std::chrono::steady_clock::now();
    double lastFrameSeconds = 1.0 / 60.0;

    ~Impl() {
        // GL objects go while their context is current.
        if (gl)
            SDL_GL_MakeCurrent(window, gl);
        // The renderers and targets hold GL names, so they must go before the context is deleted,
        // and the context before its window. The handles are tested for null because Open can drop
        // an Impl at any stage of its setup.
        ui.reset();
        scene.reset();
        multisampled.Release();
        resolved.Release();
        if (pad)
            SDL_GameControllerClose(pad);
        if (gl)
            SDL_GL_DeleteContext(gl);
        if (window)
            SDL_DestroyWindow(window);
        // Gives back the subsystem references Open took. This comes last because the calls above
        // still need SDL running.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    }

    void Drawable(int& w, int& h) const { SDL_GL_GetDrawableSize(window, &w, &h); }

    // Window points to drawable pixels, y flipped to the widgets' bottom-left origin.
    Vec2 ToPixels(int x, int y) const {
        // On a high-DPI screen points and pixels differ. With a window of 1280x720 points and a
        // drawable of 2560x1440, the mouse at (100, 50) becomes (200, 1440 - 100) = (200, 1340).
        // The sizes start at 1 and the divisors are checked, so a zero-sized window cannot divide
        // by zero.
        int ww = 1, wh = 1, dw = 1, dh = 1;
        SDL_GetWindowSize(window, &ww, &wh);
        Drawable(dw, dh);
        float sx = ww > 0 ? float(dw) / float(ww) : 1.f, sy = wh > 0 ? float(dh) / float(wh) : 1.f;
        return {float(x) * sx, float(dh) - float(y) * sy};
    }

    // Tells Screen the drawable size in pixels and its density. It must run again whenever either
    // may have changed, which is why Open, SetFullscreen, the resize event and RenderFrame all
    // call it.
    void PublishScreen() {
        int w = 0, h = 0;
        Drawable(w, h);
        float dpi = 96.f;
        float ddpi = 0, hdpi = 0, vdpi = 0;
        int display = SDL_GetWindowDisplayIndex(window);
        // When the display gives no usable figure, 96 stands. A drawable twice as wide as the
        // window then yields 96 * 2 = 192.
        if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) == 0 && ddpi > 0)
            dpi = ddpi;
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window, &ww, &wh);
        // The drawable's extra pixels on a high-DPI screen count as density.
        if (ww > 0)
            dpi *= float(w) / float(ww);
        Screen::Set(w, h, dpi);
    }
};

SdlWindow::SdlWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here rather than in the header because unique_ptr needs the complete Impl to delete it.
SdlWindow::~SdlWindow() = default;

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowOptions& options, std::string* error) {
    // Returning through this also destroys `impl` if it exists already, which closes whatever had
    // been opened by then.
    auto fail = [&](const std::string& why) -> std::unique_ptr<SdlWindow> {
        if (error)
            *error = why;
        return nullptr;
    };
    // Touches arrive as fingers only; a mouse click that focuses the window counts.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Nothing needs undoing if this fails, because Impl, whose destructor quits the subsystems, is
    // created only afterwards.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("cannot start the video system: ") + SDL_GetError());
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    // A missing gamepad subsystem is logged and tolerated; the window works without it.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        log::Info(std::string("no gamepad support: ") + SDL_GetError());

    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // drawing happens offscreen
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (options.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (options.highDpi)
        flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.hidden)
        flags |= SDL_WINDOW_HIDDEN;
    if (options.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Sizes below 16 points are raised to 16, so zero or negative options still give a window.
    impl->window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         std::max(options.width, 16), std::max(options.height, 16), flags);
    if (!impl->window)
        return fail(std::string("cannot open a window: ") + SDL_GetError());
    impl->gl = SDL_GL_CreateContext(impl->window);
    if (!impl->gl)
        return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(impl->window, impl->gl);
    // epoxy packs the version as major * 10 + minor, so 3.3 reads as 33 and a driver at 2.1 is
    // reported as 21 / 10 = 2 and 21 % 10 = 1. It asks the current context, hence the MakeCurrent
    // before it.
    if (epoxy_gl_version() < 33)
        return fail("OpenGL 3.3 is needed; the driver offers " +
                    std::to_string(epoxy_gl_version() / 10) + "." +
                    std::to_string(epoxy_gl_version() % 10));
    // Done after the context exists, because creating it is what loads the GL driver.
    PinLoadedLibraries();
    // Both constructors run with the new context current, and UiRenderer picks that context up
    // from SDL. What they throw becomes Open's error text.
    try {
        impl->scene = std::make_unique<SceneRenderer>();
        impl->ui = std::make_unique<UiRenderer>(impl->window);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // A request above the driver's limit is lowered to it, and a negative one becomes 0: 16 asked
    // with a limit of 8 gives 8.
    impl->samples = std::clamp(options.msaaSamples, 0, int(maxSamples));
    // make_unique cannot reach the private constructor, so the object is created with plain new
    // and wrapped at once.
    auto w = std::unique_ptr<SdlWindow>(new SdlWindow(std::move(impl)));
    std::string name = w->rendererName();
    bool software = name.find("llvmpipe") != std::string::npos ||
                    name.find("softpipe") != std::string::npos ||
                    name.find("swrast") != std::string::npos;
    // Decided only now because the renderer's name comes from the live context.
    if (software && !options.msaaOnSoftware)
        w->impl_->samples = 0;
    // May write options.frameCap when the driver has no vsync.
    w->SetVsync(options.vsync);
    w->impl_->PublishScreen();
    log::Info("window open: " + std::to_string(w->width()) + "x" + std::to_string(w->height()) +
              " on " + name +
              (w->impl_->samples > 1 ? ", " + std::to_string(w->impl_->samples) + "x MSAA" : ""));
    return w;
}

int SdlWindow::width() const {
    int w = 0, h = 0;
    impl_->Drawable(w, h);
    return w;
}

int SdlWindow::height() const {
    int w = 0, h = 0;
    impl_->Drawable(w, h);
    return h;
}

bool SdlWindow::fullscreen() const {
    return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlWindow::SetFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        log::Warning(std::string("fullscreen toggle failed: ") + SDL_GetError());
    // Published even after a failed toggle, which does no harm. If the system applies the new size
    // later, the size event or RenderFrame's own check catches up.
    impl_->PublishScreen();
}

void SdlWindow::SetVsync(bool on) {
    impl_->options.vsync = on;
    // Turning vsync off sets no cap of its own: with frameCap at 0, frames then run as fast as
    // they can.
    if (!on) {
        SDL_GL_SetSwapInterval(0);
        return;
    }
    // Adaptive vsync where offered, plain otherwise.
    if (SDL_GL_SetSwapInterval(-1) != 0 && SDL_GL_SetSwapInterval(1) != 0) {
        // Without vsync an uncapped loop would spin a core for frames nobody sees.
        if (impl_->options.frameCap == 0)
            impl_->options.frameCap = 120;
        log::Info("vsync is not available; frames are capped at " +
                  std::to_string(impl_->options.frameCap) + " per second");
    }
}

void SdlWindow::SetFrameCap(int fps) {
    // 0 means no cap, and negative values count as 0.
    impl_->options.frameCap = std::max(fps, 0);
}

bool SdlWindow::focused() const {
    return impl_->focused;
}

bool SdlWindow::minimized() const {
    return impl_->minimized;
}

std::string SdlWindow::rendererName() const {
    // glGetString gives null when no context is current, and a std::string must not be built from
    // that.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "unknown renderer";
}

// Empties SDL's queue, turning each event into a notice, an injection into `input` or a change of
// the state in Impl. The steer axis is computed once after the loop from that state, so it is sent
// on every call, even one without events. Focus and pause notices go out only when the flag really
// changes.
bool SdlWindow::PumpEvents(Input& input) {
    Impl& I = *impl_;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                I.closeRequested = true;
                onCloseRequested.Invoke();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        if (!I.focused) {
                            I.focused = true;
                            onApplicationFocus.Invoke(true);
                            input.InjectApplicationFocus(true);
                        }
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        if (I.focused) {
                            I.focused = false;
                            // Keys held while focus went would otherwise stay down.
                            for (int k = 0; k < int(Key::Count); ++k)
                                if (input.GetKey(Key(k)))
                                    input.InjectKey(Key(k), false);
                            if (I.mouseDown)
                                input.InjectTouch(0, input.pointerPosition(), TouchPhase::Canceled);
                            // Cleared so that the button's release, if it still arrives, is
                            // ignored rather than ending a touch that was already cancelled.
                            I.mouseDown = false;
                            I.keyLeft = I.keyRight = false;
                            onApplicationFocus.Invoke(false);
                            input.InjectApplicationFocus(false);
                        }
                        break;
                    case SDL_WINDOWEVENT_HIDDEN:
                        if (I.options.hidden)
                            break;  // an offscreen window is hidden on purpose
                        [[fallthrough]];
                    case SDL_WINDOWEVENT_MINIMIZED:
                        // Hiding and minimizing share this flag, so the two events in a row give a
                        // single pause.
                        if (!I.minimized) {
                            I.minimized = true;
                            onApplicationPause.Invoke(true);
                            input.InjectApplicationPause(true);
                        }
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        // Several of these events can follow one restore; only the first one
                        // resumes.
                        if (I.minimized) {
                            I.minimized = false;
                            onApplicationPause.Invoke(false);
                            input.InjectApplicationPause(false);
                        }
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        // Screen is updated before the listeners run, so a layout that reads it in
                        // onResize sees the new size.
                        I.PublishScreen();
                        onResize.Invoke(width(), height());
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        I.closeRequested = true;
                        onCloseRequested.Invoke();
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                // Only the left button makes touches, and mouse events SDL derives from a finger
                // are dropped, since that finger arrives as its own event.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                    break;
                I.mouseDown = true;
                input.InjectTouch(0, I.ToPixels(e.button.x, e.button.y), TouchPhase::Began);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
                    !I.mouseDown)
                    break;
                I.mouseDown = false;
                input.InjectTouch(0, I.ToPixels(e.button.x, e.button.y), TouchPhase::Ended);
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID)
                    break;
                // Sent whether or not the button is held, so the pointer position also follows a
                // hovering mouse.
                input.InjectPointer(I.ToPixels(e.motion.x, e.motion.y));
                if (I.mouseDown)
                    input.InjectTouch(0, I.ToPixels(e.motion.x, e.motion.y), TouchPhase::Moved);
                break;
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID)
                    break;
                // Touchpads send fractions of a line; "flipped" reports natural scrolling.
                const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
                input.InjectScroll(Vec2(e.wheel.preciseX, e.wheel.preciseY) * flip);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                int w = 0, h = 0;
                I.Drawable(w, h);
                // SDL gives finger positions as fractions of the window with y growing downwards.
                // On a 1280x720 drawable (0.25, 0.25) becomes (320, 0.75 * 720) = (320, 540).
                Vec2 p(e.tfinger.x * float(w), (1.f - e.tfinger.y) * float(h));
                if (e.type == SDL_FINGERDOWN) {
                    // Ids count up and are not reused after a finger lifts, so a new touch cannot
                    // be taken for an earlier one.
                    int id = I.nextFinger++;
                    I.fingers[e.tfinger.fingerId] = id;
                    input.InjectTouch(id, p, TouchPhase::Began);
                    break;
                }
                // A finger whose press was not seen here has no id, and its motion or release is
                // ignored.
                auto it = I.fingers.find(e.tfinger.fingerId);
                if (it == I.fingers.end())
                    break;
                if (e.type == SDL_FINGERMOTION) {
                    input.InjectTouch(it->second, p, TouchPhase::Moved);
                } else {
                    input.InjectTouch(it->second, p, TouchPhase::Ended);
                    I.fingers.erase(it);
                }
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                bool down = e.type == SDL_KEYDOWN;
                // The system repeats a held key; only the first press counts as one.
                if (down && e.key.repeat)
                    break;
                Key k;
                if (!MapKey(e.key.keysym.sym, k))
                    break;
                input.InjectKey(k, down);
                if (k == Key::Left || k == Key::A)
                    I.keyLeft = down;
                if (k == Key::Right || k == Key::D)
                    I.keyRight = down;
                if (k == Key::F11 && down)
                    SetFullscreen(!fullscreen());
                break;
            }
            case SDL_TEXTINPUT:
                input.InjectText(e.text.text);
                break;
            case SDL_DROPFILE:
                if (e.drop.file) {
                    // SDL hands the dropped path over to the receiver, who must release it with
                    // SDL_free, so it is used first and freed afterwards.
                    input.InjectDrop(e.drop.file);
                    SDL_free(e.drop.file);
                }
                break;
            case SDL_CONTROLLERDEVICEADDED:
                // One gamepad is used at a time; others are ignored while it is open. In this
                // event `which` is a device index, the form SDL_GameControllerOpen takes.
                if (!I.pad) {
                    I.pad = SDL_GameControllerOpen(e.cdevice.which);
                    if (I.pad)
                        log::Info(std::string("gamepad: ") + SDL_GameControllerName(I.pad));
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                // Here `which` is an instance id instead, so it is compared with the open pad's
                // own. Unplugging some other pad changes nothing.
                if (I.pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(I.pad)) ==
                                 e.cdevice.which) {
                    SDL_GameControllerClose(I.pad);
                    I.pad = nullptr;
                    // No further axis event will come from a pad that is gone, and a stick left at
                    // its last value would steer on its own.
                    I.stick = 0;
                }
                break;
            case SDL_CONTROLLERAXISMOTION:
                if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                    // SDL's axis runs from -32768 to 32767, so the lowest value lands just past -1
                    // and the clamp brings it back. A reading of 6000 gives 0.18, inside the dead
                    // zone, and counts as 0.
                    float v = float(e.caxis.value) / 32767.f;
                    I.stick = std::abs(v) < kStickDeadZone ? 0.f : std::clamp(v, -1.f, 1.f);
                }
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
                // Buttons act as the keys they stand for, so the rest of the program sees only
                // keys. Buttons not listed do nothing.
                switch (e.cbutton.button) {
                    case SDL_CONTROLLER_BUTTON_A:
                        input.InjectKey(Key::Space, down);
                        break;
                    case SDL_CONTROLLER_BUTTON_B:
                    case SDL_CONTROLLER_BUTTON_BACK:
                        input.InjectKey(Key::Escape, down);
                        break;
                    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                        input.InjectKey(Key::Left, down);
                        I.keyLeft = down;
                        break;
                    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                        input.InjectKey(Key::Right, down);
                        I.keyRight = down;
                        break;
                }
                break;
            }
        }
    }
    // The stick wins while it is pushed; otherwise the steering keys.
    float keys = (I.keyRight ? 1.f : 0.f) - (I.keyLeft ? 1.f : 0.f);
    input.InjectSteerAxis(I.stick != 0 ? I.stick : keys);
    return !I.closeRequested;
}

// Draws the scene and then the UI into one offscreen target, resolves it if it is multisampled,
// and copies the result to the window's back buffer without showing it. When it returns early, the
// previous frame's stats stay in place.
void SdlWindow::RenderFrame(Engine& engine) {
    Impl& I = *impl_;
    SDL_GL_MakeCurrent(I.window, I.gl);
    int w = 0, h = 0;
    I.Drawable(w, h);
    if (w <= 0 || h <= 0)
        return;
    // Catches size changes whose event has not been handled yet, so that layout and drawing agree
    // on the size.
    if (Screen::width() != w || Screen::height() != h)
        I.PublishScreen();
    if (!I.resolved.Ensure(w, h, 0)) {
        log::Error("cannot make the frame buffer");
        return;
    }
    // Ensure is asked only when multisampling is wanted. If it refuses, samples drops to 0, so the
    // warning appears once and later frames do not try again.
    bool msaa = I.samples > 1 && I.multisampled.Ensure(w, h, I.samples);
    if (!msaa && I.samples > 1) {
        log::Warning("multisampling refused; drawing without it");
        I.samples = 0;
    }
    // The scene and UI renderers both get this target, and the UI must come second to end up on
    // top of the scene.
    glBindFramebuffer(GL_FRAMEBUFFER, msaa ? I.multisampled.fbo : I.resolved.fbo);
    I.scene->Render(engine, RenderSettings::Current(), w, h);
    stats_.scene = I.scene->stats();
    // The unscaled delta keeps the UI's clock independent of the game's time scale.
    I.ui->Render(engine, w, h, engine.time().unscaledDeltaTime);
    stats_.uiDrawCalls = I.ui->drawCalls();
    if (msaa) {
        // Blitting from a multisampled to a plain buffer averages the samples. GL demands equal
        // source and destination rectangles for that, and glReadPixels cannot read multisampled
        // buffers, so this step cannot be skipped.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, I.multisampled.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, I.resolved.fbo);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // The window gets a copy, so ReadPixels can still read the frame after the buffers have been
    // swapped.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, I.resolved.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void SdlWindow::Present() {
    Impl& I = *impl_;
    SDL_GL_SwapWindow(I.window);
    using clock = std::chrono::steady_clock;
    // A cap of 60 allows a swap 16.7 ms after the last mark. The wait comes after the swap, so it
    // delays the next frame and not the one just finished.
    if (I.options.frameCap > 0) {
        auto next = I.lastPresent + std::chrono::duration_cast<clock::duration>(
                                        std::chrono::duration<double>(1.0 / I.options.frameCap));
        if (next > clock::now())
            std::this_thread::sleep_until(next);
    } else if (I.minimized) {
        // Nothing is shown: do not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // Set to the present moment rather than to `next`, so a slow frame is not followed by a burst
    // of fast ones to catch up.
    I.lastPresent = clock::now();
}

void SdlWindow::Finish() {
    SDL_GL_MakeCurrent(impl_->window, impl_->gl);
    glFinish();
}

// Returns false, with the arguments untouched, before the first frame has made `resolved`. It
// waits for the GPU to finish that frame, so it is slow to call while running.
bool SdlWindow::ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) const {
    Impl& I = *impl_;
    if (!I.resolved.fbo)
        return false;
    SDL_GL_MakeCurrent(I.window, I.gl);
    w = I.resolved.width;
    h = I.resolved.height;
    // Four bytes per pixel without padding, which is what the pack alignment of 1 below asks GL
    // for. A 1280x720 frame takes 3,686,400 bytes.
    std::vector<uint8_t> raw(size_t(w) * size_t(h) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, I.resolved.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL's rows start at the bottom; files and people start at the top.
    rgba.resize(raw.size());
    // Output row y comes from GL row h - 1 - y: with h = 720, row 0 is read from row 719.
    size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y)
        std::copy_n(raw.data() + size_t(h - 1 - y) * row, row, rgba.data() + size_t(y) * row);
    // The frame is opaque whatever the blending left in alpha.
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return true;
}

const std::vector<DrawnText>& SdlWindow::drawnTexts() const {
    return impl_->ui->drawnTexts();
}

bool SdlWindow::SaveScreenshot(const std::string& path) const {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!ReadPixels(rgba, w, h)) {
        log::Error("screenshot: nothing was drawn yet");
        return false;
    }
    return WritePng(path, w, h, rgba);
}

}  // namespace zv
