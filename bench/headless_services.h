// The services a benchmark scene runs on: in-memory keys, a log, a seeded
// random, input nobody touches, a host that only records and silent audio.
#pragma once

#include <cstdint>

#include "platform/services/debug_log.h"
#include "platform/core/host.h"
#include "platform/core/input.h"
#include "platform/services/random.h"
#include "platform/services/saved_keys.h"
#include "platform/core/services.h"

struct HeadlessServices {
    platform::MemorySavedKeys keys;
    platform::DebugLog log;
    platform::Random random;
    platform::Input input;
    platform::RecordingHost host;
    platform::Audio audio;
    platform::Services services;

    explicit HeadlessServices(std::uint64_t seed = 1) : random(seed) {
        services.keys = &keys;
        services.log = &log;
        services.random = &random;
        services.input = &input;
        services.host = &host;
        services.audio = &audio;
    }
    HeadlessServices(const HeadlessServices&) = delete;
    HeadlessServices& operator=(const HeadlessServices&) = delete;
};
