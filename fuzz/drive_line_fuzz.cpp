// The drive protocol's line handler: the input is a run of drive lines (split
// at newlines, at most kLines of them), each answered by platform::Driver on
// an engine with a small scene of the engine's own classes: a floor, a player
// character, a canvas with buttons bound to a counter, a text field and a
// tagged object, and a second scene that "load" may name. The window-less
// commands of the frame loop ("ad", "ads") are there, and screenshots go
// through a stand-in writer into a folder of the target's own, so that the
// screenshot file's checks are fuzzed too.
//
// Every line must be answered with one line: UTF-8, no newline, a JSON object
// with "ok" (checked without a JSON reader: the engine's own is the thing
// fuzzed). An exception out of the handler, a crash or a sanitizer report is a
// fault. Steps are bounded: a component of the target quits the game after
// kFrames frames of one input, which ends every step after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "fuzz_support.h"
#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/host.h"
#include "platform/core/services.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/engine_components.h"
#include "platform/runtime/frame_loop.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 64;
constexpr int kFrames = 240;

// Counts the frames of one input and ends the game at kFrames.
class FrameBudget : public platform::Component {
public:
    int frames = 0;
    int hits = 0;
    void Hit(int n) { hits += n; }
    void on_frame(float) override {
        if (++frames >= kFrames) services().host->quit();
    }
    static void describe(platform::Describer<FrameBudget>& d) {
        d.field("frames", &FrameBudget::frames);
        d.field("hits", &FrameBudget::hits);
        d.op("Hit", &FrameBudget::Hit);
    }
};

const char* kMain = R"({"objects": [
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
const char* kOther = R"({"objects": [{"name": "Elsewhere", "components": [{"type": "FrameBudget"}]}]})";

platform::ComponentRegistry* registry = nullptr;
fs::path assets, shots;

// A well-formed UTF-8 text (RFC 3629: no overlong forms, surrogates or code
// points past U+10FFFF).
bool utf8(const std::string& s) {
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

void fault(const char* what, const std::string& line, const std::string& answer) {
    std::fprintf(stderr, "drive_line: %s\n  line:   %s\n  answer: %s\n", what, line.c_str(), answer.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("RAGDOLL_RUSH_NAVCACHE", "", 1);
    assets = fuzz_support::scratch() / "assets";
    shots = fuzz_support::scratch() / "shots";
    fs::create_directories(assets / "scenes");
    std::ofstream(assets / "scenes" / "Main.json") << kMain;
    std::ofstream(assets / "scenes" / "Other.json") << kOther;
    registry = new platform::ComponentRegistry;
    platform::register_engine_components(*registry);
    registry->add<FrameBudget>("FrameBudget");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    fs::remove_all(shots, ec);
    fs::create_directories(shots, ec);

    platform::EngineOptions options;
    options.asset_dir = assets.string();
    options.seed = 7;
    platform::Engine engine(*registry, options);
    engine.load_scene_file(engine.scene_path("Main"));
    platform::FrameLoop loop(engine);
    platform::Driver driver(engine);
    loop.add_drive_commands(driver);
    driver.shots_dir = shots.string();
    driver.screenshot = [](int fd, std::string*) { return ::write(fd, "\x89PNG\r\n\x1a\n", 8) == 8; };

    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    for (int n = 0; n < kLines && at <= input.size() && !driver.quit_requested(); ++n) {
        std::size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;  // the frame loop skips empty lines
        std::string answer;
        try {
            answer = driver.handle(line);
        } catch (...) {
            fault("the handler threw", line, "");
        }
        if (answer.size() < 2 || answer.front() != '{' || answer.back() != '}')
            fault("the answer is not a JSON object", line, answer);
        if (answer.find('\n') != std::string::npos) fault("the answer is more than one line", line, answer);
        if (!utf8(answer)) fault("the answer is not UTF-8", line, answer);
        if (answer.find("\"ok\":true") == std::string::npos && answer.find("\"ok\":false") == std::string::npos)
            fault("the answer has no \"ok\"", line, answer);
    }
    return 0;
}
