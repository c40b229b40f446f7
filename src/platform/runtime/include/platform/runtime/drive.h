// The automation (drive) protocol: one JSON object per line in, one JSON
// answer per line out. Errors are answered, never fatal.
//
//   {"cmd":"step","frames":N} | {"cmd":"step","seconds":S}   -> frame, clock
//   {"cmd":"get","ref":R}           -> active_self, live, position, local_position, euler
//   {"cmd":"field","ref":"Class.field"}   -> value
//   {"cmd":"click","ref":R} | {"cmd":"click","handler":"Class.op","arg":N}
//   {"cmd":"call","ref":"Class","op":"name","arg":N}
//   {"cmd":"key","key":"x"}  {"cmd":"move","x":X,"y":Y}  {"cmd":"jump"}
//   {"cmd":"tap","ref":"path:A/B"}  a tap (with "touch":true a finger's) on the middle of a
//   {"cmd":"tap","x":X,"y":Y}       widget, or at a point in pixels of the engine's screen
//   {"cmd":"tap","ad":"close"}      a button of the ads drawn over the game: "close" (the
//                                   full-screen ad's), "banner_close", "accept" or "decline"
//   {"cmd":"pointer","phase":"down"|"move"|"up","x":X,"y":Y}   one pointer event (holds, drags);
//                                   like tap it takes "ref" or "ad" instead of x, y, plus "dx", "dy"
//   {"cmd":"keys"}  {"cmd":"set_key","key":K,"value":V}  {"cmd":"log"}
//   {"cmd":"record","key":K}        -> found, value, samples: a saved record
//   {"cmd":"set_record","key":K,"value":X,"samples":[...]}   writes one
//                                   set_key and set_record answer ok only once the write is
//                                   saved; one kept for this run only is an error answer
//   {"cmd":"tagged","tag":T}  {"cmd":"time"}  {"cmd":"ads"}
//   {"cmd":"screenshot","file":F}  {"cmd":"quit"}
//   {"cmd":"buttons"}               -> count, paths: the live, interactable buttons a tap on
//                                   their middle reaches (none under a panel's backdrop or an ad)
//   {"cmd":"buttons","boxes":true}  -> also boxes (x, y, w, h of each, in screen pixels), screen
//                                   [w, h], and the ads' own buttons: ads (names as "tap" takes
//                                   them) and ad_boxes
//   {"cmd":"objects"}               -> count, live, roots: the scene's objects
//   {"cmd":"load","scene":NAME}     the scene NAME (assets/scenes/NAME.json) replaces this
//                                   one over the next two frames, as the game loads scenes
// A screenshot F is a plain file name ending in .png, written in the run's
// screenshot folder (shots_dir), or an absolute path of a file straight in
// that folder; anything else, and a symbolic link, is refused (ScreenshotFile).
// A reference R is "Class.field", "Class.field[i]" (a field of the first live
// component of that class, or of any if none is live) or "path:A/B/C".
//
// Input goes the one way every device's does: "key", "jump", "tap", "pointer"
// and "click" queue events into the engine's input (platform/core/input.h),
// which the next frame's input step handles. "tap" and "pointer" answer at
// once (the next "step" handles them); "click" runs that frame itself and
// answers what it pressed:
//   {"cmd":"click","ref":R}         a tap on the middle of the button's widget -> pressed: the
//                                   path of the button it pressed; an error when the button is
//                                   not live, not interactable, not on screen, or the tap
//                                   pressed nothing (something covers it)
//   {"cmd":"click","handler":"Class.op","arg":N}   the first live, interactable button bound
//                                   to that operation (and integer), pressed in the input step
//                                   -> pressed: its path
//
// The commands are a table by name of named functions (drive_commands.h).
// Those above are there from the start; whoever has more adds them with
// add_command (the frame loop its statistics and the ads, the window its
// devices, the game its robot player). An added command
// reads its arguments and writes its answer without JSON (drive_command.h).
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "platform/core/drive_command.h"
#include "platform/runtime/screenshot_file.h"

namespace platform {

class Engine;
class SceneObject;

// The longest drive line either host takes (the desktop's standard input and
// the page's window.rrDrive), its newline not counted. A longer one is
// answered with an error and skipped; the next line is answered as usual.
inline constexpr std::size_t kMaxDriveLineBytes = 1 << 20;

// Reads the next line of `in` into `line` (without its newline), reading at
// most kMaxDriveLineBytes of it: the rest of a longer line is skipped.
enum class DriveLineRead {
    Line,      // a whole line
    TooLong,   // a line past the limit, skipped to its newline
    Unended,   // the input ended in the middle of a line (it is in `line`)
    End,       // the input ended
};
DriveLineRead read_drive_line(std::istream& in, std::string& line);

class Driver {
public:
    explicit Driver(Engine& engine);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Answers one line (without its newline).
    std::string handle(const std::string& line);
    // The answer line of a refusal that no command gave: {"ok":false,"error":why}.
    static std::string refusal(const std::string& why);
    bool quit_requested() const { return quit_; }
    void request_quit() { quit_ = true; }
    Engine& engine() { return engine_; }

    // Adds a command under `name`, or replaces the one of that name.
    void add_command(const std::string& name, DriveCommand command);
    bool has_command(const std::string& name) const;

    // Set by the program when they exist; until then the commands say so.
    // `screenshot` writes a PNG of the current picture to an open file.
    std::function<bool(int fd, std::string* error)> screenshot;
    std::function<std::vector<std::string>()> ad_calls;
    // Where screenshots are written; empty: the current folder.
    std::string shots_dir;

private:
    Engine& engine_;
    std::map<std::string, DriveCommand> commands_;
    bool quit_ = false;
};

}  // namespace platform
