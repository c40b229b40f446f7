// Golden determinism: the same headless run gives the same state, in this
// build and in every later one, until a change means it to differ.
//
// Two runs are hashed: the shipped game (seed 1, course 10 started from its
// card, the fly-over skipped, the autoplay bot racing for a fixed number of
// frames) and the physics workload's pile of 500 capsules. The hash covers
// every object still in the scene, in creation order: its name, its own
// active flag and liveness, and the exact bits of its local position and
// rotation; then the game clock.
//
// When a change alters the simulation on purpose, run this test, take the
// new hash from its failure message and write it below in the same commit,
// saying in the commit message why the run now differs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "physics_pile.h"
#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace {

// The shipped game's course 10 raced by the bot, seed 1, 1500 frames.
constexpr std::uint64_t kCourseRunHash = 0x83250153387d0ad3ull;
// The workload pile of 500 capsules, 600 frames after it is built.
constexpr std::uint64_t kPileHash = 0xe01124b4e1a40899ull;

class Fnv {
public:
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 0x100000001b3ull;
    }
    void f(float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        bytes(&u, sizeof u);
    }
    void text(const std::string& s) { bytes(s.data(), s.size() + 1); }
    void flag(bool b) { bytes(&b, 1); }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

std::uint64_t scene_hash(const platform::Scene& scene) {
    Fnv h;
    for (const auto& o : scene.objects()) {
        if (o->destroyed()) continue;
        h.text(o->name());
        h.flag(o->active_self());
        h.flag(o->live());
        const platform::Vec3 p = o->local_position();
        const platform::Quat q = o->local_rotation();
        for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) h.f(v);
    }
    h.f(scene.clock().time);
    return h.value();
}

std::string hex(std::uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%016llxull", static_cast<unsigned long long>(v));
    return buf;
}

TEST(GoldenRun, ShippedCourseRacedByTheBotHashesAsCommitted) {
    game::GameOptions options;
    options.seed = 1;
    game::Game game(options);
    game.boot_to_gameplay();
    game.start_course(10);
    game.frames(1500);
    const std::uint64_t got = scene_hash(game.scene());
    EXPECT_EQ(got, kCourseRunHash) << "course 10 with the bot now hashes " << hex(got);
}

TEST(GoldenRun, PhysicsPileHashesAsCommitted) {
    physics_pile::Pile pile(500);
    for (int f = 0; f < 600; ++f) pile.frame();
    Fnv h;
    h.bytes(&"pile", 5);
    const std::uint64_t scene = scene_hash(pile.scene());
    h.bytes(&scene, sizeof scene);
    for (int n : {pile.enters(), pile.exits(), pile.alive()}) h.bytes(&n, sizeof n);
    const std::uint64_t got = h.value();
    EXPECT_EQ(got, kPileHash) << "the physics pile now hashes " << hex(got) << " (enters " << pile.enters()
                              << ", exits " << pile.exits() << ", alive " << pile.alive() << ")";
}

}  // namespace
