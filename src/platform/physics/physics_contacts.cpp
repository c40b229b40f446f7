// Contact reports: the pairs Bullet keeps touching after a step, compared
// with the last step's, give the enter and exit reports, handed to both
// objects in their creation order (see physics_world.h).
#include <algorithm>

#include "physics_world_impl.h"
#include "platform/core/component.h"

namespace platform {

using physics::EventKind;

// The pairs touching after this step into `raw`, and, when they differ
// from the last step's, the reports they give into `events`.
void PhysicsWorld::Impl::collect_contacts() {
    take_pairs();
    events.clear();
    if (raw == prev_raw) return;  // the usual step: the same pairs in the same order
    compare_pairs();
    order_events();
}

// Every manifold with a contact point, as a pair of presences (low first).
void PhysicsWorld::Impl::take_pairs() {
    raw.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        std::uint32_t a = static_cast<std::uint32_t>(m->getBody0()->getUserIndex());
        std::uint32_t b = static_cast<std::uint32_t>(m->getBody1()->getUserIndex());
        std::uint32_t pa = static_cast<std::uint32_t>(m->getBody0()->getUserIndex2());
        std::uint32_t pb = static_cast<std::uint32_t>(m->getBody1()->getUserIndex2());
        if (pa > pb) {
            std::swap(a, b);
            std::swap(pa, pb);
        }
        raw.push_back({(static_cast<std::uint64_t>(pa) << 32) | pb, a, b});
    }
}

// This step's pairs against the last step's, both by key: a new pair
// enters, a trigger pair gone exits.
void PhysicsWorld::Impl::compare_pairs() {
    sorted = raw;
    std::sort(sorted.begin(), sorted.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::size_t i = 0, j = 0;
    auto is_trigger = [](const Pair& p) { return ((p.part_lo | p.part_hi) & 1) != 0; };
    auto presences = [](const Pair& p, std::uint32_t& lo, std::uint32_t& hi) {
        lo = static_cast<std::uint32_t>(p.key >> 32);
        hi = static_cast<std::uint32_t>(p.key & 0xffffffffu);
    };
    while (i < sorted.size() || j < prev_sorted.size()) {
        if (j == prev_sorted.size() || (i < sorted.size() && sorted[i].key < prev_sorted[j].key)) {
            const Pair& p = sorted[i++];
            std::uint32_t lo, hi;
            presences(p, lo, hi);
            events.push_back({p.part_lo, p.part_hi, lo, hi,
                              is_trigger(p) ? EventKind::TriggerEnter : EventKind::CollisionEnter});
        } else if (i == sorted.size() || prev_sorted[j].key < sorted[i].key) {
            const Pair& p = prev_sorted[j++];
            std::uint32_t lo, hi;
            presences(p, lo, hi);
            // Parts that left the world (switched off, hidden) end without an exit.
            if (is_trigger(p) && part(p.part_lo).presence == lo && part(p.part_hi).presence == hi)
                events.push_back({p.part_lo, p.part_hi, lo, hi, EventKind::TriggerExit});
        } else {
            ++i;
            ++j;
        }
    }
    prev_sorted.swap(sorted);
}

// Reports go out by the objects' creation order.
void PhysicsWorld::Impl::order_events() {
    for (Event& ev : events) {
        ev.id_a = entries[ev.part_a >> 1].object->id();
        ev.id_b = entries[ev.part_b >> 1].object->id();
        if (ev.id_a > ev.id_b) {
            std::swap(ev.part_a, ev.part_b);
            std::swap(ev.presence_a, ev.presence_b);
            std::swap(ev.id_a, ev.id_b);
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        return x.id_a != y.id_a ? x.id_a < y.id_a : x.id_b < y.id_b;
    });
}

// Both sides still in the world as they were, and both objects live.
bool PhysicsWorld::Impl::still_valid(const Event& ev) {
    if (!dirty.empty()) flush();
    const Part& a = part(ev.part_a);
    const Part& b = part(ev.part_b);
    if (a.presence != ev.presence_a || b.presence != ev.presence_b) return false;
    return entries[ev.part_a >> 1].object->live() && entries[ev.part_b >> 1].object->live();
}

void PhysicsWorld::Impl::deliver(const Event& ev, std::uint32_t to, std::uint32_t from) {
    if (!still_valid(ev)) return;
    SceneObject& self = *entries[to >> 1].object;
    SceneObject& other = *entries[from >> 1].object;
    for (std::size_t i = 0; i < self.components().size(); ++i) {
        if (i > 0 && !still_valid(ev)) return;
        Component& c = *self.components()[i];
        switch (ev.kind) {
            case EventKind::TriggerEnter: c.on_trigger_enter(other); break;
            case EventKind::TriggerExit: c.on_trigger_exit(other); break;
            case EventKind::CollisionEnter: c.on_collision_enter(other); break;
        }
    }
}

void PhysicsWorld::Impl::dispatch() {
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event ev = events[i];
        deliver(ev, ev.part_a, ev.part_b);
        deliver(ev, ev.part_b, ev.part_a);
    }
    events.clear();
}

}  // namespace platform
