// What the running program offers the scene beyond the scene itself.
#pragma once

#include <string>
#include <vector>

namespace platform {

class Host {
public:
    virtual ~Host() = default;
    // Starts loading a scene by name; it replaces the current one over the next frames.
    virtual void load_scene(const std::string& name) = 0;
    // Opens a page address with the platform's own opener (never a shell).
    virtual void open_url(const std::string& address) = 0;
    virtual void quit() = 0;
    // Render quality preset by number (counted from 0).
    virtual void set_quality_level(int level, bool apply_expensive_changes) = 0;
    virtual int quality_level() const = 0;
};

// A host that only records what was asked of it (tests, and the headless core).
class RecordingHost : public Host {
public:
    void load_scene(const std::string& name) override { requested_scene = name; }
    void open_url(const std::string& address) override { opened.push_back(address); }
    void quit() override { quit_requested = true; }
    void set_quality_level(int level, bool) override { quality = level; }
    int quality_level() const override { return quality; }

    std::string requested_scene;
    std::vector<std::string> opened;
    bool quit_requested = false;
    int quality = 0;
};

}  // namespace platform
