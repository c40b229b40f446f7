# The browser build (Emscripten): the libraries come from RR_WEB_LIBS, the
# folder scripts/web_libs.sh builds them into, under the same target names the
# desktop build finds on the system, so the engine's own CMake files stay one.
set(RR_WEB_LIBS "" CACHE PATH "The folder of the libraries built for the browser (scripts/web_libs.sh)")
if(NOT RR_WEB_LIBS OR NOT EXISTS "${RR_WEB_LIBS}/.complete")
  message(FATAL_ERROR "RR_WEB_LIBS must name the folder scripts/web_libs.sh built (got '${RR_WEB_LIBS}')")
endif()

# rr_web_library(<target> <include dirs> <libraries...>)
function(rr_web_library target includes)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set(libs "")
  foreach(name ${ARGN})
    list(APPEND libs "${RR_WEB_LIBS}/lib/lib${name}.a")
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${includes}" INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

set(inc "${RR_WEB_LIBS}/include")
rr_web_library(PkgConfig::BULLET "${inc}/bullet" BulletDynamics BulletCollision LinearMath)
rr_web_library(PkgConfig::SDL2 "${inc}" SDL2)
rr_web_library(PkgConfig::IMGUI "${inc}/imgui;${inc}" imgui)
rr_web_library(SQLite::SQLite3 "${inc}" sqlite3)
rr_web_library(nlohmann_json::nlohmann_json "${inc}")
rr_web_library(Recast "${inc}" Recast)
rr_web_library(Detour "${inc}" Detour)
rr_web_library(DetourCrowd "${inc}" DetourCrowd)
rr_web_library(benchmark::benchmark "${inc}" benchmark)
# WebGL comes with the link options; Emscripten's runtime has no threads here.
add_library(OpenGL::GL INTERFACE IMPORTED GLOBAL)
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
