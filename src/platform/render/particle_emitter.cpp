/*
 * Emits small tumbling particles in an object's frame and moves them until their lifetimes run
 * out. Play releases the burst at once and arms a timer; on_frame spends that timer on a steady
 * stream, then ages, moves and removes particles. Randomness comes from one seeded state that
 * on_created sets, so the same seed and calls repeat the same effect.
 */
#include "platform/render/particle_emitter.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"

namespace platform {

namespace {
const Vec3 kPalette[] = {{0.95f, 0.22f, 0.25f}, {1.0f, 0.82f, 0.15f}, {0.25f, 0.8f, 0.35f},
                         {0.2f, 0.55f, 0.98f},  {0.95f, 0.4f, 0.8f},  {1.0f, 0.55f, 0.1f}};
}  // namespace

// The top 24 bits divided by 2^24 fit a float exactly, so the result lies in 0..1 and never
// reaches 1.
float ParticleEmitter::next01() {
    // splitmix64: small, fast and the same everywhere.
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

// Going through uint32 keeps a negative seed from being sign-extended, and the + 1 gives seed 0
// the state 1.
void ParticleEmitter::on_created() { state_ = static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)) * 2654435761ull + 1; }

void ParticleEmitter::on_activated() {
    if (play_on_enable) Play();
}

void ParticleEmitter::on_deactivated() {
    particles_.clear();
    emit_left_s_ = 0;
    emit_carry_ = 0;
}

void ParticleEmitter::Play() {
    emit(burst);
    emit_left_s_ = std::max(0.0f, duration_s);
    emit_carry_ = 0;
}

// Ends the stream only: particles in flight live on, whereas on_deactivated also clears them.
void ParticleEmitter::Stop() {
    emit_left_s_ = 0;
    emit_carry_ = 0;
}

void ParticleEmitter::emit(int n) {
    const SceneObject& o = object();
    const Vec3 origin = o.position();
    const Quat rot = o.rotation();
    const float spread = std::clamp(spread_deg, 0.0f, 180.0f) * kPi / 180.0f;
    const int room = std::max(0, max_particles - static_cast<int>(particles_.size()));
    n = std::min(n, room);
    for (int i = 0; i < n; ++i) {
        Particle p;
        // A direction in the cone: uniform over the cap's area.
        const float cos_min = std::cos(spread);
        // cz is the share along the local up axis. A spread of 0 gives cos_min 1 and a straight
        // line up; 180 gives cos_min -1 and the whole sphere.
        const float cz = 1.0f - next01() * (1.0f - cos_min);
        const float sz = std::sqrt(std::max(0.0f, 1.0f - cz * cz));
        const float az = next01() * 2 * kPi;
        const Vec3 local{sz * std::cos(az), cz, sz * std::sin(az)};
        p.position = origin + rot * Vec3{(next01() - 0.5f) * size * 4, 0, (next01() - 0.5f) * size * 4};
        p.velocity = rot * local * (speed * (0.6f + 0.4f * next01()));
        p.color = confetti ? kPalette[static_cast<int>(next01() * 6) % 6] : color;
        p.spin_axis = normalized(Vec3{next01() - 0.5f, next01() - 0.5f, next01() - 0.5f} + Vec3{0, 0.01f, 0});
        p.spin_deg = next01() * 360;
        p.spin_speed = 180 + next01() * 540;
        p.size = size * (0.7f + 0.6f * next01());
        p.life_s = std::max(0.05f, lifetime_s) * (0.7f + 0.3f * next01());
        p.flutter = next01() * 2 * kPi;
        particles_.push_back(p);
    }
}

void ParticleEmitter::on_frame(float dt) {
    if (dt <= 0) return;
    if (emit_left_s_ > 0) {
        const float t = std::min(dt, emit_left_s_);
        emit_left_s_ -= dt;
        // The fraction is carried between frames, or low rates would emit nothing: 40 per second
        // at 1/60 s adds 0.67, so the first frame emits 0 and the second 1, with 0.33 kept.
        emit_carry_ += std::max(0.0f, rate) * t;
        const int n = static_cast<int>(emit_carry_);
        emit_carry_ -= static_cast<float>(n);
        if (n > 0) emit(n);
    }
    const float damp = std::exp(-std::max(0.0f, drag) * dt);
    for (Particle& p : particles_) {
        p.age_s += dt;
        p.velocity.y -= gravity * dt;
        p.velocity = p.velocity * damp;
        p.flutter += dt * 6.0f;
        const Vec3 sway{std::cos(p.flutter), 0, std::sin(p.flutter * 0.7f)};
        p.position += (p.velocity + sway * 0.6f) * dt;
        p.spin_deg = std::fmod(p.spin_deg + p.spin_speed * dt, 360.0f);
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age_s >= p.life_s; }),
                     particles_.end());
}

}  // namespace platform
