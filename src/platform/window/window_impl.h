// The window's state, shared by its parts: game_window.cpp (opening and the
// small accessors), window_events.cpp (devices to input events),
// window_drawing.cpp (the frame's passes and capture), window_page.cpp (the
// web page's canvas) and window_drive.cpp (its drive commands). Private.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/gpu/gl_scene_renderer.h"
#include "platform/gpu/widget_pass.h"
#include "platform/render/render_scale.h"
#include "platform/window/audio_device.h"
#include "platform/window/game_window.h"
#include "window_haptics.h"

namespace platform {

struct GameWindow::Impl {
    using Clock = std::chrono::steady_clock;

    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool video_on = false;
    std::unique_ptr<GlSceneRenderer> renderer = std::make_unique<GlSceneRenderer>();
    std::unique_ptr<WidgetPass> widgets = std::make_unique<WidgetPass>();
    RenderScaleController scale;  // the scene's scale, from the frame times between draws
    std::unique_ptr<AudioMixer> mixer;
    ScreenInsets unsafe;  // zero on the desktop; the host of a phone screen sets them
    std::vector<SDL_GameController*> pads;
    SDL_Joystick* virtual_pad = nullptr;  // set_virtual_gamepad's device
    int virtual_rumbles = 0;              // buzzes its motors were given
    WindowHaptics haptics{pads};          // rumbles the open gamepads
    bool closed = false;
    bool drawn = false;
    bool keep_picture = false;  // the next draw finishes its picture where it can be read back
    bool readable = false;      // the last draw's picture is in the renderer's frame buffer
    Clock::time_point last_poll{};
    float frame_s = 1.0f / 60.0f;
    Clock::time_point last_draw{};
    FrameStats last;  // what the last draw() cost

    ~Impl();

    // What the device says of itself (the page asks its browser).
    DeviceFacts device_facts() const;

    // Drawable size in pixels (at least 1 x 1).
    void drawable(int& w, int& h) const;
    Screen screen() const;
    // Window coordinates to drawable pixels.
    void to_pixels(float& x, float& y) const;
    void toggle_fullscreen();

    // window_events.cpp: one SDL event into the input's queue.
    void take_event(const SDL_Event& e, Input& input);
    void read_gamepads(Input& input) const;

#ifdef __EMSCRIPTEN__
    // window_page.cpp: the canvas follows the page's layout and safe area.
    void fit_canvas();
    std::array<double, 5> page_insets_seen = {-1, -1, -1, -1, -1};
#endif
};

}  // namespace platform
