/*
 * The static Instance decides in on_created which object stays, while the toggle works only on the
 * saved value and needs no registration.
 */
#include "frontend/Music.h"

#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "play/saved_key_names.h"

namespace frontend {

platform::Ref<Music> Music::Instance;

void Music::describe(platform::Describer<Music>& d) { d.op("ToggleSounds", &Music::ToggleSounds); }

void Music::on_created() {
    // A registered object that has been destroyed but not yet removed counts as gone.
    Music* registered = Instance.get();
    if (registered && registered != this && !registered->object().destroyed()) {
        // Returning here leaves Instance on the earlier object, and the duplicate is not marked to
        // be kept across loads.
        scene().destroy(object());
        return;
    }
    Instance = this;
    scene().keep_on_load(object());
}

void Music::ToggleSounds() {
    auto& keys = *services().keys;
    keys.set(play::saved::kMuted.name, keys.get(play::saved::kMuted.name, 0) == 0 ? 1 : 0);
}

}  // namespace frontend
