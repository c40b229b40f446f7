# Compile options every target of the project gets, set per target (never
# globally, so the libraries built from source for the phone build keep
# their own). RR_WERROR turns warnings into errors; CI turns it on for gcc.
option(RR_WERROR "Treat compiler warnings as errors" OFF)

function(rr_target_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(RR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
