/*
 * Opens and closes the SDL window, its GL context and the objects that draw and play in it, and
 * answers questions about size, quality and insets. open() fills an Impl step by step (SDL video,
 * GL attributes, window, context, renderer, widgets, sound) and hands it to a GameWindow once the
 * last step has worked. A failing step returns null, and the Impl's destructor then undoes the
 * steps already done. Sizes in pixels come from Impl::drawable(), on which screen(), to_pixels(),
 * width() and height() build. Teardown order matters: GL objects go before their context, the
 * context before the window, the window before SDL's video.
 */
#include "platform/window/game_window.h"

#include <algorithm>
#include <cmath>

#include "platform/gpu/gl_frame.h"
#include "window_impl.h"

namespace platform {

// Also runs on a half-built Impl when open() fails, hence the checks on context, window and
// video_on.
GameWindow::Impl::~Impl() {
    mixer.reset();
    for (auto* p : pads) SDL_GameControllerClose(p);
    if (virtual_pad) {
        // The id is read while the handle is still open. SDL detaches by device index, not by id,
        // so the index has to be looked up again from the id.
        const SDL_JoystickID id = SDL_JoystickInstanceID(virtual_pad);
        SDL_JoystickClose(virtual_pad);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    // GL objects go while their context is current.
    if (context) SDL_GL_MakeCurrent(window, context);
    renderer.reset();
    widgets.reset();
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    // video_on is set only after SDL_InitSubSystem succeeded, so a failed start is not followed by
    // a quit it does not own.
    if (video_on) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
}

void GameWindow::Impl::drawable(int& w, int& h) const {
    SDL_GL_GetDrawableSize(window, &w, &h);
    // A reported size of zero is raised to 1, so callers can count on a drawable that is not
    // empty.
    w = std::max(w, 1);
    h = std::max(h, 1);
}

Screen GameWindow::Impl::screen() const {
    int w, h;
    drawable(w, h);
    return Screen{static_cast<float>(w), static_cast<float>(h), unsafe};
}

// Turns a mouse position from window units into drawable pixels, in place. With a window 1280 wide
// and a drawable of 2560, x = 100 becomes 200. The window size is held to at least 1 to keep the
// division defined.
void GameWindow::Impl::to_pixels(float& x, float& y) const {
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    drawable(dw, dh);
    x *= static_cast<float>(dw) / static_cast<float>(std::max(ww, 1));
    y *= static_cast<float>(dh) / static_cast<float>(std::max(wh, 1));
}

#ifndef __EMSCRIPTEN__
void GameWindow::Impl::toggle_fullscreen() {
    // SDL's desktop fullscreen flag includes the plain fullscreen bit, so this is true in either
    // mode and the toggle then returns to a window.
    const bool on = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool GameWindow::fullscreen() const {
    return (SDL_GetWindowFlags(impl_->window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}
#endif

namespace {

struct ContextWanted {
    int version;  // 33: 3.3
    const char* name;
};

// OpenGL 3.3 core on the desktop; WebGL 2 (OpenGL ES 3.0) in a page, with an
// opaque canvas: the game draws every pixel.
ContextWanted ask_for_context() {
#ifdef __EMSCRIPTEN__
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    const ContextWanted wanted{30, "OpenGL ES 3.0 (WebGL 2)"};
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    const ContextWanted wanted{33, "OpenGL 3.3 core"};
#endif
    // GL attributes apply to windows and contexts made after them, so open() calls this function
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    return wanted;
}

// The asked size fitted into the display, its aspect kept (phones upright or sideways).
void fit_to_display(int& w, int& h) {
    SDL_Rect usable{};
    // When the display cannot be asked, the size stays as it was.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    // The 1 in the list means the window is shrunk but not enlarged. 720 x 1280 on a usable area
    // of 1920 x 1040 gives min(1, 2.67, 0.8125), so 585 x 1040.
    const float fit = std::min({1.0f, static_cast<float>(usable.w) / static_cast<float>(w),
                                static_cast<float>(usable.h) / static_cast<float>(h)});
    w = std::max(64, static_cast<int>(static_cast<float>(w) * fit));
    h = std::max(64, static_cast<int>(static_cast<float>(h) * fit));
}

}  // namespace

GameWindow::GameWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the header because unique_ptr needs the complete Impl to delete it.
GameWindow::~GameWindow() = default;

std::unique_ptr<GameWindow> GameWindow::open(const WindowOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<GameWindow> {
        if (error) *error = why;
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // a mouse is a mouse; touches come as touches
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    // Has Android's back button delivered as a key, which key_name() turns into "escape".
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0)
        return fail(std::string("cannot start SDL video: ") + SDL_GetError());
    impl->video_on = true;
    const ContextWanted wanted = ask_for_context();

    // The lower bound of 64 also keeps fit_to_display() from dividing by zero.
    int w = std::max(64, options.width), h = std::max(64, options.height);
    fit_to_display(w, h);
#ifdef __EMSCRIPTEN__
    // The canvas's pixel ratio is the window's own (fit_canvas), not SDL's.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
#else
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#endif
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!impl->window) return fail(std::string("cannot open a window: ") + SDL_GetError());
    impl->context = SDL_GL_CreateContext(impl->window);
    if (!impl->context) return fail(std::string("cannot create an ") + wanted.name + " context: " + SDL_GetError());
    SDL_GL_MakeCurrent(impl->window, impl->context);
    const int got = gl_context_version();
    // A driver may give another version than the one asked for, so the real one is compared. A
    // result of 31 is reported as "3.1".
    if (got < wanted.version)
        return fail(std::string(wanted.name) + " is needed, the driver gives " + std::to_string(got / 10) + "." +
                    std::to_string(got % 10));
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);

    std::string why;
    impl->renderer->set_quality(options.quality);
    if (!impl->renderer->init(&why, impl->device_facts())) return fail("renderer: " + why);
    // The rules depend on the GPU the renderer reports, so this follows its init(). The scale is
    // passed on at once for the first frame; later changes come from draw().
    impl->scale = RenderScaleController(render_scale_rules(impl->renderer->gpu()));
    impl->scale.pin(options.scene_scale);
    impl->renderer->set_scene_scale(impl->scale.scale());
    if (!impl->widgets->init(options.font_path, options.log, &why)) return fail(why);
#ifdef __EMSCRIPTEN__
    impl->fit_canvas();
#endif
    if (options.sound) impl->mixer = std::make_unique<AudioMixer>(options.log);
    // Taken last, so the setup above does not count as part of the first frame's time.
    impl->last_poll = Impl::Clock::now();
    // The constructor is private, out of make_unique's reach, hence the plain new.
    return std::unique_ptr<GameWindow>(new GameWindow(std::move(impl)));
}

void GameWindow::set_unsafe_insets(const ScreenInsets& insets) {
    auto clean = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
    // Each screen() call copies these, so the next draw() lays the widgets out with them.
    impl_->unsafe = {clean(insets.left), clean(insets.top), clean(insets.right), clean(insets.bottom)};
}
ScreenInsets GameWindow::unsafe_insets() const { return impl_->unsafe; }
Screen GameWindow::screen() const { return impl_->screen(); }

void GameWindow::set_quality(int level) { impl_->renderer->set_quality(level); }
int GameWindow::quality() const { return impl_->renderer->quality(); }
float GameWindow::scene_scale() const { return impl_->renderer->scene_scale(); }

#ifndef __EMSCRIPTEN__
// The desktop's GL_RENDERER is the driver's own; its processor count does
// not say what its GPU is.
DeviceFacts GameWindow::Impl::device_facts() const { return {}; }
#endif

int GameWindow::width() const {
    int w, h;
    impl_->drawable(w, h);
    return w;
}
int GameWindow::height() const {
    int w, h;
    impl_->drawable(w, h);
    return h;
}
// Measured by poll(), not by draw(), and held to 0..0.1 seconds there.
float GameWindow::frame_seconds() const { return impl_->frame_s; }
// The reference stays valid with the window, but each completed draw() overwrites what it shows.
const FrameStats& GameWindow::last_frame_stats() const { return impl_->last; }
AudioMixer* GameWindow::audio() { return impl_->mixer.get(); }

}  // namespace platform
