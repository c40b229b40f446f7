/*
 * Steps a saved character number and brings the stage in line with it: model, camera target,
 * camera position and outfits. A press writes the number, then show_choice reads it back, locks
 * the buttons and starts a glide. on_physics carries the glide out and unlocks the buttons when
 * time runs out, so a second press depends on physics steps running. The arrays share the
 * character number as index but may differ in length, so each one used here is checked against its
 * own size.
 */
#include "frontend/Player_manager.h"

#include <string>

#include "frontend/Camera_target_player_Selection.h"
#include "frontend/Outfit_shop.h"
#include "platform/core/scene.h"
#include "platform/services/debug_log.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/ui/widgets.h"
#include "play/SoundsManager.h"
#include "play/saved_key_names.h"

namespace frontend {

namespace {
using play::saved::kCurrentPlayer;
constexpr float kGlideSeconds = 2.0f;  // every glide after the first
}  // namespace

void Player_manager::describe(platform::Describer<Player_manager>& d) {
    d.field("Players", &Player_manager::Players).indexed_by("character");
    d.field("Camera_Target", &Player_manager::Camera_Target).indexed_by("character");
    d.field("Camera_postion", &Player_manager::Camera_postion).indexed_by("character");
    d.field("RagDoll_Prefab", &Player_manager::RagDoll_Prefab).indexed_by("character");
    d.field("Camera_a", &Player_manager::Camera_a).require();
    d.field("Move_start", &Player_manager::Move_start);
    d.field("time", &Player_manager::time);
    d.field("speed", &Player_manager::speed);
    d.field("Btn_left", &Player_manager::Btn_left).require();
    d.field("Btn_Right", &Player_manager::Btn_Right).require();
    d.op("Camera_update_his_pos_Target", &Player_manager::Camera_update_his_pos_Target);
    d.op("Left_fun", &Player_manager::Left_fun);
    d.op("Right_fun", &Player_manager::Right_fun);
}

void Player_manager::report(const std::string& what) const {
    if (auto* log = services().log) log->write("Player_manager on '" + object().path() + "': " + what);
}

// The caller passes the size of the array it is about to index: a saved 3 gives 3 for four entries
// but 0 for three. A result of -1 means there is nothing to index, so callers test for it first.
int Player_manager::usable_choice(std::size_t size) const {
    if (size == 0) return -1;
    const int c = services().keys->get(kCurrentPlayer.name, 0);
    return c >= 0 && static_cast<std::size_t>(c) < size ? c : 0;
}

void Player_manager::Camera_update_his_pos_Target() {
    auto* circling = Camera_a ? Camera_a->get<Camera_target_player_Selection>() : nullptr;
    if (!circling) {
        report("Camera_a has no Camera_target_player_Selection");
        return;
    }
    const int c = usable_choice(Camera_Target.size());
    if (c < 0) {
        report("Camera_Target is empty");
        return;
    }
    circling->target = Camera_Target[static_cast<std::size_t>(c)];
}

void Player_manager::on_first_frame() {
    Camera_update_his_pos_Target();
    // The raw value is kept for the log, so a damaged number is logged as stored even though the
    // camera uses character 0.
    const int stored = services().keys->get(kCurrentPlayer.name, 0);
    const int c = usable_choice(Camera_postion.size());
    if (Camera_a && c >= 0) {
        if (platform::SceneObject* viewpoint = Camera_postion[static_cast<std::size_t>(c)].get()) {
            Camera_a->set_position(viewpoint->position());
        } else {
            report("Camera_postion[" + std::to_string(c) + "] is empty");
        }
    }
    Camera_update_his_pos_Target();
    if (auto* log = services().log) log->write(std::to_string(stored));
}

void Player_manager::Left_fun() {
    play::play_sound(*this, &play::SoundsManager::Button_s);
    const int n = static_cast<int>(Players.size());
    const int c = services().keys->get(kCurrentPlayer.name, 0);
    if (c < 0) return;
    if (n == 0) {
        report("Players is empty");
        return;
    }
    // A damaged value of n or more steps to the last character, as n itself would.
    const int next = c == 0 ? n - 1 : (c >= n ? n - 1 : c - 1);
    // With 4 characters, a stored 0 becomes 3, 2 becomes 1 and 9 becomes 3. The write must come
    // before show_choice, which takes no argument and reads the key again.
    services().keys->set(kCurrentPlayer.name, next);
    show_choice();
}

void Player_manager::Right_fun() {
    play::play_sound(*this, &play::SoundsManager::Button_s);
    const int n = static_cast<int>(Players.size());
    const int c = services().keys->get(kCurrentPlayer.name, 0);
    if (c >= n) return;  // also covers n == 0 for every value that is not negative
    if (n == 0) {
        report("Players is empty");
        return;
    }
    // A damaged negative value steps to the first character, as -1 would.
    const int next = c < 0 ? 0 : (c + 1 == n ? 0 : c + 1);
    // With 4 characters, 1 becomes 2 and 3 wraps to 0.
    services().keys->set(kCurrentPlayer.name, next);
    show_choice();
}

void Player_manager::show_choice() {
    // Switching every model off first means the previous choice need not be remembered.
    for (auto& p : Players) {
        if (p) p->set_active(false);
    }
    const int c = services().keys->get(kCurrentPlayer.name, 0);
    if (auto* log = services().log) log->write(std::to_string(c));
    if (c >= 0 && static_cast<std::size_t>(c) < Players.size()) {
        if (auto& p = Players[static_cast<std::size_t>(c)]) p->set_active(true);
        else report("Players[" + std::to_string(c) + "] is empty");
    }
    Camera_update_his_pos_Target();
    // The glide's length is not set here: time still holds what the last glide put back. The first
    // glide uses the field's starting value, and with the default of 0 it ends on its first
    // physics step.
    Move_start = true;
    set_buttons_interactable(false);
    // The outfits sit on top of the choice: they follow the runner shown.
    if (auto* shop = scene().find<Outfit_shop>()) shop->runner_changed();
}

void Player_manager::set_buttons_interactable(bool on) {
    const platform::ObjectRef* buttons[] = {&Btn_left, &Btn_Right};
    const char* names[] = {"Btn_left", "Btn_Right"};
    for (int i = 0; i < 2; ++i) {
        platform::Button* b = *buttons[i] ? (*buttons[i])->get<platform::Button>() : nullptr;
        if (b) b->interactable = on;
        else report(std::string(names[i]) + " has no button");
    }
}

void Player_manager::on_physics(float delta) {
    if (!Move_start) return;
    const int c = usable_choice(Camera_postion.size());
    if (Camera_a && c >= 0) {
        if (platform::SceneObject* viewpoint = Camera_postion[static_cast<std::size_t>(c)].get()) {
            // Each step covers a share of the distance still left, so the camera slows as it
            // nears: at speed 1 and steps of 0.02 s that is 2% a step, or about 87% of the way in
            // 2 s. The next glide starts from wherever the camera stopped.
            Camera_a->set_position(platform::lerp(Camera_a->position(), viewpoint->position(), delta * speed));
        }
    }
    time -= delta;
    // The countdown runs even when the camera or viewpoint is missing, so the buttons are still
    // released.
    if (time < 0) {
        time = kGlideSeconds;
        Move_start = false;
        set_buttons_interactable(true);
    }
}

}  // namespace frontend
