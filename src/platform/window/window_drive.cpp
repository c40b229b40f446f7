// The window's own drive commands: its devices, driven as a player would.
#include <string>

#include "platform/core/drive_command.h"
#include "platform/runtime/drive.h"
#include "window_impl.h"

namespace platform {

namespace {

// The command's y points up and set_virtual_gamepad() takes y down, so y = 1 is passed as -1.
// Fields left out count as 0 or false: a command with only x also releases the buttons held
// before.
void gamepad_command(GameWindow& window, const DriveArgs& args, DriveAnswer& answer) {
    auto number = [&](const char* k) { return static_cast<float>(args.number(k).value_or(0.0)); };
    auto flag = [&](const char* k) { return args.flag(k).value_or(false); };
    if (!window.set_virtual_gamepad(number("x"), -number("y"), flag("a"), flag("b"), flag("back")))
        return answer.fail("no gamepad could be attached");
    answer.set("rumbles", window.virtual_gamepad_rumbles());
}

void keyboard_command(GameWindow& window, const DriveArgs& args, DriveAnswer& answer) {
    // A missing key becomes an empty name, which queue_key() refuses.
    const std::string key = args.text("key").value_or("");
    const std::string phase = args.text("phase").value_or("press");
    if (phase != "down" && phase != "up" && phase != "press") return answer.fail("'phase' must be down, up or press");
    // A "press" passes through both lines, down first. An unknown name already fails on the down,
    // so no half of a press is queued.
    if (phase != "up" && !window.queue_key(key, true)) return answer.fail("no key named '" + key + "'");
    if (phase != "down" && !window.queue_key(key, false)) return answer.fail("no key named '" + key + "'");
}

// The screen's unsafe insets, as a phone's notch would give them (pixels).
void insets_command(GameWindow& window, const DriveArgs& args, DriveAnswer& answer) {
    ScreenInsets in = window.unsafe_insets();
    // All four sides are checked before one is taken, so a bad value leaves the insets as they
    // were. The negated range test also turns away NaN.
    for (const char* k : {"left", "top", "right", "bottom"}) {
        const auto v = args.number(k);
        if (v && !(*v >= 0 && *v <= 10000))
            return answer.fail(std::string("'") + k + "' must be a number of pixels from 0 to 10000");
    }
    auto take = [&](const char* k, float& f) {
        // A side not given keeps its present value.
        if (const auto v = args.number(k)) f = static_cast<float>(*v);
    };
    take("left", in.left);
    take("top", in.top);
    take("right", in.right);
    take("bottom", in.bottom);
    window.set_unsafe_insets(in);
    answer.set("left", in.left).set("top", in.top).set("right", in.right).set("bottom", in.bottom);
}

}  // namespace

void GameWindow::add_drive_commands(Driver& driver) {
    // The handlers hold a bare pointer to this window, so the driver must not run them once it is
    // gone.
    driver.add_command("gamepad", [this](const DriveArgs& a, DriveAnswer& r) { gamepad_command(*this, a, r); });
    driver.add_command("keyboard", [this](const DriveArgs& a, DriveAnswer& r) { keyboard_command(*this, a, r); });
    driver.add_command("insets", [this](const DriveArgs& a, DriveAnswer& r) { insets_command(*this, a, r); });
}

}  // namespace platform
