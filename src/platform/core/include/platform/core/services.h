// The services a component reaches through its scene.
#pragma once

namespace platform {

class SavedKeys;
class DebugLog;
class Random;
struct Input;
class Host;
class AdSdk;
class Haptics;

struct Audio {
    float listener_volume = 1.0f;  // 0..1, scales every sound
};

// The screen the scene is drawn on, in pixels: the window's or the page's, or
// the headless screen without one. Updated before each frame's input step.
struct Display {
    float width = 0, height = 0;
    // Width over height; 1 while the size is unknown.
    float aspect() const { return width > 0 && height > 0 ? width / height : 1.0f; }
};

struct Services {
    SavedKeys* keys = nullptr;
    DebugLog* log = nullptr;
    Random* random = nullptr;
    Input* input = nullptr;
    Host* host = nullptr;
    AdSdk* ads = nullptr;
    Audio* audio = nullptr;
    const Display* display = nullptr;
    // The device's vibration (platform/services/haptics.h); null: none.
    Haptics* haptics = nullptr;
};

}  // namespace platform
