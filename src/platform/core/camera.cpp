/*
 * Picks the drawing camera in one pass over the live objects' components; the strict depth
 * comparison lets the earlier camera keep a tie.
 */
#include "platform/core/camera.h"

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace platform {

const Camera* drawing_camera(const Scene& scene) {
    const Camera* best = nullptr;
    for (const auto& o : scene.objects()) {
        if (!o->live()) continue;
        for (const auto& c : o->components()) {
            if (auto* k = dynamic_cast<const Camera*>(c.get()); k && (!best || k->depth > best->depth)) best = k;
        }
    }
    return best;
}

}  // namespace platform
