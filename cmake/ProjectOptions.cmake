# Compile options every target of the project gets, set per target (never
# globally, so the libraries built from source for the phone build keep
# their own). RR_WERROR turns warnings into errors; CI turns it on for gcc.
option(RR_WERROR "Treat compiler warnings as errors" OFF)

function(rr_target_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  # Floating point exactly as written: no a * b + c fused into one rounding.
  # The x86-64 baseline has no fused multiply-add, so nothing changes there,
  # but g++ fuses by default wherever the target has one (an ARM phone, a
  # -march=native build), and then whether a small maths function is inlined
  # would change the simulation's bits. Runs stay comparable across builds.
  target_compile_options(${target} PRIVATE -ffp-contract=off)
  if(RR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(EMSCRIPTEN)
    # The game's errors are C++ exceptions; WebAssembly's own carry them.
    target_compile_options(${target} PUBLIC -fwasm-exceptions)
    # Its libc++ has coroutines only as <experimental/coroutine> (coroutine.h).
    target_compile_options(${target} PRIVATE -Wno-deprecated-experimental-coroutine)
    target_link_options(${target} PUBLIC -fwasm-exceptions)
  endif()
endfunction()
