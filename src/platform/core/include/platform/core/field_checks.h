// Scene data out of range: a component that finds one of its numbers below
// what it can work with writes the object and field to the log and uses the
// nearest sensible value instead (a scene file has no range checks of its own).
#pragma once

namespace platform {

class Component;

// Raises `value` to `least` when it is below it (or NaN), and says so in the log.
void keep_at_least(const Component& c, const char* cls, const char* field, float& value, float least);

}  // namespace platform
