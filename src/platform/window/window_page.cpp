// The window in a web page: the canvas follows the page's layout, pixel ratio
// and safe area; fullscreen is the page's own.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "window_impl.h"

// The page's safe-area insets (a notch, rounded corners, a home bar) in CSS
// pixels, left, top, right, bottom: read off a hidden probe padded by the
// browser's env(safe-area-inset-*), which the page's viewport-fit=cover
// makes the screen's own.
EM_JS(void, rr_page_safe_insets, (double* out), {
    var probe = Module.rrSafeAreaProbe;
    if (!probe || !probe.isConnected) {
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

// The GPU's name as the browser tells it: the unmasked renderer where the
// page may read it (a page's own GL_RENDERER is the browser's generic name),
// else that generic name. Freed by the caller.
EM_JS(char*, rr_page_gpu_name, (), {
    var s = "";
    try {
        var gl = typeof GLctx !== "undefined" ? GLctx : null;
        var info = gl && gl.getExtension("WEBGL_debug_renderer_info");
        if (info) s = String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL) || "");
        if (!s && gl) s = String(gl.getParameter(gl.RENDERER) || "");
    } catch (e) {
        s = "";
    }
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

EM_JS(int, rr_page_cores, (), { return (navigator.hardwareConcurrency | 0) || 0; });

namespace platform {

DeviceFacts GameWindow::Impl::device_facts() const {
    DeviceFacts d;
    char* name = rr_page_gpu_name();
    d.renderer = name ? name : "";
    std::free(name);
    d.cores = rr_page_cores();
    return d;
}

// In a page the canvas is as big as the page's layout makes it, at the
// screen's pixel ratio (capped). The window's size is its canvas's size in
// pixels; it follows rotation and resizing.
void GameWindow::Impl::fit_canvas() {
    double css_w = 0, css_h = 0;
    if (emscripten_get_element_css_size("#canvas", &css_w, &css_h) != EMSCRIPTEN_RESULT_SUCCESS) return;
    if (css_w < 1 || css_h < 1) return;
    const double ratio = page_canvas_ratio(css_w, css_h, emscripten_get_device_pixel_ratio());
    const int w = std::max(1, static_cast<int>(std::lround(css_w * ratio)));
    const int h = std::max(1, static_cast<int>(std::lround(css_h * ratio)));
    int cw = 0, ch = 0;
    SDL_GetWindowSize(window, &cw, &ch);
    int ew = 0, eh = 0;
    emscripten_get_canvas_element_size("#canvas", &ew, &eh);
    if (cw != w || ch != h || ew != w || eh != h) SDL_SetWindowSize(window, w, h);
    // The screen's unsafe insets follow the page's safe area, in the
    // canvas's pixels. Read anew when the page's insets or the canvas's
    // size change, so an override (the drive's "insets") stands until then.
    double css[4] = {0, 0, 0, 0};
    rr_page_safe_insets(css);
    const double sx = w / css_w, sy = h / css_h;
    const std::array<double, 5> seen = {css[0], css[1], css[2], css[3], static_cast<double>(w) * 100000.0 + h};
    if (seen != page_insets_seen) {
        page_insets_seen = seen;
        unsafe = {static_cast<float>(css[0] * sx), static_cast<float>(css[1] * sy), static_cast<float>(css[2] * sx),
                  static_cast<float>(css[3] * sy)};
    }
}

// The page's own fullscreen (the whole document), so the canvas keeps
// following the page's layout.
void GameWindow::Impl::toggle_fullscreen() {
    EM_ASM({
        if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
        else if (document.documentElement.requestFullscreen)
            document.documentElement.requestFullscreen().catch(function() {});
    });
}

bool GameWindow::fullscreen() const { return EM_ASM_INT({ return document.fullscreenElement ? 1 : 0; }) != 0; }

}  // namespace platform
#endif
