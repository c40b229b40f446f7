/*
 * Steers a hint through a single showing, frame by frame. on_frame tests the saved key first, then
 * whether to dismiss, and only then starts or goes on with the showing. Dismiss and on_deactivated
 * both lead to remember_seen, so a showing that is cut short still counts as seen.
 */
#include "play/Controls_hint.h"

#include <cmath>

#include "platform/core/input.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/services/saved_keys.h"
#include "play/saved_key_names.h"

namespace play {

void Controls_hint::describe(platform::Describer<Controls_hint>& d) {
    d.field("Touch_hint", &Controls_hint::Touch_hint).require();
    d.field("Keys_hint", &Controls_hint::Keys_hint).require();
    d.field("shown_s", &Controls_hint::shown_s);
    d.op("Dismiss", &Controls_hint::Dismiss);
}

void Controls_hint::on_frame(float delta) {
    platform::SavedKeys* keys = services().keys;
    // Read only before a showing starts, so a key set during one does not cut it off.
    if (!shown_ && keys && keys->get(saved::kControlsHintSeen.name, 0) != 0) {
        object().set_active(false);
        return;
    }
    const platform::Input* input = services().input;
    // The player has found the controls (a move of the stick or a key), or has had time to read it.
    const bool moved = input && std::hypot(input->move_x, input->move_y) > 0.2f;
    // Tested before this frame's delta is added: at 0.5 s a frame and shown_s 4, the ninth frame
    // dismisses.
    if (shown_ && (moved || up_s_ >= shown_s)) {
        Dismiss();
        return;
    }
    if (!shown_) up_s_ = 0;
    shown_ = true;
    up_s_ += delta;
    const bool touch = input && input->touch_screen;
    if (platform::SceneObject* t = Touch_hint.get(); t && t->active_self() != touch) t->set_active(touch);
    if (platform::SceneObject* k = Keys_hint.get(); k && k->active_self() == touch) k->set_active(!touch);
}

void Controls_hint::on_deactivated() {
    if (shown_) remember_seen();
    shown_ = false;
}

void Controls_hint::Dismiss() {
    remember_seen();
    object().set_active(false);
}

void Controls_hint::remember_seen() {
    if (platform::SavedKeys* keys = services().keys; keys && keys->get(saved::kControlsHintSeen.name, 0) == 0)
        keys->set(saved::kControlsHintSeen.name, 1);
}

}  // namespace play
