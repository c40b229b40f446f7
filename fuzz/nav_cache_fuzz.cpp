// The navigation bake cache's reader. The input's first byte picks how the
// rest is taken: odd, as a whole cache file; even, as a tile that is sealed
// for the course's key first (a file sound but for its tile, which the seal
// alone cannot catch). A file the reader takes is then loaded by a course
// from its cache folder, and paths and an agent run over the mesh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/core/class_info.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/runtime/engine_components.h"
#include "platform/runtime/headless_services.h"
#include "platform/navigation/nav_agent.h"
#include "platform/navigation/nav_surface.h"
#include "platform/navigation/navigation_system.h"
#include "platform/physics/collider.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

ComponentRegistry* registry = nullptr;
fs::path cache;
fs::path cache_file;
std::uint64_t key = 0;

// A 30 x 12 m floor with a wall across it, baking into `cache`.
struct Course {
    HeadlessServices services{42};
    std::unique_ptr<Scene> scene;
    NavSurface* surface = nullptr;
    Course() {
        scene = std::make_unique<Scene>(*registry, services.services);
        install_engine_systems(*scene);
        scene->system<NavigationSystem>()->set_cache_dir(cache.string());
        SceneObject& root = scene->create_object("Course");
        surface = &scene->add_component<NavSurface>(root);
        box(root, "Floor", {0, -0.5f, 0}, {30, 1, 12});
        box(root, "Wall", {0, 1, -1.5f}, {0.5f, 2, 9});
        scene->build(root);
    }
    void box(SceneObject& parent, const char* name, const Vec3& at, const Vec3& size) {
        SceneObject& o = scene->create_object(name, &parent);
        o.set_local_position(at);
        scene->add_component<BoxCollider>(o).size = size;
    }
};

std::vector<unsigned char> contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void write_seeds(const char* dir) {
    const std::vector<unsigned char> file = contents(cache_file);
    std::vector<unsigned char> whole{1};
    whole.insert(whole.end(), file.begin(), file.end());
    std::vector<unsigned char> tile{0};
    tile.insert(tile.end(), file.begin() + static_cast<std::ptrdiff_t>(NavBakeCache::kHeaderSize), file.end());
    fs::create_directories(dir);
    fuzz_support::write_file(fs::path(dir) / "whole_file", whole.data(), whole.size());
    fuzz_support::write_file(fs::path(dir) / "sealed_tile", tile.data(), tile.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    registry = new ComponentRegistry;
    register_engine_components(*registry);
    cache = fuzz_support::scratch() / "navcache";
    {
        Course c;  // bakes, and learns the course's key and file
        key = c.surface->bake_key();
    }
    for (auto& e : fs::directory_iterator(cache)) cache_file = e.path();
    if (cache_file.empty()) std::abort();
    if (const char* dir = fuzz_support::seed_folder()) write_seeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<unsigned char> file;
    if (data[0] & 1)
        file.assign(data + 1, data + size);
    else
        file = NavBakeCache::seal(key, data + 1, size - 1);
    std::vector<unsigned char> tile;
    std::string why;
    if (!NavBakeCache::open(file.data(), file.size(), key, tile, why)) return 0;

    // Taken: the course must load it from its cache, and the mesh must bear use.
    fuzz_support::write_file(cache_file, file.data(), file.size());
    Course c;
    if (!c.surface->loaded_from_cache() && c.surface->baked()) {
        // Detour refused the tile after the reader took it: not a fault in
        // itself (the course baked again), but the reader should have said.
        return 0;
    }
    Vec3 p;
    c.surface->nearest_point({-8, 0, -1}, p);
    c.surface->nearest_point({100, 50, 100}, p, {1000, 1000, 1000});
    (void)c.surface->find_path({-8, 0, -1}, {8, 0, -1});
    (void)c.surface->find_path({10, 0, 5}, {-10, 0, -5});
    SceneObject& racer = c.scene->create_object("Racer");
    racer.set_position({-8, 0, -1});
    NavAgent& agent = c.scene->add_component<NavAgent>(racer);
    SceneObject& goal = c.scene->create_object("Goal");
    goal.set_position({8, 0, -1});
    c.scene->build(racer);
    c.scene->build(goal);
    agent.set_target(goal);
    for (int i = 0; i < 5; ++i) c.scene->run_frame(1.0f / 60.0f);
    return 0;
}
