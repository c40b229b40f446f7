#include "platform/core/scheduler.h"

#include <algorithm>
#include <exception>

#include "platform/core/component.h"
#include "platform/services/debug_log.h"

namespace platform {

Scheduler::~Scheduler() {
    for (auto& e : entries_) {
        if (e->handle) e->handle.destroy();
    }
}

RoutineId Scheduler::start(Component& owner, Routine routine, std::string_view name, float now) {
    if (!routine) return 0;
    auto e = std::make_unique<Entry>();
    e->id = next_id_++;
    e->owner = owner.weak_from_this();
    e->name = std::string(name);
    e->handle = routine.release();
    Entry& ref = *e;
    entries_.push_back(std::move(e));
    const RoutineId id = ref.id;
    // The first step runs inside the call that starts the routine. The entry
    // may move in memory if the step starts further routines, so look it up again.
    Entry* self = nullptr;
    for (auto& p : entries_) {
        if (p->id == id) self = p.get();
    }
    if (self && !step(*self, now)) finish(*self);
    return id;
}

bool Scheduler::step(Entry& e, float now) {
    e.running = true;
    e.handle.promise().wait_s = 0;
    e.handle.resume();
    e.running = false;
    if (auto err = e.handle.promise().error) {
        e.handle.promise().error = nullptr;
        if (log_) {
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& ex) {
                log_->write(std::string("routine '") + e.name + "' stopped by an error: " + ex.what());
            } catch (...) {
                log_->write(std::string("routine '") + e.name + "' stopped by an error");
            }
        }
        return false;
    }
    if (e.stopped || e.handle.done()) return false;
    e.wake = now + e.handle.promise().wait_s;
    return true;
}

void Scheduler::finish(Entry& e) {
    if (e.handle) {
        e.handle.destroy();
        e.handle = {};
    }
    e.stopped = true;
}

void Scheduler::stop(Component& owner, std::string_view name) {
    for (auto& e : entries_) {
        if (e->stopped || e->name != name) continue;
        if (e->owner.lock().get() != &owner) continue;
        e->stopped = true;
        if (!e->running) finish(*e);
    }
}

void Scheduler::stop(RoutineId id) {
    for (auto& e : entries_) {
        if (e->id != id || e->stopped) continue;
        e->stopped = true;
        if (!e->running) finish(*e);
    }
}

void Scheduler::stop_all(const Component& owner) {
    for (auto& e : entries_) {
        if (e->stopped) continue;
        auto o = e->owner.lock();
        if (o && o.get() != &owner) continue;
        e->stopped = true;
        if (!e->running) finish(*e);
    }
}

bool Scheduler::running(RoutineId id) const {
    for (auto& e : entries_) {
        if (e->id == id) return !e->stopped;
    }
    return false;
}

int Scheduler::count(const Component& owner, std::string_view name) const {
    int n = 0;
    for (auto& e : entries_) {
        if (!e->stopped && e->name == name && e->owner.lock().get() == &owner) ++n;
    }
    return n;
}

void Scheduler::resume_due(float now) {
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Entry& e = *entries_[i];
        if (e.stopped) continue;
        auto owner = e.owner.lock();
        if (!owner || !owner->live()) {
            finish(e);
            continue;
        }
        if (now < e.wake) continue;
        if (!step(*entries_[i], now)) finish(*entries_[i]);
    }
    compact();
}

void Scheduler::compact() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const std::unique_ptr<Entry>& e) { return e->stopped && !e->running; }),
                   entries_.end());
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(),
                                [](const Call& c) { return c.cancelled || c.owner.expired(); }),
                 calls_.end());
}

void Scheduler::invoke(Component& owner, std::string_view op, float due, float period) {
    calls_.push_back(Call{owner.weak_from_this(), std::string(op), due, period, false});
}

void Scheduler::cancel_invoke(const Component& owner, std::string_view op) {
    for (auto& c : calls_) {
        if (c.op == op && c.owner.lock().get() == &owner) c.cancelled = true;
    }
}

void Scheduler::cancel_all_invokes(const Component& owner) {
    for (auto& c : calls_) {
        if (c.owner.lock().get() == &owner) c.cancelled = true;
    }
}

bool Scheduler::invoking(const Component& owner, std::string_view op) const {
    for (auto& c : calls_) {
        if (!c.cancelled && c.op == op && c.owner.lock().get() == &owner) return true;
    }
    return false;
}

void Scheduler::run_due_calls(float now) {
    const std::size_t n = calls_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (calls_[i].cancelled) continue;
        auto owner = calls_[i].owner.lock();
        if (!owner) {
            calls_[i].cancelled = true;
            continue;
        }
        if (now < calls_[i].due) continue;
        const std::string op = calls_[i].op;
        if (calls_[i].period < 0) {
            calls_[i].cancelled = true;
        } else {
            calls_[i].due += calls_[i].period;
        }
        owner->call(op);  // may add or cancel calls; indices stay valid (push_back may move, re-index)
    }
    compact();
}

}  // namespace platform
