// The services a scene runs on without the engine around it, for tests and
// benchmarks: saved keys in memory, a log, a seeded random generator, input
// nobody touches unless the caller does, a host that only records what it is
// asked, silent audio, motors that do not buzz and, when given, an
// advertising SDK (not owned).
//
//   platform::HeadlessServices env(42);
//   platform::Scene scene(registry, env.services);
#pragma once

#include <cstdint>

#include "platform/core/host.h"
#include "platform/core/input.h"
#include "platform/core/services.h"
#include "platform/services/debug_log.h"
#include "platform/services/haptics.h"
#include "platform/services/random.h"
#include "platform/services/saved_keys.h"

namespace platform {

class AdSdk;

struct HeadlessServices {
    MemorySavedKeys keys;
    DebugLog log;
    Random random;
    Input input;
    RecordingHost host;
    Audio audio;
    NoHaptics haptics;
    Services services;

    explicit HeadlessServices(std::uint64_t seed = 1, AdSdk* ads = nullptr) : random(seed) {
        services.keys = &keys;
        services.log = &log;
        services.random = &random;
        services.input = &input;
        services.host = &host;
        services.audio = &audio;
        services.ads = ads;
        services.haptics = &haptics;
    }
    HeadlessServices(const HeadlessServices&) = delete;
    HeadlessServices& operator=(const HeadlessServices&) = delete;
};

}  // namespace platform
