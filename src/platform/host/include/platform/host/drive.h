// The automation (drive) protocol: one JSON object per line in, one JSON
// answer per line out. Errors are answered, never fatal.
//
//   {"cmd":"step","frames":N} | {"cmd":"step","seconds":S}   -> frame, clock
//   {"cmd":"get","ref":R}           -> active_self, live, position, local_position, euler
//   {"cmd":"field","ref":"Class.field"}   -> value
//   {"cmd":"click","ref":R} | {"cmd":"click","handler":"Class.op","arg":N}
//   {"cmd":"call","ref":"Class","op":"name","arg":N}
//   {"cmd":"key","key":"x"}  {"cmd":"move","x":X,"y":Y}  {"cmd":"jump"}
//   {"cmd":"keys"}  {"cmd":"set_key","key":K,"value":V}  {"cmd":"log"}
//   {"cmd":"record","key":K}        -> found, value, samples: a saved record
//   {"cmd":"set_record","key":K,"value":X,"samples":[...]}   writes one
//   {"cmd":"tagged","tag":T}  {"cmd":"time"}  {"cmd":"ads"}
//   {"cmd":"screenshot","file":F}  {"cmd":"quit"}
//   {"cmd":"buttons"}               -> count, paths: the live, interactable buttons
//   {"cmd":"objects"}               -> count, live, roots: the scene's objects
//   {"cmd":"load","scene":NAME}     the scene NAME (assets/scenes/NAME.json) replaces this
//                                   one over the next two frames, as the game loads scenes
// A screenshot F is a plain file name ending in .png, written in the run's
// screenshot folder (shots_dir), or an absolute path of a file straight in
// that folder; anything else, and a symbolic link, is refused (ScreenshotFile).
// A reference R is "Class.field", "Class.field[i]" (a field of the first live
// component of that class, or of any if none is live) or "path:A/B/C".
//
// The commands are a table by name. Those above are there from the start;
// whoever has more adds them with add_command (the frame loop the window's
// taps, keys and statistics, the game its robot player). An added command
// reads its arguments and writes its answer without JSON (drive_command.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/drive_command.h"

namespace platform {

class Engine;
class SceneObject;

// The file a screenshot is written to, opened for writing the one way that
// cannot reach outside the screenshot folder: `file` is a plain name ending
// in ".png" (no '/', not "." or "..") or an absolute path whose folder is
// `folder` itself (the current folder when empty; made when missing). The
// file is opened without following a symbolic link and must be a regular
// file with no other name (no hard link); an existing one is emptied. When it
// cannot be, error() says why and names the file.
class ScreenshotFile {
public:
    static ScreenshotFile open(const std::string& folder, const std::string& file);
    ScreenshotFile(ScreenshotFile&& other) noexcept;
    ScreenshotFile& operator=(ScreenshotFile&&) = delete;
    ~ScreenshotFile();

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }  // the folder and the name
    const std::string& error() const { return error_; }
    // Writes the file out and closes it; false (with error()) when that fails.
    bool finish();
    // Closes and removes the file, after a failed write.
    void discard();

private:
    ScreenshotFile() = default;
    void close_all();

    int dir_ = -1;
    int fd_ = -1;
    std::string name_, path_, error_;
};

class Driver {
public:
    explicit Driver(Engine& engine);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Answers one line (without its newline).
    std::string handle(const std::string& line);
    bool quit_requested() const { return quit_; }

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
    struct Table;  // name -> handler (drive.cpp)

    Engine& engine_;
    std::unique_ptr<Table> table_;
    bool quit_ = false;
};

}  // namespace platform
