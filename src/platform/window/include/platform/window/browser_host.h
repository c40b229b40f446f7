// The game in a web page (the WebAssembly build): what the page adds to the
// engine, the window and the frame loop, which stay as on the desktop.
//
//   platform::BrowserStorage::begin_load("/ragdoll-rush");  // before the engine opens its files
//   platform::run_browser_frames([&] {                      // one call per animation frame
//       if (!platform::BrowserStorage::loaded()) return;     // the stored files are not read yet
//       ...                                                  // make the game once, then:
//       loop.frame(-1.0f, platform::UnderAds::Hold);
//       storage->after_frame();
//   });
//   platform::export_drive(driver);    // window.rrDrive(line) answers drive lines (drive.h)
//   platform::mark_page_ready();       // window.rrReady resolves
//
// Storage: the data folder is kept in the browser's IndexedDB. Its files are
// read from there before the game starts; every write to the folder (a save
// file commit: a win, an unlock, a setting) is handed whole to one IndexedDB
// transaction as soon as the script that made it returns, so a saved key
// outlives a reload, a closed tab and a browser restart. A drive set_key or
// set_record is answered ok only once that transaction has committed; while
// the browser refuses (full), the answers say the key is not saved, the log
// says so once, and the next change writes everything again. When the
// browser keeps no storage for the page (denied, private browsing without
// it) or deletes it while the page runs, the game plays on what it has and
// the log says so once.
//
// Tabs: of two tabs of the game, the first owns the saves (a Web Lock); the
// other says on screen and in the log that the game is open elsewhere and
// plays on its own copy in memory, never written, until the player takes the
// saves over with its "Play here" (it then loads again as the owner, and the
// first tab stops saving and says so).
//
// The page (browser_page.js, loaded before the game) holds window.rrDrive
// and window.rrReady from the start, refuses a drive line longer than
// kMaxDriveLineBytes before it reaches the game's memory, does the saving
// above, unlocks the sound with the first tap or key and pauses it while the
// page is hidden.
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

    // Writes the page's notices about the saves (no storage, refused,
    // stored again, open in another tab...) to `log`, from now on and those
    // said before.
    explicit BrowserStorage(DebugLog& log);
    ~BrowserStorage();
    BrowserStorage(const BrowserStorage&) = delete;
    BrowserStorage& operator=(const BrowserStorage&) = delete;
    // Looks for a file of the folder written without a sync (each synced
    // write is already on its way to the store).
    void after_frame();
    // One notice, into the log.
    void say(const std::string& line);

private:
    DebugLog& log_;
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
