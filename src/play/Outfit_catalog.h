// The outfits a runner can wear, as plain data in one place, and the dressing
// of a runner's scene object in one of them.
//
// Every runner can wear every outfit. Outfit 0 is each runner's own look (its
// colour and pattern as the scene gives them, no hat); the others replace the
// body's colour and pattern and may add a hat of up to two of the engine's
// primitives. An outfit with a price of 0 is free; any other is bought once
// with stars and then worn by any runner.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"

namespace platform {
class SceneObject;
}

namespace play {

// One primitive of a hat, placed above the top of the head. Sizes and the
// offset are metres for a runner 1.8 m tall and scale with the runner.
struct Outfit_hat_part {
    std::string shape;  // a MeshRenderer shape ("cylinder", "sphere", "box", ...); "" none
    platform::Vec3 size{};
    platform::Vec3 offset{};  // from the top of the head, in the head's axes
    platform::Vec3 color{};
    std::string pattern;  // a MeshRenderer pattern, "" plain
};

struct Outfit {
    int id = 0;
    std::string name;
    int price = 0;  // stars; 0 free
    platform::Vec3 color{};  // the body's colour (unused by outfit 0)
    std::string pattern;     // the body's pattern (unused by outfit 0)
    Outfit_hat_part crown;   // the hat; crown.shape "" for none
    Outfit_hat_part brim;    // a second part of the hat; shape "" for none
};

// Every outfit, by id in order: [0] is the own look.
const std::vector<Outfit>& outfit_catalog();
// The outfit with this id, or nullptr for an id not in the catalogue.
const Outfit* find_outfit(int id);

// Dresses `runner` (a runner, its ragdoll, its ghost or its model on the
// stage: an object with an Outfit_wearer) in outfit `outfit_id`. An id not in
// the catalogue dresses it in outfit 0; an object without an Outfit_wearer is
// left as it is. Both are reported in the log.
void dress(platform::SceneObject& runner, int outfit_id);

// The outfit `runner` wears now (0 for an object without an Outfit_wearer).
int worn_by(const platform::SceneObject& runner);

}  // namespace play
