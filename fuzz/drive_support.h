// What the drive targets share (drive_line, page_drive): a small scene of the
// engine's own classes with a component that bounds the frames of one input,
// and the check every answer line must pass.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/host.h"
#include "platform/core/services.h"
#include "platform/runtime/engine_components.h"

namespace drive_support {

constexpr int kFrames = 240;

// Counts the frames of one input and ends the game at kFrames.
class FrameBudget : public platform::Component {
public:
    int frames = 0;
    int hits = 0;
    // Any int may come in (a click's or a call's argument): the count wraps
    // instead of overflowing.
    void Hit(int n) { hits = static_cast<int>(static_cast<unsigned>(hits) + static_cast<unsigned>(n)); }
    void on_frame(float) override {
        if (++frames >= kFrames) services().host->quit();
    }
    static void describe(platform::Describer<FrameBudget>& d) {
        d.field("frames", &FrameBudget::frames);
        d.field("hits", &FrameBudget::hits);
        d.op("Hit", &FrameBudget::Hit);
    }
};

// A floor, a player character, a canvas with buttons bound to the budget, a
// text field and a tagged object; and a second scene that "load" may name.
inline const char* const kMain = R"({"objects": [
    {"name": "Budget", "components": [{"type": "FrameBudget"}]},
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Camera", "position": [0, 3, -6], "components": [{"type": "Camera"},
        {"type": "FollowCamera", "target": "Hero", "distance": 5, "height": 2, "smoothing": 0}]},
    {"name": "Hero", "tag": "Player", "components": [
        {"type": "ThirdPersonCharacter", "move_speed": 4, "jump_speed": 6}, {"type": "Animator"}]},
    {"name": "UI", "components": [{"type": "Canvas"}], "children": [
        {"name": "Title", "components": [{"type": "Widget"}, {"type": "Text", "text": "caf\u00e9 \u2713"}]},
        {"name": "Go", "tag": "Racer", "components": [{"type": "Widget"}, {"type": "Button", "key": "escape",
            "click_targets": ["Budget"], "click_handlers": ["FrameBudget.Hit"], "click_args": [5]}]},
        {"name": "Hidden", "active": false, "components": [{"type": "Widget"}, {"type": "Button",
            "click_targets": ["Budget"], "click_handlers": ["FrameBudget.Hit"], "click_args": [1]}]}]}
]})";
inline const char* const kOther = R"({"objects": [{"name": "Elsewhere", "components": [{"type": "FrameBudget"}]}]})";

// Writes the two scenes as <assets>/scenes/Main.json and Other.json.
inline void write_scenes(const std::filesystem::path& assets) {
    std::filesystem::create_directories(assets / "scenes");
    std::ofstream(assets / "scenes" / "Main.json") << kMain;
    std::ofstream(assets / "scenes" / "Other.json") << kOther;
}

// What a drive target's start does once: no navigation bake cached
// anywhere, the two scenes written under `assets`, and the registry of the
// engine's classes and FrameBudget, kept for the process.
inline platform::ComponentRegistry* start(const std::filesystem::path& assets) {
    ::setenv("RAGDOLL_RUSH_NAVCACHE", "", 1);
    write_scenes(assets);
    auto* registry = new platform::ComponentRegistry;
    platform::register_engine_components(*registry);
    registry->add<FrameBudget>("FrameBudget");
    return registry;
}

// A well-formed UTF-8 text (RFC 3629: no overlong forms, surrogates or code
// points past U+10FFFF).
inline bool utf8(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned b = p[i];
        std::size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (b < 0x80) len = 1;
        else if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b >= 0xE0 && b <= 0xEF) len = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4) len = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        if (len == 0 || i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned c = p[i + k];
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return false;
        }
        i += len;
    }
    return true;
}

[[noreturn]] inline void fault(const char* target, const char* what, const std::string& line,
                               const std::string& answer) {
    // A padded line is shown by its start.
    const std::string shown = line.size() > 400 ? line.substr(0, 400) + "..." : line;
    std::fprintf(stderr, "%s: %s\n  line:   %s\n  answer: %s\n", target, what, shown.c_str(),
                 answer.substr(0, 2000).c_str());
    std::abort();
}

// Every answer is one line of UTF-8, a JSON object with "ok" (checked
// without a JSON reader: the engine's own is the thing fuzzed).
inline void check_answer(const char* target, const std::string& line, const std::string& answer) {
    if (answer.size() < 2 || answer.front() != '{' || answer.back() != '}')
        fault(target, "the answer is not a JSON object", line, answer);
    if (answer.find('\n') != std::string::npos) fault(target, "the answer is more than one line", line, answer);
    if (!utf8(answer)) fault(target, "the answer is not UTF-8", line, answer);
    if (answer.find("\"ok\":true") == std::string::npos && answer.find("\"ok\":false") == std::string::npos)
        fault(target, "the answer has no \"ok\"", line, answer);
}

}  // namespace drive_support
