/*
 * Raises a component's float field to its minimum. The correction happens whether or not there is
 * a log to report it to, so callers can rely on the bound afterwards.
 */
#include "platform/core/field_checks.h"

#include <string>

#include "platform/core/component.h"
#include "platform/services/debug_log.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace platform {

void keep_at_least(const Component& c, const char* cls, const char* field, float& value, float least) {
    if (value >= least) return;  // also catches NaN below
    if (DebugLog* log = c.services().log)
        log->write(std::string(cls) + " on '" + c.object().path() + "': field '" + field + "' must be at least " +
                   std::to_string(least) + " (is " + std::to_string(value) + "); using " + std::to_string(least));
    value = least;
}

}  // namespace platform
