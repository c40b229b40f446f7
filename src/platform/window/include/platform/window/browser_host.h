// The game in a web page (the WebAssembly build): what the page adds to the
// engine, the window and the frame loop, which stay as on the desktop.
//
//   platform::BrowserStorage::begin_load("/ragdoll-rush");  // before the engine opens its files
//   platform::run_browser_frames([&] {                      // one call per animation frame
//       if (!platform::BrowserStorage::loaded()) return;     // the stored files are not read yet
//       ...                                                  // make the game once, then:
//       loop.frame(-1.0f, platform::UnderAds::Hold);
//       storage->after_frame();                              // changed files go to the browser's store
//   });
//   platform::export_drive(driver);    // window.rrDrive(line) answers drive lines (drive.h)
//   platform::mark_page_ready();       // window.rrReady resolves
//
// Storage: the data folder is kept in the browser's IndexedDB (Emscripten's
// IDBFS): its files are read from there before the game starts and written
// back after every frame that changed one, so a saved key outlives a reload
// and a browser restart. When the browser keeps no storage for the page
// (denied, private browsing without it) the game runs on its defaults and
// the log says so once; a write the browser refuses (full) is kept for the
// page's life, said once, and tried again with the next change. Meanwhile
// the engine's keys_saved() is false (engine.store_keeps = storage.keeps).
//
// The page (browser_page.js, loaded before the game) holds window.rrDrive
// and window.rrReady from the start, unlocks the sound with the first tap or
// key and pauses it while the page is hidden.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class DebugLog;
class Driver;

class BrowserStorage {
public:
    // Mounts `folder` on the browser's persistent store and starts reading it.
    static void begin_load(const std::string& folder);
    // Whether the read has ended (well or not).
    static bool loaded();
    // Why the page has no persistent storage; empty when it has.
    static std::string unavailable_reason();

    // Watches `folder` (loaded before) and reports to `log`; says once when
    // the page has no persistent storage.
    BrowserStorage(std::string folder, DebugLog& log);
    // Writes the folder to the browser's store when a file in it changed.
    void after_frame();
    // Whether the browser keeps what is written: false with no storage, and
    // from a refused write until a later one goes through. A write reaches
    // the store after its frame, so a refusal shows from the next change on.
    bool keeps() const;

private:
    // What the folder's files look like now (names, sizes, change times).
    std::string marks() const;

    std::string folder_;
    DebugLog& log_;
    bool available_ = false;
    bool failing_ = false;  // the last write was refused
    std::string written_;
};

// Calls `frame` once per animation frame of the page, from now on (the call
// returns at once; the page's event loop runs the frames).
void run_browser_frames(std::function<void()> frame);

// Makes window.rrDrive(line) answer with `driver` (lines sent before this are
// answered now). The driver must outlive the page.
void export_drive(Driver& driver);
// Resolves window.rrReady.
void mark_page_ready();

// A drive screenshot in a page: the answer carries the picture itself as a
// data address ("data:image/png;base64,...").
std::string png_data_url(const std::string& png);

}  // namespace platform
