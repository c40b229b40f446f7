// Confetti and other small particles: emitted from the object, simulated in
// the emitter's own frame tick (scaled time, so a pause holds them) and drawn
// by the renderer as small spinning flakes.
//
// On becoming live (with `play_on_enable`) or on Play, it throws `burst`
// particles at once and then `rate` per second for `duration_s` seconds.
// Particles leave in a cone of `spread_deg` around the object's up axis at
// `speed` m/s (each between 60 % and 100 % of it), fall with `gravity` m/s^2,
// slow with `drag` per second and flutter sideways; each lives `lifetime_s`
// seconds (between 70 % and 100 % of it). They live in world space: moving the
// emitter does not drag them along. Hiding the emitter clears them.
//
// The emitter draws from its own generator seeded by `seed`, never from the
// game's random service, so confetti never changes the game's draws.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {

struct Particle {
    Vec3 position;        // world, metres
    Vec3 velocity;        // m/s
    Vec3 color{1, 1, 1};
    Vec3 spin_axis{0, 1, 0};
    float spin_deg = 0;   // current angle about spin_axis
    float spin_speed = 0; // degrees per second
    float size = 0.1f;    // edge length, metres
    float age_s = 0;
    float life_s = 1;
    float flutter = 0;    // phase of the sideways flutter
};

class ParticleEmitter : public Component {
public:
    bool play_on_enable = true;
    int burst = 150;
    float rate = 40;          // particles per second while emitting
    float duration_s = 2.0f;  // emission time after Play (the burst comes first)
    float lifetime_s = 3.5f;
    float speed = 7.0f;
    float spread_deg = 35.0f;
    float gravity = 5.0f;
    float drag = 1.2f;
    float size = 0.14f;
    bool confetti = true;     // true: a party palette; false: `color` only
    Vec3 color{1, 1, 1};
    int max_particles = 1500;
    int seed = 7;

    void on_created() override;
    void on_activated() override;
    void on_deactivated() override;
    void on_frame(float delta) override;

    void Play();
    void Stop();
    // Adds n particles now (bounded by max_particles).
    void emit(int n);
    const std::vector<Particle>& particles() const { return particles_; }

    static void describe(Describer<ParticleEmitter>& d) {
        d.field("play_on_enable", &ParticleEmitter::play_on_enable);
        d.field("burst", &ParticleEmitter::burst);
        d.field("rate", &ParticleEmitter::rate);
        d.field("duration_s", &ParticleEmitter::duration_s);
        d.field("lifetime_s", &ParticleEmitter::lifetime_s);
        d.field("speed", &ParticleEmitter::speed);
        d.field("spread_deg", &ParticleEmitter::spread_deg);
        d.field("gravity", &ParticleEmitter::gravity);
        d.field("drag", &ParticleEmitter::drag);
        d.field("size", &ParticleEmitter::size);
        d.field("confetti", &ParticleEmitter::confetti);
        d.field("color", &ParticleEmitter::color);
        d.field("max_particles", &ParticleEmitter::max_particles);
        d.field("seed", &ParticleEmitter::seed);
        d.op("Play", &ParticleEmitter::Play);
        d.op("Stop", &ParticleEmitter::Stop);
    }

private:
    float next01();

    std::vector<Particle> particles_;
    std::uint64_t state_ = 1;
    float emit_left_s_ = 0;
    float emit_carry_ = 0;
};

}  // namespace platform
