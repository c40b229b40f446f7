// A test double of the device's vibration: records every call as its list of
// steps in milliseconds (a pulse is a list of one), oldest first.
#pragma once

#include <utility>
#include <vector>

#include "platform/services/haptics.h"

namespace testing_support {

class RecordingHaptics : public platform::Haptics {
public:
    std::vector<std::vector<int>> calls;

    void pulse(int ms) override { calls.push_back({ms}); }
    void pattern(const std::vector<int>& on_off_ms) override { calls.push_back(on_off_ms); }

    // The calls since the last take, oldest first.
    std::vector<std::vector<int>> take_calls() {
        std::vector<std::vector<int>> out;
        out.swap(calls);
        return out;
    }
};

}  // namespace testing_support
