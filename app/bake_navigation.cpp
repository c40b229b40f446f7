// Bakes the navigation mesh of every course into a folder, as the build does
// (the game then loads the courses from these bakes instead of baking them at
// start):
//
//   ragdoll-rush-navbake DIR
//
// "GamePlay" is loaded headless with DIR as the bake cache: a course whose
// bake in DIR is current is read, any other is baked and written (replacing
// its stale file). Prints one line per course; exits 1 if a course has no
// navigation mesh or its bake could not be written.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/navigation/nav_surface.h"
#include "platform/navigation/navigation_system.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: ragdoll-rush-navbake DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "ragdoll-rush-navbake: cannot make '%s': %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    ::setenv("RAGDOLL_RUSH_NAVCACHE", dir.c_str(), 1);
    try {
        game::Game game;
        game.boot_to_gameplay();
        int surfaces = 0, failed = 0;
        for (const auto& obj : game.scene().objects()) {
            for (const auto& c : obj->components()) {
                const auto* s = dynamic_cast<const platform::NavSurface*>(c.get());
                if (!s) continue;
                ++surfaces;
                // A bake that was written is read back as the game would read it.
                std::vector<unsigned char> tile;
                std::string why;
                bool written = false;
                for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
                    const std::string name = e.path().filename().string();
                    if (name.rfind(obj->name() + "_", 0) == 0 &&
                        platform::NavBakeCache::read(e.path().string(), s->bake_key(), tile, why))
                        written = true;
                }
                const bool ok = s->baked() && s->polygon_count() > 0 && written;
                failed += ok ? 0 : 1;
                std::printf("%s %s: %d polygons, %s\n", ok ? "baked" : "FAILED", obj->path().c_str(), s->polygon_count(),
                            s->loaded_from_cache() ? "the bake was current" : "baked now");
            }
        }
        if (surfaces == 0) {
            std::fprintf(stderr, "ragdoll-rush-navbake: \"GamePlay\" has no course with a navigation surface\n");
            return 1;
        }
        return failed ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ragdoll-rush-navbake: %s\n", e.what());
        return 1;
    }
}
