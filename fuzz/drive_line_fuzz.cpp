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
#include <memory>
#include <string>

#include <unistd.h>

#include "drive_support.h"
#include "fuzz_support.h"
#include "platform/core/class_info.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/frame_loop.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 64;

platform::ComponentRegistry* registry = nullptr;
fs::path assets, shots;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    assets = fuzz_support::scratch() / "assets";
    shots = fuzz_support::scratch() / "shots";
    registry = drive_support::start(assets);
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
            drive_support::fault("drive_line", "the handler threw", line, "");
        }
        drive_support::check_answer("drive_line", line, answer);
    }
    return 0;
}
