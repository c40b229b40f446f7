// The character selection stage: left and right buttons, the saved choice and
// the stage camera's glide. Also holds every character's ragdoll.
//
// The choice lives in the saved key "Current_player" (character number,
// 0 to n - 1 with n = Players.size(), default 0) and is read afresh at each use.
// A press saves the new choice at once, shows only that stage model, turns the
// stage camera to it and starts a glide of the camera to the character's
// viewpoint; both buttons are not interactable until the glide ends.
//
// A damaged store (a value outside 0 to n - 1) never indexes outside the
// arrays: Left_fun with a value of n or more steps to n - 1 (the last
// character), Right_fun with a negative value steps to 0 (the first), and the
// first frame and the glide use character 0 for the camera without writing.
#pragma once

#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace frontend {

class Player_manager : public platform::Component {
public:
    std::vector<platform::ObjectRef> Players;         // stage models, by character number
    std::vector<platform::ObjectRef> Camera_Target;   // by character number: what the stage camera looks at
    std::vector<platform::ObjectRef> Camera_postion;  // by character number: the stage camera's viewpoint
    std::vector<platform::ObjectRef> RagDoll_Prefab;  // by character number; read by the fall and recovery flow
    platform::ObjectRef Camera_a;                     // the stage camera; carries Camera_target_player_Selection
    bool Move_start = false;  // a glide is under way
    float time = 0;   // seconds left of the glide; put back to 2 at the end of every glide
    float speed = 1;  // glide rate per second (fraction of the remaining distance per second)
    platform::ObjectRef Btn_left;   // carries the left platform::Button
    platform::ObjectRef Btn_Right;  // carries the right platform::Button

    // Points the stage camera at Camera_Target[saved choice].
    void Camera_update_his_pos_Target();
    // Previous character, wrapping 0 -> n - 1; a negative stored value only clicks.
    void Left_fun();
    // Next character, wrapping n - 1 -> 0; a stored value of n or more only clicks.
    void Right_fun();

    // Points and places the stage camera at the saved choice.
    void on_first_frame() override;
    // The glide, while Move_start is set.
    void on_physics(float delta) override;

    static void describe(platform::Describer<Player_manager>& d);

private:
    // The saved choice, if it indexes `size` entries; 0 otherwise (-1 when size is 0).
    int usable_choice(std::size_t size) const;
    // The common tail of both buttons, after the new choice was written.
    void show_choice();
    void set_buttons_interactable(bool on);
    void report(const std::string& what) const;
};

}  // namespace frontend
