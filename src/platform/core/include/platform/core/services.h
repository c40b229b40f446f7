// The services a component reaches through its scene.
#pragma once

namespace platform {

class SavedKeys;
class DebugLog;
class Random;
struct Input;
class Host;
class AdSdk;

struct Audio {
    float listener_volume = 1.0f;  // 0..1, scales every sound
};

struct Services {
    SavedKeys* keys = nullptr;
    DebugLog* log = nullptr;
    Random* random = nullptr;
    Input* input = nullptr;
    Host* host = nullptr;
    AdSdk* ads = nullptr;
    Audio* audio = nullptr;
};

}  // namespace platform
