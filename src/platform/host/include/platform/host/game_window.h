// The game's window: an SDL2 window with an OpenGL 3.3 core context (in a
// web page, the page's canvas with WebGL 2, that is OpenGL ES 3.0) that
// turns devices into Input, taps into button presses, and draws the scene,
// the widgets and the ads, with sound from the scene's AudioSources.
//
// Usage, one frame at a time (the frame loop, frame_loop.h, does this for the
// game, with its hold-under-ads rule and the frame statistics):
//
//   std::string error;
//   auto window = platform::GameWindow::open(platform::WindowOptions{}, &error);
//   if (!window) { std::fprintf(stderr, "%s\n", error.c_str()); return 1; }
//   while (window->poll(engine.scene(), engine.input())) {  // events -> Input, taps -> buttons
//       engine.frame(window->frame_seconds());              // the scene frame; clears one-frame input
//       window->draw(engine.scene());                       // 3D, widgets, ads; swaps; sound
//   }
//   window->screenshot(fd);                                 // the last drawn picture, as a PNG
//
// Input from poll():
//   keys        went_down / held with the names of input.h; Android's back key
//               and a gamepad's B button count as "escape"
//   move        WASD or the arrow keys, a gamepad's left stick or d-pad, and the
//               on-screen stick (touch_controls.h); summed and clamped to -1..1.
//               poll() leaves move_x / move_y alone while no device moves and
//               none did in the previous poll, so a scripted move holds.
//   jump        space, a gamepad's A button, or the on-screen "jump" widget
//   taps        mouse clicks and touches go first to the ad layer
//               (render_ad_overlay.h), then to the on-screen controls and the
//               buttons through canvas_layout's hit test
//   F11 or alt+enter toggles fullscreen; closing the window makes poll() false.
//
// Pixels: everything (layout, taps, screenshots) is in drawable pixels, which
// on a high-DPI screen are more than the window's size in screen units.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/canvas_layout.h"

namespace platform {

class Scene;
struct Input;
class AudioMixer;
class DebugLog;

struct WindowOptions {
    std::string title = "Game";
    int width = 1280;  // window size in screen units; shrunk to fit the display, aspect kept
    int height = 720;  // (720 x 1280 for a phone held upright)
    bool fullscreen = false;
    bool vsync = true;
    int quality = 2;   // 0 low, 1 medium, 2 high (gl_scene_renderer.h)
    bool sound = true; // false: no audio device is opened at all
    std::string font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";  // ImGui's own font if missing
    DebugLog* log = nullptr;  // where the window reports a missing font or sound device; not owned
};

// What drawing one frame cost, measured on the CPU.
struct FrameStats {
    int draw_calls = 0;        // 3D passes plus the widget layer's
    int scene_instances = 0;   // primitives in the colour pass
    int scene_objects = 0;     // objects drawn after culling
    int widgets = 0;           // widgets drawn
    double scene_ms = 0;       // gathering and submitting the 3D scene
    double widgets_ms = 0;     // laying out and submitting widgets and ads
    double frame_ms = 0;       // the whole draw(), present included
};

class GameWindow {
public:
    // Opens the window, or returns null with a reason in `error`.
    static std::unique_ptr<GameWindow> open(const WindowOptions& options, std::string* error);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Handles the pending events and fills `input` for the next scene frame.
    // False once the window has been closed.
    bool poll(Scene& scene, Input& input);
    // Draws the scene and its widgets, shows the picture and updates the sound.
    void draw(Scene& scene);
    // Writes the last drawn picture as a PNG to the open file `fd` (not
    // closed). False if nothing was drawn yet or the file cannot be written.
    bool screenshot(int fd);
    // The same picture as the bytes of a PNG file, in `png`.
    bool screenshot(std::string& png);

    // Queues a pointer event as the windowing system would deliver it (the
    // next poll() handles it like a real one): a mouse button or a finger,
    // at (x, y) in drawable pixels. For automation and tests.
    enum class PointerPhase { Down, Move, Up };
    void queue_pointer(PointerPhase phase, float x, float y, bool touch);

    // Queues a key going down or up, by the key names of input.h (and "f11"),
    // as the keyboard would deliver it. False for a name with no key.
    bool queue_key(const std::string& name, bool down);

    // A gamepad made in software, seen by the game like a plugged-in one
    // (attached on first use): left stick x, y in -1..1 (y down, as sticks
    // report it) and the A, B and Back buttons. False when it cannot be attached.
    bool set_virtual_gamepad(float left_x, float left_y, bool a, bool b, bool back);

    // Quality preset 0, 1 or 2 (clamped).
    void set_quality(int level);
    int quality() const;
    // F11 or alt+enter toggles it.
    bool fullscreen() const;

    // Drawable size in pixels.
    int width() const;
    int height() const;

    // The screen's unsafe insets in drawable pixels (a notch, rounded corners,
    // the browser's safe-area insets): the widgets keep out of them. Zero until
    // set, as on a desktop window; negative or non-finite values count as zero.
    void set_unsafe_insets(const ScreenInsets& insets);
    ScreenInsets unsafe_insets() const;
    // Drawable size and unsafe insets: what the widgets are laid out on.
    Screen screen() const;
    // Real seconds between the last two polls, at most 0.1.
    float frame_seconds() const;

    // What drawing the last frame cost (the frame loop adds them up).
    const FrameStats& last_frame_stats() const;

    // The sound mixer; null when opened without sound.
    AudioMixer* audio();

private:
    struct Impl;
    explicit GameWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
