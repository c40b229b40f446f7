// The web page's way into the drive protocol, natively: what window.rrDrive
// hands the game and what the game answers, without the browser. In the page
// each rrDrive(line) reaches Driver::handle as a C string (cut at its first
// NUL, never split at newlines, an empty one answered too, none cut to the
// line limit before the handler sees it); the screenshot command answers with
// the canvas's picture as a data address (png_data_url); and a key or record
// write is acknowledged only while the browser's store keeps what is written
// (Engine::store_keeps, which the page ties to its storage).
//
// The input is a run of parts split at 0x1E bytes: the first is the canvas's
// picture (any bytes), each other one a call (at most kCalls of them):
//   0x1F alone           the browser refuses to store from now on, or stores
//                        again (each such part switches)
//   0x1D, then a line    the line padded with spaces to one byte past the
//                        limit: it must be refused
//   0x1C, then a line    the line padded with spaces to the limit exactly: it
//                        must not be refused for its length
//   anything else        the line
// on an engine with the drive targets' small scene (drive_support.h), the
// frame loop's window-less commands, the page's screenshot command, and its
// saves in a data folder of its own, made afresh for each input.
//
// Every answer must be one line of UTF-8 without a NUL, a JSON object with
// "ok"; a set_key or set_record answered ok must be in the store (as get and
// record read it) and never while the browser refuses; a screenshot answered
// ok carries the picture's data address, which decodes to the picture byte
// for byte. An exception out of the handler, a crash or a sanitizer report is
// a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drive_support.h"
#include "fuzz_support.h"
#include "platform/core/class_info.h"
#include "platform/core/drive_command.h"
#include "platform/core/drive_line.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/frame_loop.h"
#include "platform/services/saved_keys.h"
#include "platform/window/browser_host.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCalls = 64;
constexpr char kPart = '\x1e';
constexpr char kSwitchStore = '\x1f';
constexpr char kPastTheLimit = '\x1d';
constexpr char kAtTheLimit = '\x1c';
constexpr const char* kTarget = "page_drive";
constexpr const char* kPrefix = "data:image/png;base64,";
// The canvas's size in the page's screenshot answer.
constexpr int kWidth = 1280, kHeight = 720;

platform::ComponentRegistry* registry = nullptr;
fs::path assets, data;

// `url` is "data:image/png;base64," and the standard, padded base64 of
// `bytes` (RFC 4648): four digits for every three bytes or part of three,
// '=' only as the last one or two, every byte given back.
bool decodes_to(const std::string& url, const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string prefix = kPrefix;
    if (url.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string body = url.substr(prefix.size());
    if (body.size() != (bytes.size() + 2) / 3 * 4) return false;
    const std::size_t pad = (3 - bytes.size() % 3) % 3;
    std::string back;
    unsigned bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (i >= body.size() - pad) {
            if (body[i] != '=') return false;
            continue;
        }
        const char* d = body[i] ? std::strchr(kDigits, body[i]) : nullptr;
        if (!d) return false;
        bits = bits << 6 | static_cast<unsigned>(d - kDigits);
        held += 6;
        if (held >= 8) {
            held -= 8;
            back += static_cast<char>(bits >> held & 0xff);
        }
    }
    // The bits past the last byte are zero.
    if ((bits & ((1u << held) - 1)) != 0) return false;
    return back == bytes;
}

// A set_key or set_record answered ok: the store holds what the line wrote,
// and keeps it.
void check_write(const platform::DriveArgs& args, const std::string& line, const std::string& answer,
                 platform::Engine& engine, bool refusing) {
    using drive_support::fault;
    if (refusing) fault(kTarget, "a write was acknowledged while the browser refused to store", line, answer);
    if (!engine.keys_saved()) fault(kTarget, "a write was acknowledged while the keys are not saved", line, answer);
    const std::optional<std::string> key = args.text("key");
    if (!key) fault(kTarget, "a write without a key was acknowledged", line, answer);
    if (args.command() == "set_key") {
        const std::optional<long long> value = args.integer("value");
        if (!value || engine.keys().get(*key, 0) != *value || engine.keys().get(*key, 1) != *value)
            fault(kTarget, "an acknowledged key does not read back", line, answer);
        return;
    }
    const std::optional<double> value = args.number("value");
    const std::optional<platform::SavedRecord> stored = engine.keys().record(*key);
    if (!value || !stored || stored->value != *value)
        fault(kTarget, "an acknowledged record does not read back", line, answer);
    std::vector<float> samples;
    if (const auto given = args.numbers("samples"))
        for (double d : *given) samples.push_back(static_cast<float>(d));
    if (stored->samples != samples) fault(kTarget, "an acknowledged record's samples differ", line, answer);
}

// One call's answer, read as the page reads it (JSON.parse; here the
// protocol's own reader, which takes any JSON object).
void check_call(const std::string& line, const std::string& answer, platform::Engine& engine, bool refusing,
                const std::string& picture_url) {
    using drive_support::fault;
    drive_support::check_answer(kTarget, line, answer);
    // The page reads the answer back as a C string (UTF8ToString).
    if (answer.find('\0') != std::string::npos)
        fault(kTarget, "the answer holds a NUL: the page's copy ends there", line, answer);
    const std::optional<platform::DriveArgs> a = platform::read_drive_line(answer, nullptr);
    if (!a || !a->flag("ok")) fault(kTarget, "the answer is not an object with a flag \"ok\"", line, answer);
    const bool ok = *a->flag("ok");
    if (line.empty() && ok) fault(kTarget, "an empty line was answered ok", line, answer);
    const std::optional<std::string> error = a->text("error");
    const bool too_long = !ok && error && error->rfind("a drive line is at most ", 0) == 0;
    if (line.size() > platform::kMaxDriveLineBytes && !too_long)
        fault(kTarget, "a line past the limit was not refused for its length", line, answer);
    if (line.size() <= platform::kMaxDriveLineBytes && too_long)
        fault(kTarget, "a line within the limit was refused for its length", line, answer);
    if (!ok || too_long) return;
    const std::optional<platform::DriveArgs> args = platform::read_drive_line(line, nullptr);
    if (!args) fault(kTarget, "a line that is no command was answered ok", line, answer);
    const std::string& cmd = args->command();
    if (cmd == "screenshot" && a->text("png") != picture_url)
        fault(kTarget, "a screenshot answer does not carry the picture", line, answer);
    if (cmd == "set_key" || cmd == "set_record") check_write(*args, line, answer, engine, refusing);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    assets = fuzz_support::scratch() / "assets";
    data = fuzz_support::scratch() / "data";
    registry = drive_support::start(assets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    std::size_t at = input.find(kPart);
    const std::string picture = input.substr(0, at);

    // The picture's address on its own.
    const std::string url = platform::png_data_url(picture);
    if (!decodes_to(url, picture))
        drive_support::fault(kTarget, "png_data_url does not give the picture back", picture, url);
    if (at == std::string::npos) return 0;

    std::error_code ec;
    fs::remove_all(data, ec);
    fs::create_directories(data, ec);
    platform::EngineOptions options;
    options.asset_dir = assets.string();
    options.data_dir = data.string();
    options.seed = 7;
    platform::Engine engine(*registry, options);
    bool refusing = false;
    engine.store_keeps = [&refusing] { return !refusing; };
    engine.load_scene_file(engine.scene_path("Main"));
    platform::FrameLoop loop(engine);
    platform::Driver driver(engine);
    loop.add_drive_commands(driver);
    // As the page's: the canvas's picture in the answer, no file written.
    driver.add_command("screenshot", [&picture](const platform::DriveArgs&, platform::DriveAnswer& answer) {
        if (picture.empty()) return answer.fail("the canvas's picture could not be read");
        answer.set("png", platform::png_data_url(picture)).set("width", kWidth).set("height", kHeight);
    });

    for (int n = 0; n < kCalls && at != std::string::npos; ++n) {
        const std::size_t end = input.find(kPart, at + 1);
        std::string call = input.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end;
        if (call.size() == 1 && call[0] == kSwitchStore) {
            refusing = !refusing;
            continue;
        }
        std::size_t pad_to = 0;
        if (!call.empty() && (call[0] == kPastTheLimit || call[0] == kAtTheLimit)) {
            pad_to = call[0] == kPastTheLimit ? platform::kMaxDriveLineBytes + 1 : platform::kMaxDriveLineBytes;
            call.erase(0, 1);
        }
        // A C string, as the page's ccall makes of the JavaScript text.
        std::string line = call.c_str();
        if (line.size() < pad_to) line.resize(pad_to, ' ');
        std::string answer;
        try {
            answer = driver.handle(line);
        } catch (...) {
            drive_support::fault(kTarget, "the handler threw", line, "");
        }
        check_call(line, answer, engine, refusing, url);
    }
    return 0;
}
