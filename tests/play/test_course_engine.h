// The test course (assets/scenes/test_course.json) run in-process by the
// engine the executable uses: real physics contacts, navigation and the
// character controller, fixed 1/60 s frames and a fixed seed. The course is
// started from its card and its intro skipped, as a player would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/game.h"
#include "obstacles/leve_spawner.h"
#include "platform/core/class_info.h"
#include "platform/runtime/engine.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"

namespace play_test {

struct TestCourseEngine {
    std::unique_ptr<game::Game> game;
    platform::Engine* engine = nullptr;
    play::GameManager_AR* gm = nullptr;
    play::Level_manager* lm = nullptr;
    obstacles::leve_spawner* spawner = nullptr;

    explicit TestCourseEngine(std::uint64_t seed = 5) {
        game::GameOptions options;
        options.seed = seed;
        options.scene_file = std::string(RR_ASSET_DIR) + "/scenes/test_course.json";
        game = std::make_unique<game::Game>(options);
        engine = &game->engine();
        frames(2);
        gm = play::GameManager_AR::instance();
        lm = scene().find<play::Level_manager>();
        lm->Level_selection_fun(1);
        frames(1);
        lm->Skip_btn();
        spawner = scene().find<obstacles::leve_spawner>();
    }
    platform::Scene& scene() { return engine->scene(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame();
    }
    void seconds(float s) { frames(static_cast<int>(s * 60.0f + 0.5f)); }
    float clock() { return scene().clock().time; }
    // Holds the move input (x right, y forward, each -1 to 1).
    void move(float x, float y) {
        engine->input().move_x = x;
        engine->input().move_y = y;
    }
    platform::SceneObject& at(const std::string& path) {
        platform::SceneObject* o = scene().find_path(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    platform::SceneObject& runner() { return at("Characters/Runner_0"); }
    platform::SceneObject& ragdoll() { return at("Characters/Runner_0_Ragdoll"); }
    bool knocked() { return !runner().active_self() && ragdoll().active_self(); }
    bool standing() { return runner().active_self() && !ragdoll().active_self(); }
    // Runs frames until `done` holds or `limit_s` passes; whether it held.
    template <class F>
    bool run_until(F done, float limit_s) {
        for (int f = 0; f < static_cast<int>(limit_s * 60.0f); ++f) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }
    // A copy of the spawner's capsule template.
    platform::SceneObject& drop_capsule(platform::Vec3 where, platform::Vec3 euler = {90, 0, 0}) {
        return scene().instantiate(*spawner->Spawn_obj, where, platform::Quat::euler(euler));
    }
    std::vector<platform::SceneObject*> capsules() { return scene().tagged("Capsule"); }
};

}  // namespace play_test
