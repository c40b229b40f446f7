// Timed routines: C++20 coroutines that wait in scaled seconds.
//
//   platform::Routine Fade(float t) {
//       co_await platform::wait_seconds(t);   // holds while the time scale is 0
//       ...
//   }
//
// A Routine is started through its owning component (Component::start_routine),
// which hands it to the scene's scheduler; its first step runs at once.
#pragma once

#include "platform/core/coroutine.h"
#include <cstdint>
#include <exception>
#include <utility>

namespace platform {

using RoutineId = std::uint64_t;  // 0 is "no routine"

class Routine {
public:
    struct promise_type {
        float wait_s = 0;  // the wait asked for by the last co_await
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine{coroutine_handle<promise_type>::from_promise(*this)};
        }
        suspend_always initial_suspend() noexcept { return {}; }
        suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }

    explicit operator bool() const { return static_cast<bool>(h_); }
    Handle release() { return std::exchange(h_, {}); }

private:
    Handle h_;
};

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().wait_s = seconds; }
    void await_resume() const noexcept {}
};

// Waits `seconds` of scaled game time; 0 waits until the next frame.
inline WaitSeconds wait_seconds(float seconds) { return WaitSeconds{seconds}; }

}  // namespace platform
