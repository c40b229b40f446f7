// The scene-file loader: the input is a scene file beside a copy of the
// shipped scenes (so that its includes and templates can be theirs). It is
// read, built into a scene of the engine's component classes and run for a
// few frames. A SceneFileError is the loader's answer to a bad file; any
// other exception, a crash or a sanitizer report is a fault.
//
// One scene, with its systems (the physics world above all, whose pools cost
// far more to make than a small file costs to load), serves every input, as
// the engine's one scene serves every load. After each input every object is
// removed (kept-on-load ones too) and the clock, the saved keys, the log, the
// random generator, the input and the host are put back as they were at the
// start, so that each input meets the same empty scene and leaves nothing
// behind that the leak check would count.
//
// The seed of the whole game scene (corpus/scene_file/GamePlay_one_course.json)
// includes one course where the game includes ten: the other nine add next
// to no coverage (3 edges of 3,056), and reading and expanding them made each
// run of the seed and of its offspring three times as long.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "fuzz_support.h"
#include "platform/core/class_info.h"
#include "platform/core/scene.h"
#include "platform/core/scene_file.h"
#include "platform/core/scene_object.h"
#include "platform/runtime/engine_components.h"
#include "platform/runtime/headless_services.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSeed = 42;

fs::path scenes;
platform::ComponentRegistry* registry = nullptr;
platform::HeadlessServices* services = nullptr;
platform::Scene* scene = nullptr;

// The scene as the engine makes it, empty, on services as they start.
void empty_scene() {
    for (platform::SceneObject* root : scene->roots()) scene->destroy(*root);
    scene->remove_destroyed();
    scene->clock() = platform::FrameClock{};
    services->keys = platform::MemorySavedKeys{};
    services->log.clear();
    services->random.seed(kSeed);
    services->input = platform::Input{};
    services->host = platform::RecordingHost{};
    services->audio = platform::Audio{};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No navigation bake is cached anywhere.
    ::setenv("RAGDOLL_RUSH_NAVCACHE", "", 1);
    scenes = fuzz_support::scratch() / "scenes";
    fs::copy(fs::path(RR_ASSET_DIR) / "scenes", scenes, fs::copy_options::recursive);
    registry = new platform::ComponentRegistry;
    platform::register_engine_components(*registry);
    services = new platform::HeadlessServices(kSeed);
    scene = new platform::Scene(*registry, services->services);
    platform::install_engine_systems(*scene);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = scenes / "fuzz_input.json";
    fuzz_support::write_file(file, data, size);
    struct Emptied {
        ~Emptied() { empty_scene(); }
    } emptied;
    try {
        const platform::SceneDescription d = platform::SceneDescription::read(file.string());
        d.instantiate(*scene);
    } catch (const platform::SceneFileError&) {
        return 0;  // what a bad file built before the error is removed too
    }
    for (int i = 0; i < 3; ++i) scene->run_frame(1.0f / 60.0f);
    return 0;
}
