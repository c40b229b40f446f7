/*
 * Turns pointer events into stick movement, jumps and button presses. A pointer going down is
 * tested on the layout and either takes the stick, leaves a jump pending or is remembered with the
 * button under it. Moves only update the stick's last position, and a lift lets go of the stick or
 * completes the press. The stick and the jump reach the input in apply(), which therefore runs
 * after the frame's pointer events. Objects are held between calls as ObjectRef and matched again,
 * since boxes belong to one layout.
 */
#include "platform/ui/touch_controls.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/canvas_layout.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"

namespace platform {

namespace {

bool has_picture(const SceneObject* o, const char* picture) {
    if (!o) return false;
    const Image* img = o->get<Image>();
    return img && img->picture == picture;
}

// A miss becomes -1, below every real index, so comparing indices compares drawing order even when
// nothing was hit. b must point into boxes.
int index_of(const std::vector<WidgetBox>& boxes, const WidgetBox* b) {
    return b ? static_cast<int>(b - boxes.data()) : -1;
}

}  // namespace

void stick_input(const Rect& r, float x, float y, float& mx, float& my) {
    const float half = 0.5f * std::min(r.w, r.h);
    mx = my = 0;
    if (half <= 0) return;
    float dx = (x - (r.x + r.w * 0.5f)) / half;
    float dy = -(y - (r.y + r.h * 0.5f)) / half;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Leaving here also keeps a zero length out of the divisions below.
    if (len <= kStickDeadZone) return;
    // Rescaled so the input grows from 0 at the dead zone's edge instead of jumping: a length of
    // 0.56 gives (0.56 - 0.12) / 0.88 = 0.5.
    const float scaled = std::min(1.0f, (len - kStickDeadZone) / (1.0f - kStickDeadZone));
    mx = dx / len * scaled;
    my = dy / len * scaled;
}

const WidgetBox* TouchControls::control_at(const std::vector<WidgetBox>& boxes, float x, float y,
                                           const char* picture) const {
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        if (it->rect.contains(x, y) && has_picture(it->object, picture)) return &*it;
    return nullptr;
}

const WidgetBox* TouchControls::pointer_down(const std::vector<WidgetBox>& boxes, std::int64_t id, float x, float y) {
    const WidgetBox* hit = hit_box(boxes, x, y);
    const int hit_i = index_of(boxes, hit);
    // A control that is drawn at or above whatever the hit test found takes the pointer.
    const WidgetBox* stick = control_at(boxes, x, y, "joystick");
    const WidgetBox* jump = control_at(boxes, x, y, "jump");
    const int stick_i = index_of(boxes, stick), jump_i = index_of(boxes, jump);
    // Equality counts because the control's own image can be the hit itself; a higher hit index
    // means something covers it.
    if (jump && jump_i >= hit_i && jump_i >= stick_i) {
        jump_pending_ = true;
        return jump;
    }
    if (stick && stick_i >= hit_i) {
        // A second finger on a held stick is taken but does not replace the first.
        if (stick_pointer_ == kNone) {
            stick_pointer_ = id;
            stick_ = ObjectRef(stick->object);
            stick_x_ = x;
            stick_y_ = y;
        }
        return stick;
    }
    // Only remembered here; whether the button may be pressed is decided at the lift.
    if (hit && hit->object->get<Button>()) presses_.push_back({id, ObjectRef(hit->object)});
    return hit;
}

void TouchControls::pointer_move(std::int64_t id, float x, float y) {
    if (id == stick_pointer_) {
        stick_x_ = x;
        stick_y_ = y;
    }
}

Button* TouchControls::pointer_up(const std::vector<WidgetBox>& boxes, std::int64_t id, float x, float y) {
    if (id == stick_pointer_) {
        stick_pointer_ = kNone;
        stick_ = ObjectRef();
        knob_x_ = knob_y_ = 0;
        return nullptr;
    }
    auto it = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.id == id; });
    if (it == presses_.end()) return nullptr;
    SceneObject* target = it->button.get();
    // Forgotten before the checks below, so a lift elsewhere or a vanished target also ends the
    // press.
    presses_.erase(it);
    if (!target) return nullptr;
    const WidgetBox* hit = hit_box(boxes, x, y);
    if (!hit || hit->object != target) return nullptr;
    Button* b = target->get<Button>();
    return b && b->press() ? b : nullptr;
}

void TouchControls::cancel() {
    stick_pointer_ = kNone;
    stick_ = ObjectRef();
    knob_x_ = knob_y_ = 0;
    presses_.clear();
    jump_pending_ = false;
}

void TouchControls::apply(const std::vector<WidgetBox>& boxes, Input& input) {
    if (jump_pending_) {
        input.jump = true;
        jump_pending_ = false;
    }
    if (stick_pointer_ == kNone) return;
    SceneObject* stick = stick_.get();
    const WidgetBox* box = nullptr;
    if (stick && stick->live()) {
        for (const auto& b : boxes)
            if (b.object == stick) box = &b;
    }
    // Passing an empty layout while the stick is held ends up here too.
    if (!box) {  // hidden or gone: let go
        stick_pointer_ = kNone;
        stick_ = ObjectRef();
        knob_x_ = knob_y_ = 0;
        return;
    }
    float mx = 0, my = 0;
    stick_input(box->rect, stick_x_, stick_y_, mx, my);
    knob_x_ = mx;
    knob_y_ = -my;
    // Each axis is clamped on its own: 1 already there plus 0.5 from the stick stays 1.
    input.move_x = std::clamp(input.move_x + mx, -1.0f, 1.0f);
    input.move_y = std::clamp(input.move_y + my, -1.0f, 1.0f);
}

void TouchControls::knob(const SceneObject* stick, float& kx, float& ky) const {
    kx = ky = 0;
    if (stick_pointer_ != kNone && stick && stick_.get() == stick) {
        kx = knob_x_;
        ky = knob_y_;
    }
}

}  // namespace platform
