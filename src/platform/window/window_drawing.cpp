// The window's frame: the renderer's 3D passes, the widget pass over them,
// the picture shown and the sound updated; and the picture read back.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/gpu/gl_frame.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/ui/ad_layer.h"
#include "platform/ui/canvas_layout.h"
#include "platform/ui/widgets.h"
#include "window_impl.h"

namespace platform {

namespace {

using Clock = GameWindow::Impl::Clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Whether a plain, fully opaque widget covers the whole screen (a loading
// overlay's backdrop): then nothing of the 3D scene can show.
bool opaque_cover(const std::vector<WidgetBox>& boxes, const Screen& screen) {
    for (const WidgetBox& b : boxes) {
        const auto* image = b.object->get<Image>();
        if (!image || !image->picture.empty() || b.widget->alpha < 1.0f) continue;
        if (b.rect.x <= 0 && b.rect.y <= 0 && b.rect.x + b.rect.w >= screen.w && b.rect.y + b.rect.h >= screen.h) return true;
    }
    return false;
}

}  // namespace

void GameWindow::draw(const FrameView& view) {
    Impl& m = *impl_;
    if (!m.window) return;
    const auto t_frame = Clock::now();
    FrameStats st;
    int w, h;
    m.drawable(w, h);

    const Screen screen = m.screen();
    const auto boxes = layout_widgets(view.scene, screen);

    // The time since the last draw is the frame's time: the scene's scale
    // follows it (render_scale.h).
    const auto now = Clock::now();
    const float real_dt = m.last_draw == Clock::time_point{}
                              ? 0.0f
                              : static_cast<float>(std::chrono::duration<double>(now - m.last_draw).count());
    m.last_draw = now;
    if (m.scale.feed(real_dt * 1000.0f)) m.renderer->set_scene_scale(m.scale.scale());
    st.scene_scale = m.renderer->scene_scale();

    const auto t_scene = Clock::now();
    SceneDrawStats ss;
    // Under an opaque cover the scene is not drawn (once the frame buffer has
    // this size): the widget pass paints over every pixel of it anyway.
    if (!(m.drawn && m.renderer->width() == w && m.renderer->height() == h && opaque_cover(boxes, screen)))
        m.renderer->render(view.scene, w, h, ss);
    st.scene_ms = ms_since(t_scene);
    st.draw_calls = ss.draw_calls;
    st.scene_instances = ss.instances;
    st.scene_objects = ss.objects;

    const auto t_widgets = Clock::now();
    auto* sdk = dynamic_cast<LocalAdSdk*>(view.scene.services().ads);
    if (sdk) view.ads.update(*sdk, screen);
    // The picture is finished where it is shown, unless a screenshot will
    // read it back (keep_next_picture).
    const std::uint32_t target = m.renderer->finish(!m.keep_picture);
    m.readable = target != 0;
    m.keep_picture = false;
    WidgetPassStats ws;
    m.widgets->draw(target, w, h, boxes, view.touch, sdk ? &view.ads : nullptr, real_dt, ws);
    st.draw_calls += ws.draw_calls;
    st.widgets = ws.widgets;
    st.widget_lists_ms = ws.lists_ms;
    st.widget_gl_ms = ws.gl_ms;
    st.widgets_ms = ms_since(t_widgets);

    if (target != 0) gl_present(target, w, h);
    SDL_GL_SwapWindow(m.window);
    m.drawn = true;

    if (m.mixer) m.mixer->update(view.scene, std::min(real_dt, 0.25f));
    st.frame_ms = ms_since(t_frame);
    m.last = st;
}

void GameWindow::keep_next_picture() { impl_->keep_picture = true; }

bool GameWindow::screenshot(int fd) {
    Impl& m = *impl_;
    std::vector<std::uint8_t> rgba;
    if (!m.drawn || !m.readable || !m.renderer->read_pixels(rgba)) return false;
    return write_png(rgba, m.renderer->width(), m.renderer->height(), fd);
}

bool GameWindow::screenshot(std::string& png) {
    Impl& m = *impl_;
    png.clear();
    std::vector<std::uint8_t> rgba;
    if (!m.drawn || !m.readable || !m.renderer->read_pixels(rgba)) return false;
    return encode_png(rgba, m.renderer->width(), m.renderer->height(), png);
}

}  // namespace platform
