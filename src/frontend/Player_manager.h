// The character selection stage: left and right buttons, the saved choice and
// the stage camera's glide. Also holds every character's ragdoll.
#pragma once

#include <vector>

#include "platform/class_info.h"
#include "platform/component.h"
#include "platform/refs.h"

namespace frontend {

class Player_manager : public platform::Component {
public:
    std::vector<platform::ObjectRef> Players;         // stage models, by character number
    std::vector<platform::ObjectRef> Camera_Target;   // by character number
    std::vector<platform::ObjectRef> Camera_postion;  // by character number
    std::vector<platform::ObjectRef> RagDoll_Prefab;  // by character number
    platform::ObjectRef Camera_a;
    bool Move_start = false;
    float time = 0;   // seconds left of the glide
    float speed = 1;  // glide rate per second
    platform::ObjectRef Btn_left;
    platform::ObjectRef Btn_Right;

    void Camera_update_his_pos_Target();
    void Left_fun();
    void Right_fun();

    void on_first_frame() override;
    void on_physics(float delta) override;

    static void describe(platform::Describer<Player_manager>& d);
};

}  // namespace frontend
