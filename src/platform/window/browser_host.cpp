/*
 * Encodes PNG bytes as a data URL and, under Emscripten, connects the game to its page. Calls out
 * go through small EM_JS functions to Module.rrPage; calls in arrive at exported C functions,
 * which cast a raw pointer back to its object. Such an object must therefore live as long as the
 * page may use its address.
 */
#include "platform/window/browser_host.h"

namespace platform {

std::string png_data_url(const std::string& png) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "data:image/png;base64,";
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve(out.size() + (png.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Goes through unsigned char because a signed char from 0x80 up would extend its sign into the
    // neighbouring bits.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(png[k])); };
    for (; i + 2 < png.size(); i += 3) {
        // Three bytes become four 6-bit digits: 0x50 0x4E 0x47 splits into 20, 4, 57, 7, written
        // UE5H.
        const unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += kDigits[v >> 6 & 63];
        out += kDigits[v & 63];
    }
    // One byte left over gives two digits and two '=', so 0x50 becomes UA==; two bytes give three
    // digits and one '='.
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
// Where the page's notices about the saves go (0: kept until there is one).
EM_JS(void, rr_storage_attach, (void* storage), { Module.rrPage.storageAttach(storage); });
EM_JS(void, rr_storage_check, (), { Module.rrPage.checkStorage(); });
EM_JS(void, rr_drive_export, (void* driver, int line_limit), { Module.rrPage.driveReady(driver, line_limit); });
EM_JS(void, rr_page_ready, (), { Module.rrPage.markReady(); });

// window.rrDrive's way in: one line, the answer in memory the page frees.
extern "C" EMSCRIPTEN_KEEPALIVE char* rr_drive_line(void* driver, const char* line) {
    const std::string answer = static_cast<platform::Driver*>(driver)->handle(line ? line : "");
    // Uses malloc, not new, to match the page's free; the extra byte holds the terminator. The
    // result is null when memory runs out.
    char* out = static_cast<char*>(std::malloc(answer.size() + 1));
    if (out) std::copy_n(answer.c_str(), answer.size() + 1, out);
    return out;
}

// The page's notices about the saves, into the game's log.
extern "C" EMSCRIPTEN_KEEPALIVE void rr_storage_say(void* storage, const char* line) {
    static_cast<platform::BrowserStorage*>(storage)->say(line ? line : "");
}

namespace platform {

namespace {

void call_frame(void* arg) { (*static_cast<std::function<void()>*>(arg))(); }

}  // namespace

void BrowserStorage::begin_load(const std::string& folder) { rr_storage_begin(folder.c_str()); }
bool BrowserStorage::loaded() { return rr_storage_loaded() != 0; }

BrowserStorage::BrowserStorage(DebugLog& log) : log_(log) { rr_storage_attach(this); }
// Detaches first, so that no later notice reaches rr_storage_say with a destroyed object.
BrowserStorage::~BrowserStorage() { rr_storage_attach(nullptr); }

void BrowserStorage::say(const std::string& line) { log_.write(line); }

void BrowserStorage::after_frame() { rr_storage_check(); }

void run_browser_frames(std::function<void()> frame) {
    // Owned by the page's frames for the rest of its life.
    auto* held = new std::function<void()>(std::move(frame));
    // A rate of 0 follows the browser's animation frames. With false the call returns at once and
    // the caller's locals are destroyed as usual, so whatever the frame function refers to must
    // outlive the caller.
    emscripten_set_main_loop_arg(call_frame, held, 0, false);
}

// The page gets the driver's address, not a copy, and passes it back with each line.
void export_drive(Driver& driver) { rr_drive_export(&driver, static_cast<int>(kMaxDriveLineBytes)); }
void mark_page_ready() { rr_page_ready(); }

}  // namespace platform

#endif  // __EMSCRIPTEN__
