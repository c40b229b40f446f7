// A settings switch kept as a record of the store (the ghost, the
// vibration): value 1 on, 0 off; on when never written or with no store.
#pragma once

#include "platform/services/saved_keys.h"
#include "play/saved_key_names.h"

namespace play {

inline bool saved_switch_on(const platform::SavedKeys* keys, const SavedRecordName& name) {
    if (!keys) return true;
    const auto r = keys->record(name.name);
    return !r || r->value != 0;
}

// Turns the switch over and keeps it; nothing without a store.
inline void flip_saved_switch(platform::SavedKeys* keys, const SavedRecordName& name) {
    if (!keys) return;
    platform::SavedRecord r;
    r.value = saved_switch_on(keys, name) ? 0 : 1;
    keys->set_record(name.name, r);
}

}  // namespace play
