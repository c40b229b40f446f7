// The scene-file loader: the input is a scene file beside a copy of the
// shipped scenes (so that its includes and templates can be theirs). It is
// read, built into a scene of the engine's component classes and run for a
// few frames. A SceneFileError is the loader's answer to a bad file; any
// other exception, a crash or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "fuzz_support.h"
#include "platform/core/class_info.h"
#include "platform/core/scene.h"
#include "platform/core/scene_file.h"
#include "platform/runtime/engine_components.h"
#include "platform/runtime/headless_services.h"

namespace fs = std::filesystem;

namespace {

fs::path scenes;
platform::ComponentRegistry* registry = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No navigation bake is cached anywhere.
    ::setenv("RAGDOLL_RUSH_NAVCACHE", "", 1);
    scenes = fuzz_support::scratch() / "scenes";
    fs::copy(fs::path(RR_ASSET_DIR) / "scenes", scenes, fs::copy_options::recursive);
    registry = new platform::ComponentRegistry;
    platform::register_engine_components(*registry);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = scenes / "fuzz_input.json";
    fuzz_support::write_file(file, data, size);
    platform::HeadlessServices services(42);
    auto scene = std::make_unique<platform::Scene>(*registry, services.services);
    platform::install_engine_systems(*scene);
    try {
        const platform::SceneDescription d = platform::SceneDescription::read(file.string());
        d.instantiate(*scene);
    } catch (const platform::SceneFileError&) {
        return 0;
    }
    for (int i = 0; i < 3; ++i) scene->run_frame(1.0f / 60.0f);
    return 0;
}
