// The game's window: an SDL2 window with an OpenGL 3.3 core context (in a
// web page, the page's canvas with WebGL 2, that is OpenGL ES 3.0) behind the
// runtime's window face (platform/runtime/window_face.h). It turns devices
// into the engine's input events, draws the frame with the renderer's passes
// (the scene, the widgets and the ads) and plays the scene's sound.
//
//   std::string error;
//   auto window = platform::GameWindow::open(platform::WindowOptions{}, &error);
//   if (!window) { std::fprintf(stderr, "%s\n", error.c_str()); return 1; }
//   platform::FrameLoop loop(engine, window.get());   // poll, engine frame, draw
//   loop.run({});
//
// Events queued by poll() (input.h):
//   keys        KeyDown / KeyUp with the names of input.h; Android's back key counts
//               as "escape"; a gamepad's B or Back button is a KeyPress of "escape"
//   jump        a gamepad's A button (space is a key: the input step makes it a jump)
//   pointers    mouse clicks and motion, fingers (touch); focus lost: PointersLost
//   move        the gamepad's left stick and d-pad as Input::pad_x / pad_y
//   F11 or alt+enter toggles fullscreen; closing the window makes poll() false.
// The window presses nothing itself: the engine's input step does, ads first.
//
// Pixels: everything (layout, taps, screenshots) is in drawable pixels, which
// on a high-DPI screen are more than the window's size in screen units.
#pragma once

#include <memory>
#include <string>

#include "platform/runtime/window_face.h"
#include "platform/ui/canvas_layout.h"

namespace platform {

class AudioMixer;
class DebugLog;
class Driver;
class Haptics;

struct WindowOptions {
    std::string title = "Game";
    int width = 1280;  // window size in screen units; shrunk to fit the display, aspect kept
    int height = 720;  // (720 x 1280 for a phone held upright)
    bool fullscreen = false;
    bool vsync = true;
    int quality = 2;   // 0 low, 1 medium, 2 high (gl_scene_renderer.h)
    // The 3D scene's share of the drawable's width and height (0.1..1), or 0:
    // chosen from the frame time between the device's floor and 1
    // (render_scale.h, device_budget.h).
    float scene_scale = 0;
    bool sound = true; // false: no audio device is opened at all
    std::string font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";  // ImGui's own font if missing
    DebugLog* log = nullptr;  // where the window reports a missing font or sound device; not owned
};

class GameWindow : public WindowFace {
public:
    // Opens the window, or returns null with a reason in `error`.
    static std::unique_ptr<GameWindow> open(const WindowOptions& options, std::string* error);
    ~GameWindow() override;
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // The window face.
    bool poll(Input& input) override;
    Screen screen() const override;
    float frame_seconds() const override;
    void draw(const FrameView& view) override;
    const FrameStats& last_frame_stats() const override;
    void keep_next_picture() override;
    bool screenshot(int fd) override;
    void set_quality(int level) override;
    int quality() const override;
    bool fullscreen() const override;

    // The 3D scene's scale of the frame being drawn (see WindowOptions).
    float scene_scale() const;

    // The last drawn picture as the bytes of a PNG file, in `png`.
    bool screenshot(std::string& png);

    // Queues a key going down or up, by the key names of input.h (and "f11"),
    // as the keyboard would deliver it. False for a name with no key.
    bool queue_key(const std::string& name, bool down);
    // A gamepad made in software, seen by the game like a plugged-in one
    // (attached on first use): left stick x, y in -1..1 (y down, as sticks
    // report it) and the A, B and Back buttons. False when it cannot be attached.
    bool set_virtual_gamepad(float left_x, float left_y, bool a, bool b, bool back);
    // How many buzzes the software gamepad's motors were given since it was attached.
    int virtual_gamepad_rumbles() const;

    // The device's vibration, for the engine (Engine::set_haptics): the open
    // gamepads' rumble on the desktop (nothing with none), the browser's
    // navigator.vibrate in a page (nothing where it has none). Lives as long
    // as the window.
    Haptics& haptics();

    // The window's own drive commands, through its devices:
    //   {"cmd":"keyboard","key":"w","phase":"down"|"up"|"press"}  a key of the keyboard (press: down
    //                                   and up in one poll); names as in input.h, and "f11"
    //   {"cmd":"gamepad","x":X,"y":Y,"a":A,"b":B,"back":K}  a software gamepad's left stick (y up)
    //                                   and buttons, held until the next gamepad command; the
    //                                   answer's "rumbles": buzzes its motors were given so far
    //   {"cmd":"insets","left":L,"top":T,"right":R,"bottom":B}  the screen's unsafe insets, in pixels
    // They reach the game with the next poll, before the next frame.
    void add_drive_commands(Driver& driver);

    // Drawable size in pixels.
    int width() const;
    int height() const;

    // The screen's unsafe insets in drawable pixels (a notch, rounded corners,
    // the browser's safe-area insets): the widgets keep out of them. Zero until
    // set, as on a desktop window; negative or non-finite values count as zero.
    void set_unsafe_insets(const ScreenInsets& insets);
    ScreenInsets unsafe_insets() const;

    // The sound mixer; null when opened without sound.
    AudioMixer* audio();

    struct Impl;  // window_impl.h

private:
    explicit GameWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
