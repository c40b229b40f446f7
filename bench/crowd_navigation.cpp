// Frame cost of a course race: 8 racers crowd-navigating a 200 m course
// (12 m wide, a floor with staggered walls every 20 m and blocks between
// them) towards the far end, the whole engine frame (physics world with the
// course's static bodies, navigation, placement on the ground). The bake
// happens when the scene is built and is not timed. Racers that arrive turn
// round towards the other end, so every timed frame is a frame of running.
//
//   bin/crowd_navigation --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/physics/collider.h"
#include "platform/runtime/engine_components.h"
#include "platform/runtime/headless_services.h"
#include "platform/navigation/nav_agent.h"
#include "platform/navigation/nav_surface.h"
#include "platform/navigation/navigation_system.h"
#include "platform/core/scene.h"

namespace {

using namespace platform;

constexpr float kLength = 200.0f, kWidth = 12.0f;
constexpr int kRacers = 8;

void BM_CrowdNavigation(benchmark::State& state) {
    ComponentRegistry registry;
    register_engine_components(registry);
    HeadlessServices env;
    Services& services = env.services;
    Scene scene(registry, services);
    install_engine_systems(scene);
    scene.system<NavigationSystem>()->set_cache_dir("");  // bake every run, write nothing

    SceneObject& course = scene.create_object("Course");
    scene.add_component<NavSurface>(course);
    auto box = [&](const std::string& name, const Vec3& at, const Vec3& size) {
        SceneObject& o = scene.create_object(name, &course);
        o.set_position(at);
        scene.add_component<BoxCollider>(o).size = size;
    };
    box("Floor", {0, -0.5f, kLength * 0.5f}, {kWidth, 1, kLength + 4});
    box("SideLeft", {-kWidth * 0.5f - 0.25f, 1, kLength * 0.5f}, {0.5f, 2, kLength + 4});
    box("SideRight", {kWidth * 0.5f + 0.25f, 1, kLength * 0.5f}, {0.5f, 2, kLength + 4});
    for (int i = 1; i < 10; ++i) {
        // A wall across the course leaving a 4 m gap, on alternate sides.
        const float z = 20.0f * i;
        const float side = i % 2 ? 1.0f : -1.0f;
        box("Wall_" + std::to_string(i), {side * 2.0f, 1, z}, {kWidth - 4.0f, 2, 0.5f});
        box("Block_" + std::to_string(i), {-side * 2.5f, 0.5f, z + 10.0f}, {1.5f, 1, 1.5f});
    }
    SceneObject& far_end = scene.create_object("FarEnd");
    far_end.set_position({0, 0, kLength - 2});
    SceneObject& near_end = scene.create_object("NearEnd");
    near_end.set_position({0, 0, 2});
    scene.build(course);
    scene.build(far_end);
    scene.build(near_end);

    std::vector<NavAgent*> racers;
    for (int i = 0; i < kRacers; ++i) {
        SceneObject& o = scene.create_object("Racer_" + std::to_string(i));
        o.set_position({-3.5f + static_cast<float>(i), 0, 2});
        NavAgent& a = scene.add_component<NavAgent>(o);
        a.speed = 5.0f;
        a.acceleration = 10.0f;
        scene.build(o);
        racers.push_back(&a);
    }
    scene.run_frame(1.0f / 60.0f);
    for (NavAgent* a : racers) a->set_target(far_end.ref());

    std::int64_t turns = 0;
    for (auto _ : state) {
        scene.run_frame(1.0f / 60.0f);
        env.input.end_frame();
        for (NavAgent* a : racers) {
            const Vec3 p = a->object().position();
            if (a->target().get() == &far_end && p.z > kLength - 4) {
                a->set_target(near_end.ref());
                ++turns;
            } else if (a->target().get() == &near_end && p.z < 4) {
                a->set_target(far_end.ref());
                ++turns;
            }
        }
    }
    state.counters["turns"] = static_cast<double>(turns);
    state.counters["polygons"] = scene.find_path("Course")->get<NavSurface>()->polygon_count();
}

}  // namespace

BENCHMARK(BM_CrowdNavigation)->Iterations(6000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
