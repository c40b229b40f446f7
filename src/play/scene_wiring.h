// Small helpers for reading the scene wiring of course play safely.
//
// The wiring (references and arrays filled in by the scene author) is trusted
// by the game's flows, but a short array, an empty entry or an index that a
// damaged saved key brings in must never crash a course. Every helper here
// turns such a fault into one debug log line that names the component, its
// object and the field, and the flow then skips the step that needed it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "platform/core/scene_object.h"
#include "play/saved_key_names.h"

namespace play {

// Writes a line to the scene's debug log (nothing when the scene has none).
void debug_log(const platform::Component& from, const std::string& line);

// Writes "<Class> '<object path>': <what>" to the debug log: the form of every
// scene-authoring fault that course play reports.
void report_wiring_fault(const platform::Component& owner, const std::string& what);

// The object a single reference field names, or nullptr (reported) when the
// field is empty.
platform::SceneObject* wired(const platform::Component& owner, const platform::ObjectRef& ref,
                             const char* field);

// Entry `index` of an array field, or nullptr (reported) when the index lies
// outside the array or the entry is empty.
platform::SceneObject* wired_entry(const platform::Component& owner, const std::vector<platform::ObjectRef>& array,
                                   int index, const char* field);

// Entry `index` of an array field, or nullptr, said to nobody: for arrays a
// scene may leave short.
platform::SceneObject* entry_of(const std::vector<platform::ObjectRef>& array, int index);

// Sets the active flag of a single reference field's object; an empty field is
// reported and nothing happens.
void set_shown(const platform::Component& owner, const platform::ObjectRef& ref, const char* field, bool shown);

// Sets the active flag of an array field's entry (reported when missing).
void set_entry_shown(const platform::Component& owner, const std::vector<platform::ObjectRef>& array, int index,
                     const char* field, bool shown);

// The saved "Current_player" (read now), checked against the number of
// characters. A stored value outside 0 to count - 1 (a damaged or hand-edited
// store) is reported and character 0 is used instead; the key is not
// rewritten, since only character selection writes it.
int current_character(const platform::Component& from, std::size_t count);

// Writes a text label: the Text on the object, or on its first child that has
// one (a label on a backdrop). Labels are optional widgets: an empty reference
// or an object without a Text is passed over without a report.
void set_label(const platform::ObjectRef& ref, const std::string& text);

// Reads a saved key with the default 0.
int saved_key(const platform::Component& from, SavedInt key);
void save_key(const platform::Component& from, SavedInt key, int value);

// Asks the ad service for a full-screen ad, if the service is there.
void ask_for_interstitial();
// Tells the ad service that a race began (its first races show no full-screen ad).
void tell_ads_race_started();

}  // namespace play
