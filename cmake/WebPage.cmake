# The browser build's page: RR_WEB_OUT (build-web/ by scripts/web.sh) gets
# index.html, index.js, index.wasm and index.data (the assets and the font,
# packed), and every file of web/ beside them. The page's shell is
# web/shell.html when the tree has one, else a plain one of the app's.
set(RR_WEB_OUT "${CMAKE_BINARY_DIR}/page" CACHE PATH "Where the page is written")
set(RR_WEB_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH "The widgets' font, packed with the page")

if(EXISTS "${CMAKE_SOURCE_DIR}/web/shell.html")
  set(shell "${CMAKE_SOURCE_DIR}/web/shell.html")
else()
  set(shell "${CMAKE_SOURCE_DIR}/app/web_shell.html")
endif()
set(pre_js "${CMAKE_SOURCE_DIR}/src/platform/window/browser_page.js")
file(GLOB_RECURSE packed_assets CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")

add_executable(ragdoll-rush-web app/web_main.cpp)
target_link_libraries(ragdoll-rush-web PRIVATE game_game platform::window)
rr_target_options(ragdoll-rush-web)
set_target_properties(ragdoll-rush-web PROPERTIES OUTPUT_NAME index SUFFIX ".html"
  RUNTIME_OUTPUT_DIRECTORY "${RR_WEB_OUT}" LINK_DEPENDS "${shell};${pre_js};${packed_assets}")
target_link_options(ragdoll-rush-web PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  # A phone counts the heap the page asks for: it starts at what a race needs
  # (about 23 MB headless) with room to spare, and grows only when asked.
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sENVIRONMENT=web
  # Debian's Emscripten cannot run its HTML minifier; the page is small anyway.
  -sMINIFY_HTML=0
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free"
  "-sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString"
  # What SDL's Web Audio backend calls from its JavaScript.
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/app/web_sdl_js_functions.json"
  "SHELL:--pre-js ${pre_js}"
  "SHELL:--shell-file ${shell}"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${RR_WEB_FONT}@/fonts/DejaVuSans.ttf")

# WebKit's first WebAssembly tier lets an exception thrown under an indirect
# call pass the try around that call, so the game's catch never sees it:
# each such call goes through a direct call (scripts/wasm_try_calls.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(TARGET ragdoll-rush-web POST_BUILD
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/scripts/wasm_try_calls.py"
    "${RR_WEB_OUT}/index.wasm" "${RR_WEB_OUT}/index.wasm")

# Every other file of web/ (the manifest, the service worker, the icons...).
file(GLOB web_items CONFIGURE_DEPENDS LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/web/*")
foreach(item ${web_items})
  get_filename_component(name "${item}" NAME)
  if(name STREQUAL "shell.html")
    continue()
  endif()
  if(IS_DIRECTORY "${item}")
    add_custom_command(TARGET ragdoll-rush-web POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${item}" "${RR_WEB_OUT}/${name}")
  else()
    add_custom_command(TARGET ragdoll-rush-web POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${item}" "${RR_WEB_OUT}/${name}")
  endif()
endforeach()

# The heaviest course's frame as WebAssembly under node (headless, the files
# read from the disk), to set beside the native benchmark of the same name:
#   node --no-liftoff build-web-tree/bin/gameplay_content_wasm.js --benchmark_filter=HeaviestCourseFrame
# (--no-liftoff: optimised code from the first frame, as in a page that has
# played a while; without it the first case also times node's tier-up.)
if(RR_BUILD_BENCH)
  add_executable(gameplay_content_wasm bench/gameplay_content.cpp)
  target_include_directories(gameplay_content_wasm PRIVATE bench)
  target_compile_definitions(gameplay_content_wasm PRIVATE RR_ASSET_DIR="${CMAKE_SOURCE_DIR}/assets"
    RR_NAVCACHE_DIR="${CMAKE_BINARY_DIR}/navcache")
  target_link_libraries(gameplay_content_wasm PRIVATE game_game benchmark::benchmark)
  rr_target_options(gameplay_content_wasm)
  set_target_properties(gameplay_content_wasm PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  target_link_options(gameplay_content_wasm PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=268435456 -sEXIT_RUNTIME=1)
endif()
