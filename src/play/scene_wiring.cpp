/*
 * Looks up what the scene author wired, and reaches services that may be absent, without leaving
 * callers to test for null. The lookups wired and wired_entry report a fault through
 * report_wiring_fault, which words it and passes it to debug_log; the two setters build on those
 * lookups and do nothing when they return nullptr. Saved keys and ads follow the same pattern:
 * with no store or no ad service the call has no effect, or reads 0.
 */
#include "play/scene_wiring.h"

#include "ads/Mediation.h"
#include "platform/core/class_info.h"
#include "platform/services/debug_log.h"
#include "platform/services/saved_keys.h"
#include "platform/core/services.h"
#include "platform/ui/widgets.h"

namespace play {

void debug_log(const platform::Component& from, const std::string& line) {
    if (auto* log = from.services().log) log->write(line);
}

void report_wiring_fault(const platform::Component& owner, const std::string& what) {
    debug_log(owner, owner.class_info().name + " '" + owner.object().path() + "': " + what);
}

platform::SceneObject* wired(const platform::Component& owner, const platform::ObjectRef& ref, const char* field) {
    platform::SceneObject* o = ref.get();
    if (!o) report_wiring_fault(owner, std::string(field) + " is not set");
    return o;
}

platform::SceneObject* entry_of(const std::vector<platform::ObjectRef>& array, int index) {
    // The bounds are tested before the subscript, which does no check of its own: with 3 entries,
    // index 3 and index -1 both give nullptr.
    return index >= 0 && static_cast<std::size_t>(index) < array.size() ? array[static_cast<std::size_t>(index)].get()
                                                                        : nullptr;
}

platform::SceneObject* wired_entry(const platform::Component& owner, const std::vector<platform::ObjectRef>& array,
                                   int index, const char* field) {
    // The two faults are worded apart. For a field "cards" of 3 entries, index 5 logs "cards has
    // no entry 5 (it has 3)", while an empty second entry logs "cards[1] is not set".
    if (index < 0 || static_cast<std::size_t>(index) >= array.size()) {
        report_wiring_fault(owner, std::string(field) + " has no entry " + std::to_string(index) + " (it has " +
                                       std::to_string(array.size()) + ")");
        return nullptr;
    }
    platform::SceneObject* o = array[static_cast<std::size_t>(index)].get();
    if (!o) report_wiring_fault(owner, std::string(field) + "[" + std::to_string(index) + "] is not set");
    return o;
}

void set_shown(const platform::Component& owner, const platform::ObjectRef& ref, const char* field, bool shown) {
    if (platform::SceneObject* o = wired(owner, ref, field)) o->set_active(shown);
}

void set_entry_shown(const platform::Component& owner, const std::vector<platform::ObjectRef>& array, int index,
                     const char* field, bool shown) {
    if (platform::SceneObject* o = wired_entry(owner, array, index, field)) o->set_active(shown);
}

int current_character(const platform::Component& from, std::size_t count) {
    const int p = saved_key(from, saved::kCurrentPlayer);
    // With a count of 4, a saved 0 to 3 is returned and 4 or -1 falls through to the report. With
    // a count of 0 the result is still 0, so a caller's array access needs its own bounds check.
    if (p >= 0 && static_cast<std::size_t>(p) < count) return p;
    debug_log(from, std::string(saved::kCurrentPlayer.name) + " " + std::to_string(p) + " is not a character number (there are " +
                        std::to_string(count) + "); using character 0");
    return 0;
}

void set_label(const platform::ObjectRef& ref, const std::string& text) {
    platform::SceneObject* o = ref.get();
    if (!o) return;
    auto* t = o->get<platform::Text>();
    // The loop ends at the first Text found and does not run when the object has its own. It looks
    // at direct children only, not deeper.
    for (std::size_t i = 0; !t && i < o->children().size(); ++i) t = o->children()[i]->get<platform::Text>();
    if (t) t->text = text;
}

int saved_key(const platform::Component& from, SavedInt key) {
    const platform::SavedKeys* keys = from.services().keys;
    return keys ? keys->get(key.name, 0) : 0;
}

void save_key(const platform::Component& from, SavedInt key, int value) {
    // Without a store the value is dropped, and a later saved_key gives 0.
    if (platform::SavedKeys* keys = from.services().keys) keys->set(key.name, value);
}

void ask_for_interstitial() {
    if (ads::Mediation* m = ads::Mediation::Instance.get()) m->ShowInterstitial();
}

void tell_ads_race_started() {
    if (ads::Mediation* m = ads::Mediation::Instance.get()) m->Race_started();
}

}  // namespace play
