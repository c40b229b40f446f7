// The drive protocol's input: events queued into the engine's input, handled
// by the next frame's input step like a device's (input_phase.h).
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "drive_commands.h"
#include "platform/core/class_info.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/ui/ad_layer.h"
#include "platform/ui/canvas_layout.h"
#include "platform/ui/widgets.h"

namespace platform::drive {

namespace {

// The pointer the drive's clicks use: no finger or mouse of a device has it.
constexpr std::int64_t kClickPointer = std::int64_t{1} << 40;

// Refuses unless a live ThirdPersonCharacter is in the scene. A class that is not registered gives
// the same answer as one with no live component, and it must be tested first because the lookup
// needs the class info.
void character_live(Engine& engine) {
    const ClassInfo* ch = engine.scene().registry().find("ThirdPersonCharacter");
    if (!ch || !engine.scene().find_any(*ch, true)) refuse("not available: no player character is live");
}

struct Point {
    float x = 0, y = 0;
};

// A rectangle at (10, 20) that is 40 wide and 30 high gives (30, 35).
Point middle(const Rect& r) { return {r.x + r.w * 0.5f, r.y + r.h * 0.5f}; }

// The middle of an object's widget on the engine's screen.
Point widget_middle(Engine& engine, const SceneObject& target, const std::string& path) {
    // The layout is worked out afresh on each call, so the point fits the scene and screen as they
    // are now, not as the last frame left them.
    const auto boxes = layout_widgets(engine.scene(), engine.screen());
    // Boxes are matched by the object's address, so two widgets of the same name cannot be mixed
    // up.
    const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const WidgetBox& b) { return b.object == &target; });
    if (it == boxes.end()) refuse("'" + path + "' is not a widget on screen");
    return middle(it->rect);
}

// The middle of a button of the ads drawn over the game.
Point ad_middle(Engine& engine, const std::string& name) {
    // The name is checked before the SDK is looked for, so a misspelt one gets the list of names
    // even in a run without ads.
    const auto part = std::find_if(std::begin(kAdButtons), std::end(kAdButtons),
                                   [&](const AdButtonName& b) { return name == b.name; });
    if (part == std::end(kAdButtons)) refuse("'ad' must be close, banner_close, accept or decline");
    LocalAdSdk* sdk = engine.local_ads();
    if (!sdk) refuse("no local advertising SDK in this run");
    // The layer the input step taps, so that a banner the player closed stays closed.
    AdLayer& layer = engine.input_phase().ads();
    // The boxes are those of the last update, so they are brought up to date with the SDK and the
    // screen before one is looked up.
    layer.update(*sdk, engine.screen());
    const auto& boxes = layer.boxes();
    const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const AdBox& b) { return b.part == part->part; });
    if (it == boxes.end()) refuse("no '" + name + "' button of an ad on screen");
    return middle(it->rect);
}

// Where a "tap" or "pointer" goes: an ad's button, a widget or a point; plus "dx", "dy".
Point pointer_target(Engine& engine, const DriveArgs& args) {
    // The forms are tried in order: "ad" wins over "ref", and "ref" over "x" with "y". A member
    // that is present but is not a text becomes "" and is refused by its own branch; it does not
    // fall through to the next form.
    Point p;
    if (args.has("ad")) {
        p = ad_middle(engine, args.text("ad").value_or(""));
    } else if (args.has("ref")) {
        const std::string ref = args.text("ref").value_or("");
        // rfind from position 0 matches only at the start, so this is a prefix test; the 5 below
        // is the length of "path:".
        if (ref.rfind("path:", 0) != 0) refuse("'ref' must be path:A/B/C");
        const SceneObject* target = engine.scene().find_path(ref.substr(5));
        if (!target) refuse("no object at '" + ref.substr(5) + "'");
        p = widget_middle(engine, *target, ref.substr(5));
    } else if (args.number("x") && args.number("y")) {
        p = {static_cast<float>(*args.number("x")), static_cast<float>(*args.number("y"))};
    } else {
        refuse("give 'ref' or numbers 'x' and 'y'");
    }
    // A drag away from a widget's middle.
    if (const auto dx = args.number("dx")) p.x += static_cast<float>(*dx);
    // Either offset may be given alone, and both apply to all three forms of target. With a middle
    // of (100, 200), a "dx" of 30 alone gives (130, 200).
    if (const auto dy = args.number("dy")) p.y += static_cast<float>(*dy);
    return p;
}

// Events of "tap" and "pointer" keep ticket 0, as nobody asks for their outcome; "click" passes a
// ticket of its own to learn what it pressed.
InputEvent pointer_event(InputEvent::Kind kind, std::int64_t id, Point p, bool touch, std::uint64_t ticket = 0) {
    InputEvent e;
    e.kind = kind;
    e.pointer = id;
    e.x = p.x;
    e.y = p.y;
    e.touch = touch;
    e.ticket = ticket;
    return e;
}

// Runs the frame whose input step handles the event of `ticket`; its outcome.
InputOutcome run_frame_for(Engine& engine, std::uint64_t ticket) {
    // A failed engine returns from frame() before its input step, so the queued event would wait
    // for nothing. The check is repeated after the frame because that frame can itself fail, for
    // example on a scene file that was due to be read.
    if (engine.failed()) refuse(std::string("the game stopped: ") + engine.failed()->what());
    engine.frame();
    if (engine.failed()) refuse(std::string("the game stopped: ") + engine.failed()->what());
    // No outcome for the ticket becomes an empty one, which callers treat as "nothing pressed" and
    // refuse.
    return engine.input_phase().take_outcome(ticket).value_or(InputOutcome{ticket, {}, {}});
}

// Presses a button the way a player would, by a tap on its middle, so whatever covers it gets the
// tap instead. The checks before the tap give a precise reason for a refusal; the frame is then
// run at once so that the answer can name what was pressed.
void click_ref(Engine& engine, const DriveArgs& args, DriveAnswer& answer) {
    SceneObject* o = object_of(engine.scene(), text_arg(args, "ref"));
    const Button* b = o->get<Button>();
    if (!b) refuse("'" + o->path() + "' has no button");
    if (!o->live()) refuse("button '" + o->path() + "' is not live");
    if (!b->interactable) refuse("button '" + o->path() + "' is not interactable");
    // The frame may replace the scene (a pending load): the button is known
    // by its path from here on.
    const std::string path = o->path();
    const Point p = widget_middle(engine, *o, path);
    const std::uint64_t ticket = engine.input_phase().new_ticket();
    // Down and up share pointer, point and ticket, so they make one tap in one frame and a single
    // outcome covers both.
    engine.input().queue(pointer_event(InputEvent::Kind::PointerDown, kClickPointer, p, false, ticket));
    engine.input().queue(pointer_event(InputEvent::Kind::PointerUp, kClickPointer, p, false, ticket));
    const InputOutcome out = run_frame_for(engine, ticket);
    if (out.pressed.empty())
        refuse("the tap on the middle of '" + path + "' pressed nothing: it landed on " +
               (out.landed.empty() ? std::string("nothing") : out.landed));
    answer.set("pressed", out.pressed);
}

// Presses a button by the handler it is bound to, with no point on the screen involved. Without
// "arg", the event keeps its default argument, and the search for the button uses that same value.
void click_handler(Engine& engine, const DriveArgs& args, DriveAnswer& answer) {
    InputEvent e;
    e.kind = InputEvent::Kind::PressHandler;
    e.name = text_arg(args, "handler");
    if (args.has("arg")) e.arg = int_arg(args, "arg");
    // Checked before queueing so that a hopeless request costs no frame. The frame may still
    // remove or disable the button before the input step, hence the second check on the outcome.
    if (!bound_button(engine.scene(), e.name, e.arg)) refuse("no live, interactable button bound to " + e.name);
    const std::uint64_t ticket = e.ticket = engine.input_phase().new_ticket();
    // The name and the ticket are copied out here because the event is moved into the queue on the
    // next line.
    const std::string handler = e.name;
    engine.input().queue(std::move(e));
    const InputOutcome out = run_frame_for(engine, ticket);
    if (out.pressed.empty()) refuse("no live, interactable button bound to " + handler);
    answer.set("pressed", out.pressed);
}

}  // namespace

// The key's name is not checked here, and the command answers before the key is handled: that
// takes a frame, such as one from "step".
void key(Driver& d, const DriveArgs& args, DriveAnswer&) {
    InputEvent e;
    e.kind = InputEvent::Kind::KeyPress;
    e.name = text_arg(args, "key");
    d.engine().input().queue(std::move(e));
}

void jump(Driver& d, const DriveArgs&, DriveAnswer&) {
    character_live(d.engine());
    InputEvent e;
    e.kind = InputEvent::Kind::Jump;
    d.engine().input().queue(std::move(e));
}

// The move input is a level, held until the next "move" or a device moves.
void move(Driver& d, const DriveArgs& args, DriveAnswer&) {
    character_live(d.engine());
    // Both axes are read before either is written, so a refused "move" leaves the held input as it
    // was.
    const auto x = args.number("x"), y = args.number("y");
    if (!x || !y) refuse("'x' and 'y' must be numbers");
    // Values are cut to the range -1 to 1, so an "x" of 2.5 is held as 1.
    d.engine().input().move_x = std::clamp(static_cast<float>(*x), -1.0f, 1.0f);
    d.engine().input().move_y = std::clamp(static_cast<float>(*y), -1.0f, 1.0f);
}

// "ref" wins when both "ref" and "handler" are given. Either way one frame runs before the answer,
// unlike "tap" and "pointer", which only queue.
void click(Driver& d, const DriveArgs& args, DriveAnswer& answer) {
    if (args.has("ref")) click_ref(d.engine(), args, answer);
    else click_handler(d.engine(), args, answer);
}

// Queues a down and an up at one point for the same input step. The answer holds the point aimed
// at, not what was hit, since nothing has been handled yet.
void tap(Driver& d, const DriveArgs& args, DriveAnswer& answer) {
    const bool touch = args.flag("touch").value_or(false);
    const Point p = pointer_target(d.engine(), args);
    // Down and up need the same pointer id to belong together: 1 for a touch, the mouse's id
    // otherwise.
    const std::int64_t id = touch ? 1 : InputEvent::kMouse;
    d.engine().input().queue(pointer_event(InputEvent::Kind::PointerDown, id, p, touch));
    d.engine().input().queue(pointer_event(InputEvent::Kind::PointerUp, id, p, touch));
    answer.set("x", static_cast<double>(p.x)).set("y", static_cast<double>(p.y));
}

// Queues one phase of a gesture per call, so a drag is a "down", some "move" calls and an "up",
// with steps between them where frames should pass. "touch" must stay the same throughout, because
// it selects the pointer id.
void pointer(Driver& d, const DriveArgs& args, DriveAnswer& answer) {
    const bool touch = args.flag("touch").value_or(false);
    const std::string phase = args.text("phase").value_or("");
    if (phase != "down" && phase != "move" && phase != "up") refuse("'phase' must be down, move or up");
    const Point p = pointer_target(d.engine(), args);
    using Kind = InputEvent::Kind;
    // The check above leaves only three phases, so what is neither "down" nor "up" is "move".
    const Kind kind = phase == "down" ? Kind::PointerDown : phase == "up" ? Kind::PointerUp : Kind::PointerMove;
    d.engine().input().queue(pointer_event(kind, touch ? 1 : InputEvent::kMouse, p, touch));
    answer.set("x", static_cast<double>(p.x)).set("y", static_cast<double>(p.y));
}

}  // namespace platform::drive
