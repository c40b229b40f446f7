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
//   {"cmd":"tagged","tag":T}  {"cmd":"time"}  {"cmd":"ads"}
//   {"cmd":"screenshot","file":F}  {"cmd":"quit"}
// A reference R is "Class.field", "Class.field[i]" (a field of the first live
// component of that class, or of any if none is live) or "path:A/B/C".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

class Engine;
class SceneObject;

class Driver {
public:
    explicit Driver(Engine& engine) : engine_(engine) {}

    // Answers one line (without its newline).
    std::string handle(const std::string& line);
    bool quit_requested() const { return quit_; }

    // Set by the program when they exist; until then the commands say so.
    std::function<bool(const std::string& file, std::string* error)> screenshot;
    std::function<std::vector<std::string>()> ad_calls;
    // Extra commands (the autoplay bot adds its own); return false if unknown.
    std::function<bool(const std::string& cmd, const std::string& line, std::string* answer)> extension;

private:
    Engine& engine_;
    bool quit_ = false;
};

}  // namespace platform
