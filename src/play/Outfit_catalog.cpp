/*
 * Holds the table of outfits and puts one of them on a runner. The table is built on first use and
 * its order matters: find_outfit takes the id as the index, and row 0 is the fallback for an
 * unknown id. dress only resolves the id; the painting is left to the object's Outfit_wearer,
 * which worn_by also asks.
 */
#include "play/Outfit_catalog.h"

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/services/debug_log.h"
#include "play/Outfit_wearer.h"

namespace play {

namespace {

using platform::Vec3;

// Each row's id must equal its position. The save keeps these ids too, so a new outfit goes at the
// end; moving a row would change what players own and wear.
std::vector<Outfit> make_catalog() {
    const Vec3 none{};
    return {
        {0, "Own look", 0, none, "", {}, {}},
        {1, "Sunny cap", 0, {1.0f, 0.82f, 0.2f}, "",
         {"sphere", {0.3f, 0.16f, 0.3f}, {0, -0.02f, 0}, {0.9f, 0.15f, 0.15f}, ""},
         {"box", {0.22f, 0.025f, 0.16f}, {0, -0.06f, 0.16f}, {0.9f, 0.15f, 0.15f}, ""}},
        {2, "Zebra", 30, {0.95f, 0.95f, 0.95f}, "stripes", {}, {}},
        {3, "Gentleman", 60, {0.2f, 0.25f, 0.45f}, "",
         {"cylinder", {0.22f, 0.26f, 0.22f}, {0, 0.11f, 0}, {0.08f, 0.08f, 0.1f}, "rings"},
         {"cylinder", {0.36f, 0.03f, 0.36f}, {0, -0.01f, 0}, {0.08f, 0.08f, 0.1f}, ""}},
        {4, "Spotty beanie", 80, {1.0f, 0.5f, 0.15f}, "dots",
         {"sphere", {0.27f, 0.2f, 0.27f}, {0, -0.03f, 0}, {0.2f, 0.75f, 0.85f}, "rings"}, {}},
        {5, "Royal", 150, {0.55f, 0.15f, 0.6f}, "checks",
         {"cylinder", {0.24f, 0.14f, 0.24f}, {0, 0.04f, 0}, {1.0f, 0.8f, 0.2f}, "stripes"},
         {"sphere", {0.07f, 0.07f, 0.07f}, {0, 0.14f, 0}, {0.9f, 0.1f, 0.2f}, ""}},
    };
}

void report(const platform::SceneObject& o, const std::string& what) {
    if (auto* log = o.scene().services().log) log->write("dress '" + o.path() + "': " + what);
}

}  // namespace

const std::vector<Outfit>& outfit_catalog() {
    // Built once and constant, so the pointers find_outfit hands out stay valid between calls.
    static const std::vector<Outfit> catalog = make_catalog();
    return catalog;
}

const Outfit* find_outfit(int id) {
    const auto& all = outfit_catalog();
    return id >= 0 && static_cast<std::size_t>(id) < all.size() ? &all[static_cast<std::size_t>(id)] : nullptr;
}

void dress(platform::SceneObject& runner, int outfit_id) {
    auto* wearer = runner.get<Outfit_wearer>();
    if (!wearer) {
        report(runner, "no Outfit_wearer to dress");
        return;
    }
    const Outfit* outfit = find_outfit(outfit_id);
    if (!outfit) {
        report(runner, "outfit " + std::to_string(outfit_id) + " is not in the catalogue; the own look is worn");
        // Row 0 exists in the table, so the dereference below has an outfit to use.
        outfit = find_outfit(0);
    }
    wearer->wear(*outfit);
}

int worn_by(const platform::SceneObject& runner) {
    const auto* wearer = runner.get<Outfit_wearer>();
    return wearer ? wearer->worn() : 0;
}

}  // namespace play
