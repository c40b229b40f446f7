// A record of the saved-key store as a test writes it: a value and, where
// the record has them, its samples.
#pragma once

#include <utility>
#include <vector>

#include "platform/services/saved_keys.h"

namespace testing_support {

inline platform::SavedRecord saved_record(double value, std::vector<float> samples = {}) {
    platform::SavedRecord r;
    r.value = value;
    r.samples = std::move(samples);
    return r;
}

}  // namespace testing_support
