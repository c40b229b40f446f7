#include "platform/window/browser_host.h"

namespace platform {

std::string png_data_url(const std::string& png) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "data:image/png;base64,";
    out.reserve(out.size() + (png.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(png[k])); };
    for (; i + 2 < png.size(); i += 3) {
        const unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += kDigits[v >> 6 & 63];
        out += kDigits[v & 63];
    }
    if (i < png.size()) {
        const bool two = i + 1 < png.size();
        const unsigned v = byte(i) << 16 | (two ? byte(i + 1) << 8 : 0u);
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += two ? kDigits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace platform

#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/runtime/drive.h"
#include "platform/services/debug_log.h"

// The page's side lives in browser_page.js (Module.rrPage); these call it.
EM_JS(void, rr_storage_begin, (const char* folder), { Module.rrPage.storageBegin(UTF8ToString(folder)); });
EM_JS(int, rr_storage_loaded, (), { return Module.rrPage.storage.loaded ? 1 : 0; });
EM_JS(char*, rr_storage_unavailable, (), {
    var why = Module.rrPage.storage.unavailable || "";
    var n = lengthBytesUTF8(why) + 1;
    var p = _malloc(n);
    stringToUTF8(why, p, n);
    return p;
});
EM_JS(void, rr_storage_write, (), { Module.rrPage.storageWrite(); });
// 0 while the writes go through; else the refusal, once (then 0 again until
// a write succeeds and another fails).
EM_JS(char*, rr_storage_take_refusal, (), {
    var why = Module.rrPage.takeStorageRefusal();
    if (!why) return 0;
    var n = lengthBytesUTF8(why) + 1;
    var p = _malloc(n);
    stringToUTF8(why, p, n);
    return p;
});
// Each file of the folder as name, size and change time in milliseconds (the
// C library's stat only has whole seconds, which would miss a second write
// of the same size within one second).
EM_JS(char*, rr_storage_marks, (const char* folder), {
    var dir = UTF8ToString(folder);
    var out = "";
    try {
        FS.readdir(dir).sort().forEach(function (name) {
            if (name === "." || name === "..") return;
            var st = FS.stat(dir + "/" + name);
            if (FS.isFile(st.mode)) out += name + "\n" + st.size + "\n" + st.mtime.getTime() + "\n";
        });
    } catch (e) { /* no folder: nothing to mark */ }
    var n = lengthBytesUTF8(out) + 1;
    var p = _malloc(n);
    stringToUTF8(out, p, n);
    return p;
});
EM_JS(int, rr_storage_failing, (), { return Module.rrPage.storage.failed ? 1 : 0; });
EM_JS(int, rr_storage_take_recovered, (), { return Module.rrPage.takeStorageRecovered() ? 1 : 0; });
EM_JS(void, rr_drive_export, (void* driver, int line_limit), { Module.rrPage.driveReady(driver, line_limit); });
EM_JS(void, rr_page_ready, (), { Module.rrPage.markReady(); });

// window.rrDrive's way in: one line, the answer in memory the page frees.
extern "C" EMSCRIPTEN_KEEPALIVE char* rr_drive_line(void* driver, const char* line) {
    const std::string answer = static_cast<platform::Driver*>(driver)->handle(line ? line : "");
    char* out = static_cast<char*>(std::malloc(answer.size() + 1));
    if (out) std::copy_n(answer.c_str(), answer.size() + 1, out);
    return out;
}

namespace platform {

namespace {

std::string take_c_string(char* p) {
    if (!p) return {};
    std::string s = p;
    std::free(p);
    return s;
}

void call_frame(void* arg) { (*static_cast<std::function<void()>*>(arg))(); }

}  // namespace

void BrowserStorage::begin_load(const std::string& folder) { rr_storage_begin(folder.c_str()); }
bool BrowserStorage::loaded() { return rr_storage_loaded() != 0; }
std::string BrowserStorage::unavailable_reason() { return take_c_string(rr_storage_unavailable()); }

BrowserStorage::BrowserStorage(std::string folder, DebugLog& log) : folder_(std::move(folder)), log_(log) {
    const std::string why = unavailable_reason();
    available_ = why.empty();
    if (!available_)
        log_.write("saves: the browser keeps no storage for this page (" + why +
                   "); the game plays on its defaults and keeps nothing once the page closes");
    written_ = marks();
}

bool BrowserStorage::keeps() const { return available_ && rr_storage_failing() == 0; }

std::string BrowserStorage::marks() const { return take_c_string(rr_storage_marks(folder_.c_str())); }

void BrowserStorage::after_frame() {
    if (!available_) return;
    if (const std::string refused = take_c_string(rr_storage_take_refusal()); !refused.empty()) {
        failing_ = true;
        log_.write("saves: the browser refused to store them (" + refused +
                   "); they are kept while the page is open and written again with the next change");
    }
    if (rr_storage_take_recovered() && failing_) {
        failing_ = false;
        log_.write("saves: the browser stores them again");
    }
    auto now = marks();
    if (now == written_) return;
    written_ = std::move(now);
    rr_storage_write();
}

void run_browser_frames(std::function<void()> frame) {
    // Owned by the page's frames for the rest of its life.
    auto* held = new std::function<void()>(std::move(frame));
    emscripten_set_main_loop_arg(call_frame, held, 0, false);
}

void export_drive(Driver& driver) { rr_drive_export(&driver, static_cast<int>(kMaxDriveLineBytes)); }
void mark_page_ready() { rr_page_ready(); }

}  // namespace platform

#endif  // __EMSCRIPTEN__
