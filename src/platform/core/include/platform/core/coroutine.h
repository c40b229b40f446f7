// The coroutine support of whichever standard library the compiler has:
// <coroutine> where it is there, else the older <experimental/coroutine>
// (the libc++ of some WebAssembly toolchains). Code names them as
// platform::coroutine_handle and platform::suspend_always.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace platform {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace platform
#else
#include <experimental/coroutine>
namespace platform {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace platform
#endif
