// What the runtime needs of the window it draws in: the face that the desktop
// window and the web page (platform/window/game_window.h) put on, and that the
// frame loop (frame_loop.h) calls. The runtime links no window, GPU or sound
// library: a headless run has no face at all, a test may give one of its own.
//
// A frame with a window, as the frame loop runs it:
//   face.poll(engine.input())         the devices' events since the last poll, queued
//   engine.set_screen(face.screen())  what the input step lays the canvas out on
//   engine.frame(face.frame_seconds())  the input step presses what was hit; the scene runs
//   face.draw(engine.view())          3D, widgets, ads; shown; sound
#pragma once

#include <string>

#include "platform/ui/canvas_layout.h"

namespace platform {

class Scene;
class TouchControls;
class AdLayer;
struct Input;

// What drawing one frame cost, measured on the CPU.
struct FrameStats {
    int draw_calls = 0;        // 3D passes plus the widget layer's
    int scene_instances = 0;   // primitives in the colour pass
    int scene_objects = 0;     // objects drawn after culling
    int widgets = 0;           // widgets drawn
    double scene_ms = 0;       // gathering and submitting the 3D scene
    double widgets_ms = 0;     // laying out and submitting widgets and ads
    double widget_lists_ms = 0;  // of it, building the widgets' draw lists
    double widget_gl_ms = 0;     // of it, handing those lists to the GPU
    double frame_ms = 0;       // the whole draw(), present included
    float scene_scale = 1;     // the 3D scene's share of the width and height
};

// What a frame shows: the scene, the on-screen stick's knob and the ads over
// the game (laid out again by the drawing, from the ad SDK's state).
struct FrameView {
    Scene& scene;
    const TouchControls& touch;
    AdLayer& ads;
};

class WindowFace {
public:
    virtual ~WindowFace() = default;

    // Queues the devices' events since the last poll into `input` (input.h)
    // and sets the gamepad's level. Presses nothing: the engine's input step
    // does. False once the window has been closed.
    virtual bool poll(Input& input) = 0;
    // The drawable size in pixels and the unsafe insets.
    virtual Screen screen() const = 0;
    // Real seconds between the last two polls, at most 0.1.
    virtual float frame_seconds() const = 0;
    // Draws the frame and shows it; updates the sound.
    virtual void draw(const FrameView& view) = 0;
    virtual const FrameStats& last_frame_stats() const = 0;
    // The next draw() leaves its picture where screenshot() can read it back
    // (a window may otherwise finish it where it is shown and cannot be read).
    virtual void keep_next_picture() {}
    // Writes the last drawn picture as a PNG to the open file `fd` (not
    // closed); false when it cannot be read (see keep_next_picture).
    virtual bool screenshot(int fd) = 0;
    // Quality preset 0, 1 or 2 (clamped), and whether it is fullscreen.
    virtual void set_quality(int level) = 0;
    virtual int quality() const = 0;
    virtual bool fullscreen() const = 0;
};

}  // namespace platform
