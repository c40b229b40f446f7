/*
 * Opens an SDL window with an OpenGL context, turns SDL's events into game input and shows the
 * scene with its widgets and ads. Each frame calls poll() before draw(): poll() empties the event
 * queue, offers presses to the ads before the touch controls and merges keys, pads and touches,
 * while draw() renders into the renderer's frame buffer and copies that to the window. Impl holds
 * all the state, and its destructor undoes whatever open() managed to set up. Points are in
 * drawable pixels; window coordinates are converted at the edges. The queue methods push SDL
 * events, so simulated input takes the path of real input.
 */
#include "platform/host/game_window.h"

#include <SDL2/SDL.h>
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#else
// Must stand before SDL's OpenGL header, which declares functions such as glBindFramebuffer only
// when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL2/SDL_opengl.h>
#endif
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/host/audio_device.h"
#include "platform/ui/canvas_layout.h"
#include "platform/services/debug_log.h"
#include "platform/render/gl_scene_renderer.h"
#include "platform/core/input.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/render/render_ad_overlay.h"
#include "platform/render/render_widgets.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/ui/touch_controls.h"

#ifdef __EMSCRIPTEN__
// The page's safe-area insets (a notch, rounded corners, a home bar) in CSS
// pixels, left, top, right, bottom: read off a hidden probe padded by the
// browser's env(safe-area-inset-*), which the page's viewport-fit=cover
// makes the screen's own.
EM_JS(void, rr_page_safe_insets, (double* out), {
    var probe = Module.rrSafeAreaProbe;
    if (!probe || !probe.isConnected) {
        // Made once and kept on Module. A probe no longer in the document is made anew, as its
        // computed padding is only resolved while it is attached.
        probe = document.createElement("div");
        probe.style.cssText = "position:fixed;left:0;top:0;width:0;height:0;visibility:hidden;pointer-events:none;" +
            "padding:env(safe-area-inset-top,0px) env(safe-area-inset-right,0px) env(safe-area-inset-bottom,0px) env(safe-area-inset-left,0px)";
        document.body.appendChild(probe);
        Module.rrSafeAreaProbe = probe;
    }
    var s = getComputedStyle(probe);
    var px = function(v) { var n = parseFloat(v); return isFinite(n) && n > 0 ? n : 0; };
    HEAPF64[(out >> 3) + 0] = px(s.paddingLeft);
    HEAPF64[(out >> 3) + 1] = px(s.paddingTop);
    HEAPF64[(out >> 3) + 2] = px(s.paddingRight);
    HEAPF64[(out >> 3) + 3] = px(s.paddingBottom);
});
#endif

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Our key names (input.h) for an SDL key; empty for keys the game does not name.
std::string key_name(SDL_Keycode k) {
    // SDL's codes for letters and digits are their characters' ASCII codes, so an offset is
    // enough: two after SDLK_a is "c".
    if (k >= SDLK_a && k <= SDLK_z) return std::string(1, static_cast<char>('a' + (k - SDLK_a)));
    if (k >= SDLK_0 && k <= SDLK_9) return std::string(1, static_cast<char>('0' + (k - SDLK_0)));
    // Keypad 1 to 9 follow one another, but SDL puts keypad 0 after 9, so it has its own case
    // below.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return std::string(1, static_cast<char>('1' + (k - SDLK_KP_1)));
    switch (k) {
        case SDLK_KP_0: return "0";
        case SDLK_ESCAPE:
        // The back key of an Android phone acts as escape.
        case SDLK_AC_BACK: return "escape";
        case SDLK_SPACE: return "space";
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return "enter";
        default: return {};
    }
}

// Drops the slack around the stick's middle and stretches the rest over the full range, so
// movement starts from 0 at the edge of the dead zone: 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. The
// clamp catches the lowest value, -32768, which is just past -1.
float stick_axis(SDL_GameController* c, SDL_GameControllerAxis a) {
    const float v = static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.0f;
    const float dead = 0.2f;
    if (std::fabs(v) < dead) return 0;
    return std::clamp((v - std::copysign(dead, v)) / (1 - dead), -1.0f, 1.0f);
}

}  // namespace

// Everything behind the window. Members are filled step by step in open(), so the destructor has
// to cope with any of them still being null or false.
struct GameWindow::Impl {
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Which ImGui backends have started, and so which ones must be shut down.
    bool imgui_sdl = false, imgui_gl = false;
    bool video_on = false;
    std::unique_ptr<GlSceneRenderer> renderer = std::make_unique<GlSceneRenderer>();
    std::unique_ptr<AudioMixer> mixer;
    TouchControls touch;
    ScreenInsets unsafe;  // zero on the desktop; the host of a phone screen sets them
    bool touched = false; // a finger went down in this run
    AdLayer ads;
    // Controllers opened here and owned by this list; they are closed on removal or at the end.
    std::vector<SDL_GameController*> pads;
    SDL_Joystick* virtual_pad = nullptr;  // set_virtual_gamepad's device
    // Names of the keys that are down now. They outlast a frame, and each poll copies them into
    // the Input.
    std::set<std::string> held;
    // Once set it stays set, and every later poll returns false.
    bool closed = false;
    bool drawn = false;
    // Whether the last poll saw movement; it lets the next poll write the final zero when a stick
    // or key is let go.
    bool last_device_move = false;
    Clock::time_point last_poll{};
    float frame_s = 1.0f / 60.0f;
    // The clock's default value means that nothing has been drawn yet.
    Clock::time_point last_draw{};
    // Fonts.
    WidgetFonts fonts;
    // The size last asked for, in pixels; 0 until the fonts are first built.
    float font_px_built = 0;
    // Fonts can be built many times in a run, but a font that cannot be read is logged once.
    bool font_reported = false;
    // What the last draw() cost.
    FrameStats last;

    // Takes things down in the order they depend on each other: ImGui's backends before its
    // context, and everything that uses OpenGL before the OpenGL context and the window.
    ~Impl() {
        mixer.reset();
        for (auto* p : pads) SDL_GameControllerClose(p);
        if (virtual_pad) {
            // Detaching takes a device index, which shifts as devices come and go. The lasting
            // instance id is therefore noted before closing and looked up among the devices.
            const SDL_JoystickID id = SDL_JoystickInstanceID(virtual_pad);
            SDL_JoystickClose(virtual_pad);
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
        // GL objects go while their context is current.
        if (context) SDL_GL_MakeCurrent(window, context);
        renderer.reset();
        if (imgui_gl) ImGui_ImplOpenGL3_Shutdown();
        if (imgui_sdl) ImGui_ImplSDL2_Shutdown();
        if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        // SDL counts the starts of its subsystems, so this stop may only answer a start that
        // succeeded.
        if (video_on) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    }

    void drawable(int& w, int& h) const {
        SDL_GL_GetDrawableSize(window, &w, &h);
        // At least 1 each way, as callers divide by these sizes.
        w = std::max(w, 1);
        h = std::max(h, 1);
    }
    Screen screen() const {
        int w, h;
        drawable(w, h);
        return Screen{static_cast<float>(w), static_cast<float>(h), unsafe};
    }
    // Window coordinates to drawable pixels.
    void to_pixels(float& x, float& y) const {
        // With high pixel density the drawable is larger than the window: in a window 800 wide
        // with 1600 pixels, x = 100 becomes 200.
        int ww = 1, wh = 1, dw = 1, dh = 1;
        SDL_GetWindowSize(window, &ww, &wh);
        drawable(dw, dh);
        x *= static_cast<float>(dw) / static_cast<float>(std::max(ww, 1));
        y *= static_cast<float>(dh) / static_cast<float>(std::max(wh, 1));
    }

    // Rasterises the font at sizes that suit the screen; again when the screen's size changes a lot.
    void ensure_fonts() {
        int w, h;
        drawable(w, h);
        // 44 pixels where the shorter side is 1080, in proportion elsewhere: a side of 720 gives
        // 29.3, rounded to 29.
        const float want = std::clamp(std::round(44.0f * static_cast<float>(std::min(w, h)) / 1080.0f), 14.0f, 72.0f);
        // Small changes keep the fonts, since dragging the window's edge would otherwise rebuild
        // them again and again. With 44 built, 34 is kept (23 percent off) while 33 is exactly a
        // quarter off and rebuilds.
        if (font_px_built > 0 && std::fabs(want - font_px_built) / font_px_built < 0.25f) return;
        ImGuiIO& io = ImGui::GetIO();
        // This frees the old fonts, so the pointers in "fonts" are stale until they are set again
        // below.
        io.Fonts->Clear();
        ImFontConfig cfg;
        cfg.OversampleH = 2;
        cfg.OversampleV = 1;
        ImFont* small = nullptr;
        ImFont* large = nullptr;
        // The file is tried first because ImGui treats a missing font file as a programming error
        // and asserts.
        if (FILE* f = std::fopen(options.font_path.c_str(), "rb")) {
            std::fclose(f);
            small = io.Fonts->AddFontFromFileTTF(options.font_path.c_str(), want, &cfg);
            large = io.Fonts->AddFontFromFileTTF(options.font_path.c_str(), want * 2.5f, &cfg);
        }
        if (!small) {
            if (!font_reported && options.log)
                options.log->write("window: font '" + options.font_path + "' cannot be read; using the built-in font");
            font_reported = true;
            // ImGui's own font is an outline font too: scaled, it stays legible.
            ImFontConfig d;
            d.SizePixels = want;
            small = io.Fonts->AddFontDefault(&d);
            ImFontConfig d2;
            d2.SizePixels = want * 2.5f;
            large = io.Fonts->AddFontDefault(&d2);
        }
        io.Fonts->Build();
        // The glyphs have moved in the atlas, so the texture on the graphics card must be replaced
        // with it.
        if (imgui_gl) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
        fonts.small = small;
        fonts.small_px = small->FontSize;
        fonts.large = large;
        // The large font may be missing even though the small one loaded; its size is then 0.
        fonts.large_px = large ? large->FontSize : 0;
        // Stores the wanted size even when the built-in font stepped in, so a missing file is not
        // tried again on every frame.
        font_px_built = want;
    }

    // Null when the scene has no ads service or one of another class; callers then leave the ads
    // out.
    LocalAdSdk* local_ads(Scene& scene) const { return dynamic_cast<LocalAdSdk*>(scene.services().ads); }

    void pointer_down(Scene& scene, std::int64_t id, float x, float y) {
        int w, h;
        drawable(w, h);
        // The ads lie over the game, so they get the press first, and one they take does not reach
        // the widgets. Their boxes are laid out anew because the ads may have changed since the
        // last draw.
        if (LocalAdSdk* sdk = local_ads(scene)) {
            ads.update(*sdk, screen());
            if (ads.tap(*sdk, x, y)) return;
        }
        touch.pointer_down(scene, id, x, y, screen());
    }
    // A release always goes to the touch controls, even when an ad took the press.
    void pointer_up(Scene& scene, std::int64_t id, float x, float y) { touch.pointer_up(scene, id, x, y, screen()); }

#ifdef __EMSCRIPTEN__
    // In a page the canvas is as big as the page's layout makes it, at the
    // screen's pixel ratio, capped at kMaxPixelRatio and at kMaxPixels so that
    // a phone's dense screen does not cost the frame rate. The window's size
    // is its canvas's size in pixels; it follows rotation and resizing.
    static constexpr double kMaxPixelRatio = 2.0;
    static constexpr double kMaxPixels = 2.4e6;
    void fit_canvas() {
        double css_w = 0, css_h = 0;
        if (emscripten_get_element_css_size("#canvas", &css_w, &css_h) != EMSCRIPTEN_RESULT_SUCCESS) return;
        // A canvas without a size, such as a hidden one, keeps its last size and avoids a division
        // by zero.
        if (css_w < 1 || css_h < 1) return;
        double ratio = std::min(emscripten_get_device_pixel_ratio(), kMaxPixelRatio);
        // The pixel cap works through a square root because the ratio scales both sides. A 400 x
        // 800 page keeps ratio 2, while 2000 x 1000 is held to about 1.095, giving 2191 x 1095
        // pixels. A huge page still gets at least 0.25.
        ratio = std::max(std::min(ratio, std::sqrt(kMaxPixels / (css_w * css_h))), 0.25);
        const int w = std::max(1, static_cast<int>(std::lround(css_w * ratio)));
        const int h = std::max(1, static_cast<int>(std::lround(css_h * ratio)));
        int cw = 0, ch = 0;
        SDL_GetWindowSize(window, &cw, &ch);
        int ew = 0, eh = 0;
        // SDL's idea of the size and the canvas's own can differ, so both are compared. The size
        // is only set when one of them is off, not on every poll.
        emscripten_get_canvas_element_size("#canvas", &ew, &eh);
        if (cw != w || ch != h || ew != w || eh != h) SDL_SetWindowSize(window, w, h);
        // The screen's unsafe insets follow the page's safe area, in the
        // canvas's pixels. Read anew when the page's insets or the canvas's
        // size change, so an override (the drive's "insets") stands until then.
        double css[4] = {0, 0, 0, 0};
        rr_page_safe_insets(css);
        const double sx = w / css_w, sy = h / css_h;
        // The fifth value packs the canvas's size into one number, so 800 x 1600 becomes 80001600.
        // That tells sizes apart as long as the height stays below 100000.
        const std::array<double, 5> seen = {css[0], css[1], css[2], css[3], static_cast<double>(w) * 100000.0 + h};
        if (seen != page_insets_seen) {
            page_insets_seen = seen;
            unsafe = {static_cast<float>(css[0] * sx), static_cast<float>(css[1] * sy), static_cast<float>(css[2] * sx),
                      static_cast<float>(css[3] * sy)};
        }
    }
    // The probe gives no negative values, so the first call always finds a change and takes the
    // page's insets.
    std::array<double, 5> page_insets_seen = {-1, -1, -1, -1, -1};
    // The page's own fullscreen (the whole document), so the canvas keeps
    // following the page's layout.
    void toggle_fullscreen() {
        EM_ASM({
            if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
            else if (document.documentElement.requestFullscreen)
                document.documentElement.requestFullscreen().catch(function() {});
        });
    }
#else
    void toggle_fullscreen() {
        const bool on = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        // Desktop fullscreen covers the screen at its present resolution instead of switching the
        // display's mode.
        SDL_SetWindowFullscreen(window, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
#endif
};

GameWindow::GameWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
GameWindow::~GameWindow() = default;

// Returns null on failure and writes the reason to error if that is given. Leaving early destroys
// the half-built Impl, which releases the parts made so far.
std::unique_ptr<GameWindow> GameWindow::open(const WindowOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<GameWindow> {
        if (error) *error = why;
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // a mouse is a mouse; touches come as touches
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    // Makes Android deliver the back button as a key, which key_name() turns into "escape".
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0)
        return fail(std::string("cannot start SDL video: ") + SDL_GetError());
    // Set only after the start succeeded, so that a failed start is not answered with a stop.
    impl->video_on = true;

#ifdef __EMSCRIPTEN__
    // WebGL 2 (OpenGL ES 3.0); an opaque canvas, the game draws every pixel.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    const int need_gl = 30;
    const char* gl_name = "OpenGL ES 3.0 (WebGL 2)";
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    const int need_gl = 33;
    const char* gl_name = "OpenGL 3.3 core";
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window needs no depth or stencil of its own: the scene is drawn in the renderer's frame
    // buffer, and only its colour is copied here.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    // Fit the asked size into the display, keeping its aspect (phones upright or sideways).
    int w = std::max(64, options.width), h = std::max(64, options.height);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // The 1 keeps the window from growing beyond what was asked. Asking for 1000 x 2000 on a
        // usable 1920 x 1000 gives min(1, 1.92, 0.5) = 0.5, so 500 x 1000. When the display's
        // bounds cannot be had, the asked size stands.
        const float fit = std::min({1.0f, static_cast<float>(usable.w) / static_cast<float>(w),
                                    static_cast<float>(usable.h) / static_cast<float>(h)});
        w = std::max(64, static_cast<int>(static_cast<float>(w) * fit));
        h = std::max(64, static_cast<int>(static_cast<float>(h) * fit));
    }
#ifdef __EMSCRIPTEN__
    // The canvas's pixel ratio is the window's own (fit_canvas), not SDL's.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
#else
    // Lets the drawable have more pixels than the window has coordinates, which is why to_pixels()
    // exists.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#endif
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!impl->window) return fail(std::string("cannot open a window: ") + SDL_GetError());
    impl->context = SDL_GL_CreateContext(impl->window);
    if (!impl->context) return fail(std::string("cannot create an ") + gl_name + " context: " + SDL_GetError());
    SDL_GL_MakeCurrent(impl->window, impl->context);
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // The attributes above are a request, so the version really given is checked. It is compared
    // as one number: 3.3 is 33 and 4.6 is 46.
    if (major * 10 + minor < need_gl)
        return fail(std::string(gl_name) + " is needed, the driver gives " + std::to_string(major) + "." +
                    std::to_string(minor));
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);

    std::string why;
    impl->renderer->set_quality(options.quality);
    if (!impl->renderer->init(&why)) return fail("renderer: " + why);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without file names ImGui writes no settings or log to the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Keeps ImGui's SDL backend from changing the mouse cursor.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    impl->imgui_sdl = ImGui_ImplSDL2_InitForOpenGL(impl->window, impl->context);
#ifdef __EMSCRIPTEN__
    impl->imgui_gl = ImGui_ImplOpenGL3_Init("#version 300 es");
    // The canvas must have its real size before the fonts are built below, because their size is
    // worked out from it.
    impl->fit_canvas();
#else
    impl->imgui_gl = ImGui_ImplOpenGL3_Init("#version 330 core");
#endif
    if (!impl->imgui_sdl || !impl->imgui_gl) return fail("cannot start the widget drawing");
    impl->ensure_fonts();

    // Without sound the mixer stays null; draw() and callers of audio() must allow for that.
    if (options.sound) impl->mixer = std::make_unique<AudioMixer>(options.log);
    // The first frame's time is counted from here, so the set-up is not part of it.
    impl->last_poll = Clock::now();
    return std::unique_ptr<GameWindow>(new GameWindow(std::move(impl)));
}

bool GameWindow::poll(Scene& scene, Input& input) {
    Impl& m = *impl_;
    const auto now = Clock::now();
    // A stall, such as a window being dragged, counts as 0.1 s at most, so the game does not leap
    // ahead after it.
    m.frame_s = static_cast<float>(std::clamp(std::chrono::duration<double>(now - m.last_poll).count(), 0.0, 0.1));
    m.last_poll = now;
    if (m.closed) return false;
#ifdef __EMSCRIPTEN__
    m.fit_canvas();
#endif

    SDL_Event e;
    // Empties the whole queue, including what queue_pointer() and queue_key() pushed since the
    // last poll.
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: m.closed = true; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) m.closed = true;
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // A key or finger let go outside the window might never be reported, so
                    // whatever is down is forgotten when focus is lost.
                    m.touch.cancel();
                    m.held.clear();
                }
                break;
            case SDL_KEYDOWN: {
                const SDL_Keycode k = e.key.keysym.sym;
                const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
                // F11 and Alt with Enter belong to the window and do not reach the game. Repeats
                // are ignored, or holding the keys would flip the window back and forth.
                if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) {
                    if (!e.key.repeat) m.toggle_fullscreen();
                    break;
                }
                const std::string name = key_name(k);
                if (name.empty()) break;
                // Only the first event of a held key is a new press. Repeats still mark the key as
                // held, which restores it after a loss of focus cleared the set.
                if (!e.key.repeat) {
                    input.went_down.insert(name);
                    if (name == "space") input.jump = true;
                }
                m.held.insert(name);
                break;
            }
            case SDL_KEYUP: {
                const std::string name = key_name(e.key.keysym.sym);
                if (!name.empty()) m.held.erase(name);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // SDL can also report a touch as a mouse click; taking that too would press twice,
                // since the finger events are handled below.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                float x = static_cast<float>(e.button.x), y = static_cast<float>(e.button.y);
                m.to_pixels(x, y);
                // The mouse is pointer -1. Finger ids are made non-negative below, so the two
                // cannot be mixed up.
                if (e.type == SDL_MOUSEBUTTONDOWN) m.pointer_down(scene, -1, x, y);
                else m.pointer_up(scene, -1, x, y);
                break;
            }
            case SDL_MOUSEMOTION: {
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                float x = static_cast<float>(e.motion.x), y = static_cast<float>(e.motion.y);
                m.to_pixels(x, y);
                m.touch.pointer_move(-1, x, y);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                int w, h;
                m.drawable(w, h);
                // SDL gives finger positions as parts of the window from 0 to 1, so 0.5 on a
                // drawable 1200 wide is pixel 600.
                const float x = e.tfinger.x * static_cast<float>(w), y = e.tfinger.y * static_cast<float>(h);
                // Keeps the low 47 bits, which clears the sign and leaves negative ids free for
                // the mouse.
                const std::int64_t id = static_cast<std::int64_t>(e.tfinger.fingerId) & 0x7fffffffffffll;
                if (e.type == SDL_FINGERDOWN) {
                    m.touched = true;
                    m.pointer_down(scene, id, x, y);
                }
                else if (e.type == SDL_FINGERUP) m.pointer_up(scene, id, x, y);
                else m.touch.pointer_move(id, x, y);
                break;
            }
            case SDL_CONTROLLERDEVICEADDED:
                // SDL also sends this event for controllers that were plugged in before the start,
                // so no separate search is needed. The number is a device index here, but an
                // instance id on removal.
                if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) m.pads.push_back(c);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                for (auto it = m.pads.begin(); it != m.pads.end(); ++it) {
                    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                        SDL_GameControllerClose(*it);
                        m.pads.erase(it);
                        // The iterator is no longer valid after the erase, so the loop has to end
                        // here.
                        break;
                    }
                }
                break;
            case SDL_CONTROLLERBUTTONDOWN:
                if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) input.jump = true;
                // On a pad, B and Back do what escape does on the keyboard.
                if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B || e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK)
                    input.went_down.insert("escape");
                break;
            default: break;
        }
    }
    // The window may have been closed by one of the events just handled.
    if (m.closed) return false;

    input.held = m.held;
    float mx = 0, my = 0;
    // Either key of a pair counts once, and opposite directions cancel out.
    auto key = [&](const char* a, const char* b) { return m.held.count(a) || m.held.count(b); };
    if (key("a", "left")) mx -= 1;
    if (key("d", "right")) mx += 1;
    if (key("w", "up")) my += 1;
    if (key("s", "down")) my -= 1;
    for (SDL_GameController* c : m.pads) {
        mx += stick_axis(c, SDL_CONTROLLER_AXIS_LEFTX);
        // SDL's vertical axis grows downwards, while move_y grows upwards.
        my -= stick_axis(c, SDL_CONTROLLER_AXIS_LEFTY);
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) mx -= 1;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) mx += 1;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) my += 1;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) my -= 1;
    }
    const bool moving = mx != 0 || my != 0 || m.touch.stick_held();
    // Once everything is let go, this runs one more time to write zeros and then leaves the values
    // alone. Movement set from elsewhere, for example by a command, is thus not overwritten on
    // every poll.
    if (moving || m.last_device_move) {
        // Keys and pads add up, so a key at 1 with a stick at 0.5 comes to 1.5 and is cut to 1.
        input.move_x = std::clamp(mx, -1.0f, 1.0f);
        input.move_y = std::clamp(my, -1.0f, 1.0f);
    }
    m.last_device_move = moving;
    int w, h;
    m.drawable(w, h);
    // The touch controls come after the keys and pads, so what they set in the Input is not
    // overwritten.
    m.touch.apply(scene, input, m.screen());
    // Only ever switched on here: one touch marks the whole run.
    if (m.touched) input.touch_screen = true;
    return true;
}

void GameWindow::draw(Scene& scene) {
    Impl& m = *impl_;
    if (!m.window) return;
    const auto t_frame = Clock::now();
    FrameStats st;
    int w, h;
    m.drawable(w, h);

    const auto t_scene = Clock::now();
    SceneDrawStats ss;
    m.renderer->render(scene, w, h, ss);
    st.scene_ms = ms_since(t_scene);
    st.draw_calls = ss.draw_calls;
    st.scene_instances = ss.instances;
    st.scene_objects = ss.objects;

    const auto t_widgets = Clock::now();
    // ImGui's font atlas must not change between NewFrame and Render, so this comes before both.
    m.ensure_fonts();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // The SDL backend has just set these in window coordinates. Replacing them with drawable
    // pixels at scale 1 puts widgets, fonts and pointers in the same units; it has to happen
    // between the backend's NewFrame and ImGui's.
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    // Laid out anew on each draw, so the boxes fit the present screen size and insets.
    const auto boxes = layout_widgets(scene, m.screen());
    WidgetDrawStats ws;
    draw_widgets(list, boxes, m.touch, m.fonts, ws);
    if (LocalAdSdk* sdk = m.local_ads(scene)) {
        // Drawn after the widgets and therefore on top of them, matching the order in which
        // presses are offered.
        m.ads.update(*sdk, m.screen());
        draw_ad_layer(list, m.ads, m.fonts);
    }
    ImGui::Render();
    // Widgets and ads go into the same frame buffer as the scene, so a screenshot read from it
    // includes them.
    glBindFramebuffer(GL_FRAMEBUFFER, m.renderer->frame_buffer());
    glViewport(0, 0, w, h);
    ImDrawData* data = ImGui::GetDrawData();
    ImGui_ImplOpenGL3_RenderDrawData(data);
    // Each ImGui command counts as one draw call, so lists with 3 and 5 commands add 8.
    for (int i = 0; i < data->CmdListsCount; ++i) st.draw_calls += data->CmdLists[i]->CmdBuffer.Size;
    st.widgets = ws.widgets;
    st.widgets_ms = ms_since(t_widgets);

    // Show it.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.renderer->frame_buffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Source and target have the same size, so pixels are copied one to one and nearest filtering
    // loses nothing.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // With vsync on, this may wait for the display, and the wait is part of frame_ms.
    SDL_GL_SwapWindow(m.window);
    m.drawn = true;

    const auto now = Clock::now();
    // The first draw has no earlier one to measure from and gives 0.
    const float real_dt = m.last_draw == Clock::time_point{}
                              ? 0.0f
                              : static_cast<float>(std::chrono::duration<double>(now - m.last_draw).count());
    m.last_draw = now;
    // Sound follows the real time between draws, not the simulation's step, with a long pause cut
    // to 0.25 s.
    if (m.mixer) m.mixer->update(scene, std::min(real_dt, 0.25f));
    st.frame_ms = ms_since(t_frame);
    // Stored at the very end, so last_frame_stats() describes a finished frame.
    m.last = st;
}

namespace {
// stb's writer hands the PNG over in pieces; each is written whole to the file.
struct FdSink {
    int fd;
    // stb's callback cannot report an error, so a failed write is remembered here and the
    // remaining pieces are skipped.
    bool ok = true;
};
void write_to_fd(void* context, void* data, int size) {
    auto& sink = *static_cast<FdSink*>(context);
    const char* p = static_cast<const char*>(data);
    std::size_t left = size > 0 ? static_cast<std::size_t>(size) : 0;
    while (sink.ok && left > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped.
        const ssize_t n = ::write(sink.fd, p, left);
        // A signal interrupted the call before anything was written, which is no failure.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sink.ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void append_to_string(void* context, void* data, int size) {
    if (size > 0) static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}
}  // namespace

bool GameWindow::screenshot(int fd) {
    Impl& m = *impl_;
    // Before the first draw there is no picture to read.
    if (!m.drawn) return false;
    std::vector<std::uint8_t> rgba;
    if (!m.renderer->read_pixels(rgba)) return false;
    const int w = m.renderer->width(), h = m.renderer->height();
    FdSink sink{fd};
    // Four bytes a pixel, so a row is w * 4 bytes. stb does not know whether the writes worked, so
    // the sink's own flag is needed as well.
    return stbi_write_png_to_func(write_to_fd, &sink, w, h, 4, rgba.data(), w * 4) != 0 && sink.ok;
}

bool GameWindow::screenshot(std::string& png) {
    Impl& m = *impl_;
    // Emptied first, so a failure below does not leave an earlier picture in the string.
    png.clear();
    if (!m.drawn) return false;
    std::vector<std::uint8_t> rgba;
    if (!m.renderer->read_pixels(rgba)) return false;
    const int w = m.renderer->width(), h = m.renderer->height();
    return stbi_write_png_to_func(append_to_string, &png, w, h, 4, rgba.data(), w * 4) != 0;
}

void GameWindow::queue_pointer(PointerPhase phase, float x, float y, bool touch) {
    Impl& m = *impl_;
    int dw, dh, ww = 1, wh = 1;
    m.drawable(dw, dh);
    SDL_GetWindowSize(m.window, &ww, &wh);
    // Zeroed, so a mouse event's "which" is not SDL's touch mouse, and poll() does not drop it.
    SDL_Event e{};
    if (touch) {
        e.type = phase == PointerPhase::Down ? SDL_FINGERDOWN : phase == PointerPhase::Up ? SDL_FINGERUP : SDL_FINGERMOTION;
        e.tfinger.touchId = 1;
        // One fixed id makes down, move and up belong to the same finger; two fingers at once
        // cannot be simulated.
        e.tfinger.fingerId = 1;
        e.tfinger.x = x / static_cast<float>(dw);
        e.tfinger.y = y / static_cast<float>(dh);
        e.tfinger.pressure = 1;
    } else {
        // The reverse of to_pixels(), in whole window coordinates. At double density the pixel 101
        // becomes 50.5, is rounded to 51 and arrives as 102, so a point can be off by a pixel.
        const int wx = static_cast<int>(std::lround(x * static_cast<float>(ww) / static_cast<float>(dw)));
        const int wy = static_cast<int>(std::lround(y * static_cast<float>(wh) / static_cast<float>(dh)));
        if (phase == PointerPhase::Move) {
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = SDL_GetWindowID(m.window);
            e.motion.x = wx;
            e.motion.y = wy;
        } else {
            e.type = phase == PointerPhase::Down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = SDL_GetWindowID(m.window);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = phase == PointerPhase::Down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = wx;
            e.button.y = wy;
        }
    }
    // Nothing happens to the game until the next poll() takes the event from the queue.
    SDL_PushEvent(&e);
}

bool GameWindow::queue_key(const std::string& name, bool down) {
    SDL_Keycode k = SDLK_UNKNOWN;
    // The reverse of key_name(), with f11 added, which poll() uses to toggle fullscreen rather
    // than passing it to the game.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') k = SDLK_a + (name[0] - 'a');
    else if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') k = SDLK_0 + (name[0] - '0');
    else if (name == "escape") k = SDLK_ESCAPE;
    else if (name == "space") k = SDLK_SPACE;
    else if (name == "left") k = SDLK_LEFT;
    else if (name == "right") k = SDLK_RIGHT;
    else if (name == "up") k = SDLK_UP;
    else if (name == "down") k = SDLK_DOWN;
    else if (name == "enter") k = SDLK_RETURN;
    else if (name == "f11") k = SDLK_F11;
    if (k == SDLK_UNKNOWN) return false;
    // Zeroed, so the event is no repeat and has no modifiers: it counts as a new press, and
    // "enter" is not taken for Alt with Enter.
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(impl_->window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
    SDL_PushEvent(&e);
    return true;
}

bool GameWindow::set_virtual_gamepad(float left_x, float left_y, bool a, bool b, bool back) {
    Impl& m = *impl_;
    // The device is attached on the first call and then kept. SDL announces it like a real
    // controller, so poll() opens it through the usual event.
    if (!m.virtual_pad) {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index < 0) return false;
        m.virtual_pad = SDL_JoystickOpen(index);
        if (!m.virtual_pad) return false;
    }
    // The dead zone still applies when poll() reads this back: half a stick, 0.5, becomes 16384
    // and ends as about 0.375.
    auto axis = [](float v) { return static_cast<Sint16>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); };
    // SDL takes over these values at its next joystick update, which happens as poll() pumps
    // events.
    SDL_JoystickSetVirtualAxis(m.virtual_pad, SDL_CONTROLLER_AXIS_LEFTX, axis(left_x));
    SDL_JoystickSetVirtualAxis(m.virtual_pad, SDL_CONTROLLER_AXIS_LEFTY, axis(left_y));
    SDL_JoystickSetVirtualButton(m.virtual_pad, SDL_CONTROLLER_BUTTON_A, a ? 1 : 0);
    SDL_JoystickSetVirtualButton(m.virtual_pad, SDL_CONTROLLER_BUTTON_B, b ? 1 : 0);
    SDL_JoystickSetVirtualButton(m.virtual_pad, SDL_CONTROLLER_BUTTON_BACK, back ? 1 : 0);
    return true;
}

void GameWindow::set_unsafe_insets(const ScreenInsets& insets) {
    // Negative insets and values that are not finite become 0, so the layout gets usable numbers.
    auto clean = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
    impl_->unsafe = {clean(insets.left), clean(insets.top), clean(insets.right), clean(insets.bottom)};
}
ScreenInsets GameWindow::unsafe_insets() const { return impl_->unsafe; }
Screen GameWindow::screen() const { return impl_->screen(); }

void GameWindow::set_quality(int level) { impl_->renderer->set_quality(level); }
int GameWindow::quality() const { return impl_->renderer->quality(); }

bool GameWindow::fullscreen() const {
#ifdef __EMSCRIPTEN__
    // In a page, fullscreen is switched through the document, so the document is asked and not
    // SDL.
    return EM_ASM_INT({ return document.fullscreenElement ? 1 : 0; }) != 0;
#endif
    return (SDL_GetWindowFlags(impl_->window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

// Width in drawable pixels, at least 1, which can differ from the window's size in its own
// coordinates.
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
// The real time between the last two polls, limited to 0.1 s; calling it does not measure anew.
float GameWindow::frame_seconds() const { return impl_->frame_s; }
// Refers to the window's own record, which the next draw() overwrites; copy it to keep it.
const FrameStats& GameWindow::last_frame_stats() const { return impl_->last; }
// Null when the window was opened without sound. The window keeps ownership.
AudioMixer* GameWindow::audio() { return impl_->mixer.get(); }

}  // namespace platform
