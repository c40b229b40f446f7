// The window's devices turned into the engine's input events (input.h). The
// window presses nothing: the engine's input step does.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/input.h"
#include "window_impl.h"

namespace platform {

namespace {

// Our key names (input.h) for an SDL key; empty for keys the game does not name.
std::string key_name(SDL_Keycode k) {
    // SDL's letter codes are consecutive, so the distance from SDLK_a picks the letter: SDLK_c is
    // 2 further and gives "c".
    if (k >= SDLK_a && k <= SDLK_z) return std::string(1, static_cast<char>('a' + (k - SDLK_a)));
    if (k >= SDLK_0 && k <= SDLK_9) return std::string(1, static_cast<char>('0' + (k - SDLK_0)));
    // The keypad's codes run from 1 to 9 with 0 after them, so its 0 needs a case of its own
    // below.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return std::string(1, static_cast<char>('1' + (k - SDLK_KP_1)));
    switch (k) {
        case SDLK_KP_0: return "0";
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return "escape";
        case SDLK_SPACE: return "space";
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return "enter";
        default: return {};
    }
}

// The SDL key of one of our names, and "f11"; SDLK_UNKNOWN for none.
SDL_Keycode key_code(const std::string& name) {
    // The way back from key_name(). Where two keys share a name, one stands for both: digits give
    // the top row and "enter" gives Return, not the keypad's.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return SDLK_a + (name[0] - 'a');
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return SDLK_0 + (name[0] - '0');
    if (name == "escape") return SDLK_ESCAPE;
    if (name == "space") return SDLK_SPACE;
    if (name == "left") return SDLK_LEFT;
    if (name == "right") return SDLK_RIGHT;
    if (name == "up") return SDLK_UP;
    if (name == "down") return SDLK_DOWN;
    if (name == "enter") return SDLK_RETURN;
    if (name == "f11") return SDLK_F11;
    return SDLK_UNKNOWN;
}

// An axis as -1..1 with a dead zone of 0.2 around the centre. The rest is stretched so that
// movement starts from 0 and not with a jump: 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, and -0.6 gives
// -0.5. The clamp catches SDL's lowest value, -32768, which divides to slightly under -1.
float stick_axis(SDL_GameController* c, SDL_GameControllerAxis a) {
    const float v = static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.0f;
    const float dead = 0.2f;
    if (std::fabs(v) < dead) return 0;
    return std::clamp((v - std::copysign(dead, v)) / (1 - dead), -1.0f, 1.0f);
}

InputEvent key_event(InputEvent::Kind kind, std::string name) {
    InputEvent e;
    e.kind = kind;
    e.name = std::move(name);
    return e;
}

// The position must already be in drawable pixels; take_event() converts before calling this.
InputEvent pointer_event(InputEvent::Kind kind, std::int64_t id, float x, float y, bool touch) {
    InputEvent e;
    e.kind = kind;
    e.pointer = id;
    e.x = x;
    e.y = y;
    e.touch = touch;
    return e;
}

void take_key(const SDL_KeyboardEvent& k, bool down, GameWindow::Impl& m, Input& input) {
    const SDL_Keycode code = k.keysym.sym;
    const bool alt = (k.keysym.mod & KMOD_ALT) != 0;
    // Fullscreen keys are caught before the naming step, so their press is not passed to the game.
    // Repeats are swallowed too, or holding the key would flip the window back and forth.
    if (down && (code == SDLK_F11 || (alt && (code == SDLK_RETURN || code == SDLK_KP_ENTER)))) {
        if (!k.repeat) m.toggle_fullscreen();
        return;
    }
    std::string name = key_name(code);
    // Dropping repeats gives one KeyDown for each physical press, however long the key is held.
    if (name.empty() || (down && k.repeat)) return;
    input.queue(key_event(down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, std::move(name)));
}

void take_controller_device(const SDL_ControllerDeviceEvent& d, bool added, GameWindow::Impl& m) {
    if (added) {
        // In an added event, which is a device index; in a removed event it is an instance id.
        // That is why the loop below compares ids. A controller that cannot be opened is left out
        // of the list.
        if (SDL_GameController* c = SDL_GameControllerOpen(d.which)) m.pads.push_back(c);
        return;
    }
    for (auto it = m.pads.begin(); it != m.pads.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == d.which) {
            SDL_GameControllerClose(*it);
            // Erasing invalidates the iterator, so the loop must end here.
            m.pads.erase(it);
            return;
        }
    }
}

}  // namespace

void GameWindow::Impl::take_event(const SDL_Event& e, Input& input) {
    using Kind = InputEvent::Kind;
    switch (e.type) {
        // closed is not cleared again here, so poll() keeps returning false after this.
        case SDL_QUIT: closed = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.queue(InputEvent::of(Kind::PointersLost));
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: take_key(e.key, e.type == SDL_KEYDOWN, *this, input); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Mouse events that SDL makes out of touches are skipped, because the finger events
            // below already report them and a tap would count twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            float x = static_cast<float>(e.button.x), y = static_cast<float>(e.button.y);
            to_pixels(x, y);
            input.queue(pointer_event(e.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp,
                                      InputEvent::kMouse, x, y, false));
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            float x = static_cast<float>(e.motion.x), y = static_cast<float>(e.motion.y);
            to_pixels(x, y);
            input.queue(pointer_event(Kind::PointerMove, InputEvent::kMouse, x, y, false));
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            int w, h;
            drawable(w, h);
            // SDL gives finger positions as fractions of the window, so they are scaled by the
            // drawable size: 0.5 on a width of 1280 is 640. to_pixels() is not needed here.
            const float x = e.tfinger.x * static_cast<float>(w), y = e.tfinger.y * static_cast<float>(h);
            // The mask clears the sign bit, so the id is not negative, and a finger keeps the same
            // id from down to up.
            const std::int64_t id = static_cast<std::int64_t>(e.tfinger.fingerId) & 0x7fffffffffffll;
            const Kind kind = e.type == SDL_FINGERDOWN ? Kind::PointerDown
                              : e.type == SDL_FINGERUP ? Kind::PointerUp
                                                       : Kind::PointerMove;
            input.queue(pointer_event(kind, id, x, y, true));
            break;
        }
        // SDL also sends the added event for controllers connected before the start, so the list
        // of pads fills without a separate scan.
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            take_controller_device(e.cdevice, e.type == SDL_CONTROLLERDEVICEADDED, *this);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) input.queue(InputEvent::of(Kind::Jump));
            // A KeyPress stands alone: button releases are not handled, so a KeyDown here would
            // have no matching KeyUp.
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B || e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK)
                input.queue(key_event(Kind::KeyPress, "escape"));
            break;
        default: break;
    }
}

// The gamepads' left sticks and d-pads, summed: a level for the input step.
void GameWindow::Impl::read_gamepads(Input& input) const {
    // Stick, d-pad and several gamepads add up without a limit: a stick fully right plus d-pad
    // right gives 2. SDL's stick y points down, so it is subtracted to make up positive.
    float mx = 0, my = 0;
    for (SDL_GameController* c : pads) {
        mx += stick_axis(c, SDL_CONTROLLER_AXIS_LEFTX);
        my -= stick_axis(c, SDL_CONTROLLER_AXIS_LEFTY);
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) mx -= 1;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) mx += 1;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) my += 1;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) my -= 1;
    }
    // Written even when zero, so letting go of the stick clears the last value.
    input.pad_x = mx;
    input.pad_y = my;
}

bool GameWindow::poll(Input& input) {
    Impl& m = *impl_;
    const auto now = Impl::Clock::now();
    // The upper limit keeps a long stall from reaching the game as one huge step: after 3 seconds
    // the frame still counts as 0.1. last_poll takes the real time, so the excess is dropped and
    // not carried over.
    m.frame_s = static_cast<float>(std::clamp(std::chrono::duration<double>(now - m.last_poll).count(), 0.0, 0.1));
    m.last_poll = now;
    if (m.closed) return false;
#ifdef __EMSCRIPTEN__
    m.fit_canvas();
#endif
    SDL_Event e;
    while (SDL_PollEvent(&e)) m.take_event(e, input);
    if (m.closed) return false;
    // Read after the queue is drained, when SDL's stick state is fresh and removed gamepads have
    // left the list.
    m.read_gamepads(input);
    m.haptics.update();
    return true;
}

// Goes through SDL's own queue, so the key takes the same path through take_key() as a real one
// and arrives with the next poll().
bool GameWindow::queue_key(const std::string& name, bool down) {
    const SDL_Keycode k = key_code(name);
    if (k == SDLK_UNKNOWN) return false;
    // Zeroing leaves the modifiers and the repeat count empty, so "enter" is not taken for
    // alt+enter and each press counts as new.
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(impl_->window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
    SDL_PushEvent(&e);
    return true;
}

bool GameWindow::set_virtual_gamepad(float left_x, float left_y, bool a, bool b, bool back) {
    Impl& m = *impl_;
    if (!m.virtual_pad) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // Axes and buttons are laid out in the order of SDL's controller enums, so those constants
        // serve as indices in the calls below.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        // The rumble callback has no captures and reaches the counter through this pointer into
        // the Impl, whose destructor detaches the device.
        desc.userdata = &m.virtual_rumbles;
        // Its motors count the buzzes they are given (a stop is no buzz).
        desc.Rumble = [](void* rumbles, Uint16 low, Uint16 high) {
            if (low != 0 || high != 0) ++*static_cast<int*>(rumbles);
            return 0;
        };
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return false;
        m.virtual_pad = SDL_JoystickOpen(index);
        if (!m.virtual_pad) return false;
    }
    // Scales to SDL's 16-bit range symmetrically: 1 gives 32767, -1 gives -32767 and 0.5 gives
    // 16384. Values beyond the range are clamped first, so the cast cannot overflow.
    auto axis = [](float v) { return static_cast<Sint16>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); };
    // SDL holds these values and reports them at its next joystick update, which the event loop in
    // poll() brings about.
    SDL_JoystickSetVirtualAxis(m.virtual_pad, SDL_CONTROLLER_AXIS_LEFTX, axis(left_x));
    SDL_JoystickSetVirtualAxis(m.virtual_pad, SDL_CONTROLLER_AXIS_LEFTY, axis(left_y));
    SDL_JoystickSetVirtualButton(m.virtual_pad, SDL_CONTROLLER_BUTTON_A, a ? 1 : 0);
    SDL_JoystickSetVirtualButton(m.virtual_pad, SDL_CONTROLLER_BUTTON_B, b ? 1 : 0);
    SDL_JoystickSetVirtualButton(m.virtual_pad, SDL_CONTROLLER_BUTTON_BACK, back ? 1 : 0);
    return true;
}

int GameWindow::virtual_gamepad_rumbles() const { return impl_->virtual_rumbles; }

Haptics& GameWindow::haptics() { return impl_->haptics; }

}  // namespace platform
