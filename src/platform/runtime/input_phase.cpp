/*
 * Works through a frame's queued events against one shared Step, then turns keys and held devices
 * into presses and movement. run takes the queue, passes each event to handle, lets pressed keys
 * press buttons, and computes the move input last, when the held keys are final. Stick and ad
 * state lives on between steps, since a press may start in one step and end in another. What a
 * ticketed event did is kept in outcomes_ until take_outcome collects it.
 */
#include "platform/runtime/input_phase.h"

#include <algorithm>
#include <utility>

#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/ui/widgets.h"

namespace platform {

// One run of the step: the layout, made the first time something needs it.
struct InputPhase::Step {
    Scene& scene;
    Input& input;
    LocalAdSdk* sdk;
    const Screen& screen;
    std::vector<WidgetBox> boxes;
    bool laid_out = false;

    // The boxes are kept for the whole step, even when a handler changes the scene in between. A
    // step with only pointer moves and no held stick never gets here.
    const std::vector<WidgetBox>& layout() {
        if (!laid_out) {
            boxes = layout_widgets(scene, screen);
            laid_out = true;
        }
        return boxes;
    }
};

namespace {

// A widget a pointer landed on, in words: its path in quotes.
std::string path_of(const WidgetBox* box) { return box ? "'" + box->object->path() + "'" : std::string(); }

// What a pointer the ads took landed on, in words.
std::string ad_part_at(const AdLayer& ads, float x, float y) {
    const auto& boxes = ads.boxes();
    // Searched from the back, so where boxes overlap the one listed last names the spot.
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (!it->rect.contains(x, y)) continue;
        switch (it->part) {
            case AdPart::Banner: return "an ad's banner (" + it->ad_unit + ")";
            case AdPart::BannerClose: return "an ad banner's close button";
            case AdPart::FullScreen: return "the full-screen ad";
            case AdPart::FullScreenClose: return "the full-screen ad's close button";
            case AdPart::ConsentPanel: return "the consent question";
            case AdPart::ConsentAccept: return "the consent question's accept button";
            case AdPart::ConsentDecline: return "the consent question's decline button";
        }
    }
    return "the ads over the game";
}

}  // namespace

// The first live, interactable button bound to "Class.op" (and `arg` when
// given), in creation order.
Button* bound_button(const Scene& scene, const std::string& handler, const std::optional<int>& arg) {
    for (const auto& o : scene.objects()) {
        Button* b = o->get<Button>();
        // Without an arg the button is asked with a null pointer.
        if (b && b->live() && b->interactable && b->binds(handler, arg ? &*arg : nullptr)) return b;
    }
    return nullptr;
}

void InputPhase::run(Scene& scene, Input& input, LocalAdSdk* ads, const Screen& screen, bool hold_keys) {
    Step step{scene, input, ads, screen, {}, false};
    // Handlers may queue more input (a test's component); those wait for the next step.
    std::vector<InputEvent> events = std::move(input.events);
    // A moved-from vector has no guaranteed contents, so it is emptied before handlers can add to
    // it.
    input.events.clear();
    for (const InputEvent& e : events) handle(step, e);
    // hold_keys stops only these button presses: handle has already noted held keys and a jump
    // from space.
    if (!hold_keys && !input.went_down.empty()) press_key_buttons(step.layout(), input);
    // Assigns move_x and move_y outright, so it must run before the stick's share is applied.
    move_from_devices(input);
    touch_.apply(touch_.stick_held() ? step.layout() : std::vector<WidgetBox>{}, input);
}

void InputPhase::handle(Step& step, const InputEvent& e) {
    using Kind = InputEvent::Kind;
    Input& input = step.input;
    InputOutcome outcome{e.ticket, {}, {}};
    switch (e.kind) {
        case Kind::PointerDown: {
            if (e.touch) input.touch_screen = true;
            // The ads drawn over the game take the pointer first.
            if (step.sdk) {
                // Brought up to date for each pointer down, because an earlier event of this step
                // may have changed the ads.
                ads_.update(*step.sdk, step.screen);
                // Named before the tap, which may change what is on screen; dropped when the ads
                // do not take the pointer.
                std::string part = ad_part_at(ads_, e.x, e.y);
                if (ads_.tap(*step.sdk, e.x, e.y)) {
                    outcome.landed = std::move(part);
                    break;
                }
            }
            outcome.landed = path_of(touch_.pointer_down(step.layout(), e.pointer, e.x, e.y));
            break;
        }
        case Kind::PointerMove: touch_.pointer_move(e.pointer, e.x, e.y); break;
        case Kind::PointerUp:
            if (Button* b = touch_.pointer_up(step.layout(), e.pointer, e.x, e.y)) outcome.pressed = b->object().path();
            break;
        case Kind::PointersLost:
            // Releases may never arrive after this, so presses and held keys are dropped;
            // otherwise a key would go on moving the player.
            touch_.cancel();
            input.held.clear();
            break;
        case Kind::KeyDown:
            // A repeated down of a held key counts once: down, down, up gives one went_down entry
            // and at most one jump.
            if (!input.held.count(e.name)) {
                input.went_down.insert(e.name);
                if (e.name == "space") input.jump = true;
            }
            input.held.insert(e.name);
            break;
        case Kind::KeyUp: input.held.erase(e.name); break;
        // Never enters held, so it needs no key up and adds nothing to the move input.
        case Kind::KeyPress: input.went_down.insert(e.name); break;
        case Kind::Jump: input.jump = true; break;
        case Kind::PressHandler:
            if (Button* b = bound_button(step.scene, e.name, e.arg); b && b->press()) outcome.pressed = b->object().path();
            break;
    }
    // Ticket 0 means nobody will ask; new_ticket starts at 1.
    if (e.ticket == 0) return;
    // A pointer's press comes with its lift: the outcome of a tap is the
    // down's landing place and the up's press.
    auto it = std::find_if(outcomes_.begin(), outcomes_.end(), [&](const InputOutcome& o) { return o.ticket == e.ticket; });
    if (it == outcomes_.end()) {
        outcomes_.push_back(std::move(outcome));
        return;
    }
    // Only filled fields overwrite, so a lift with no landing place keeps the one its down stored.
    if (!outcome.pressed.empty()) it->pressed = outcome.pressed;
    if (!outcome.landed.empty()) it->landed = outcome.landed;
}

void InputPhase::move_from_devices(Input& input) {
    float mx = input.pad_x, my = input.pad_y;
    // Two keys for one direction count once: "a" with "left" gives -1, while "a" with "d" cancels
    // to 0.
    auto key = [&](const char* a, const char* b) { return input.held.count(a) || input.held.count(b); };
    if (key("a", "left")) mx -= 1;
    if (key("d", "right")) mx += 1;
    if (key("w", "up")) my += 1;
    if (key("s", "down")) my -= 1;
    const bool moving = mx != 0 || my != 0 || touch_.stick_held();
    // The step after the last movement still writes, which sets the move to 0 once; later idle
    // steps leave it alone.
    if (moving || last_device_move_) {
        // A pad at 0.5 plus "d" sums to 1.5 and is cut to 1.
        input.move_x = std::clamp(mx, -1.0f, 1.0f);
        input.move_y = std::clamp(my, -1.0f, 1.0f);
    }
    last_device_move_ = moving;
}

std::optional<InputOutcome> InputPhase::take_outcome(std::uint64_t ticket) {
    auto it = std::find_if(outcomes_.begin(), outcomes_.end(), [&](const InputOutcome& o) { return o.ticket == ticket; });
    if (it == outcomes_.end()) return std::nullopt;
    InputOutcome o = std::move(*it);
    // An outcome is handed out once. If it is taken between a tap's down and up, the up starts a
    // new entry without the landing place.
    outcomes_.erase(it);
    return o;
}

}  // namespace platform
