# The build settings check (cmake/BuildSettings.cmake), run in script mode:
#   cmake -DRR_SOURCE_DIR=<source> -DRR_WORK_DIR=<scratch folder> [-DRR_CXX=<compiler>] -P build_settings_test.cmake
# Each case writes config/build_settings.json with one setting spoiled and
# expects the writing of the header to stop with the file, the setting and
# what is wrong; the shipped settings must give a header that compiles.
# Called with -DRR_SETTINGS=<json> -DRR_HEADER=<header>, it only writes the
# header (the cases run it so, one cmake process each).
cmake_minimum_required(VERSION 3.20)

if(DEFINED RR_SETTINGS)
  include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/BuildSettings.cmake)
  rr_write_build_settings(${RR_SETTINGS} ${RR_HEADER})
  return()
endif()

foreach(var RR_SOURCE_DIR RR_WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_settings_test.cmake: -D${var}=... is needed")
  endif()
endforeach()
file(REMOVE_RECURSE ${RR_WORK_DIR})
file(MAKE_DIRECTORY ${RR_WORK_DIR})
file(READ ${RR_SOURCE_DIR}/config/build_settings.json shipped)
set(failures 0)

# Writes `json` as a settings file and runs the header writing on it.
function(write_header name json rc_out err_out header_out)
  set(settings ${RR_WORK_DIR}/${name}.json)
  set(header ${RR_WORK_DIR}/${name}/build_settings.h)
  file(WRITE ${settings} "${json}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DRR_SETTINGS=${settings} -DRR_HEADER=${header} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
  string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}")  # CMake wraps its messages
  set(${rc_out} "${rc}" PARENT_SCOPE)
  set(${err_out} "${err}" PARENT_SCOPE)
  set(${header_out} "${header}" PARENT_SCOPE)
endfunction()

# Whether the header compiles (true when no compiler was given).
function(header_compiles header out)
  set(${out} TRUE PARENT_SCOPE)
  if(DEFINED RR_CXX AND NOT RR_CXX STREQUAL "")
    execute_process(COMMAND ${RR_CXX} -std=c++20 -fsyntax-only -x c++ ${header}
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      set(${out} FALSE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# name | setting | its new JSON value | a piece of the error expected
set(cases
  [=[newline|rewarded_keywords|"rewarded,\nvideo"|setting 'rewarded_keywords' must not hold control characters: it holds a newline]=]
  [=[carriage return|store_page_url|"https://example.com/store\r"|setting 'store_page_url' must not hold control characters: it holds a carriage return]=]
  [=[tab|privacy_policy_url|"https://example.com/\tprivacy"|setting 'privacy_policy_url' must not hold control characters: it holds a tab]=]
  [=[escape|rewarded_keywords|"video\u001bX"|setting 'rewarded_keywords' must not hold control characters: it holds the control character 27]=]
  [=[delete|rewarded_keywords|"video\u007f"|setting 'rewarded_keywords' must not hold control characters: it holds the control character 127]=]
  [=[nul|rewarded_keywords|"video\u0000more"|setting 'rewarded_keywords' must not hold control characters: it holds a NUL]=]
  [=[number|rewarded_keywords|5|setting 'rewarded_keywords' must be a text, got a JSON NUMBER]=]
  [=[half a race|full_screen_ad_free_races|1.5|setting 'full_screen_ad_free_races' must be a whole number from 0 to 1000, got 1.5]=]
  [=[races as a text|full_screen_ad_free_races|"2"|setting 'full_screen_ad_free_races' must be a whole number from 0 to 1000, got 2]=]
  [=[negative stars|stars_for_win|-5|setting 'stars_for_win' must be a whole number from 0 to 1000, got -5]=]
  [=[stars past the limit|stars_for_first_win|100000|setting 'stars_for_first_win' must be a whole number from 0 to 1000, got 100000]=]
  [=[object|developer_page_url|{"url": "https://example.com"}|setting 'developer_page_url' must be a text, got a JSON OBJECT]=]
  [=[not an address|developer_page_url|"example.com"|setting 'developer_page_url' must be an http or https address]=]
  [=[short ad unit|banner_ad_unit|"0be8a493"|setting 'banner_ad_unit' must be 32 lowercase hexadecimal characters, got 8]=]
  [=[ad unit with a newline|rewarded_ad_unit|"081e032a51f2195fd33547ad62acf6d\n"|setting 'rewarded_ad_unit' must not hold control characters: it holds a newline]=]
  [=[pacing as a text|full_screen_ad_interval_s|"90"|setting 'full_screen_ad_interval_s' must be a number of seconds, got a JSON STRING]=]
  [=[negative pacing|first_full_screen_ad_after_s|-5|setting 'first_full_screen_ad_after_s' must be a number of seconds from 0 to 86400, got -5]=]
  [=[pacing of a year|full_screen_ad_interval_s|31536000|setting 'full_screen_ad_interval_s' must be a number of seconds from 0 to 86400, got 31536000]=]
)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 key)
  list(GET parts 2 value)
  list(GET parts 3 expect)
  string(MAKE_C_IDENTIFIER "${name}" id)
  string(JSON json SET "${shipped}" ${key} "${value}")
  write_header(${id} "${json}" rc err header)
  set(file ${RR_WORK_DIR}/${id}.json)
  if(rc EQUAL 0)
    header_compiles(${header} compiles)
    if(compiles)
      set(compiles "it compiles")
    else()
      set(compiles "it does not compile")
    endif()
    message(SEND_ERROR "case '${name}': the settings were taken and a header written (${compiles}); expected: ${expect}")
    math(EXPR failures "${failures} + 1")
  else()
    string(FIND "${err}" "${file}: ${expect}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "case '${name}': expected '${file}: ${expect}', got:\n${err}")
      math(EXPR failures "${failures} + 1")
    else()
      message(STATUS "case '${name}': stopped as expected")
    endif()
  endif()
endforeach()

# A missing setting and a file that is not JSON.
string(JSON json REMOVE "${shipped}" store_page_url)
write_header(missing "${json}" rc err header)
if(rc EQUAL 0 OR NOT err MATCHES "missing.json: setting 'store_page_url': ")
  message(SEND_ERROR "case 'missing': expected the missing setting named, got:\n${err}")
  math(EXPR failures "${failures} + 1")
endif()
write_header(not_json "{\"store_page_url\": " rc err header)
if(rc EQUAL 0 OR NOT err MATCHES "not_json.json: not valid JSON")
  message(SEND_ERROR "case 'not JSON': expected 'not valid JSON', got:\n${err}")
  math(EXPR failures "${failures} + 1")
endif()

# The shipped settings, and texts that only need escaping, give a header that compiles.
foreach(name shipped escaped)
  if(name STREQUAL "shipped")
    set(json "${shipped}")
  else()
    string(JSON json SET "${shipped}" rewarded_keywords [=["say \"hi\" \\ back"]=])
  endif()
  write_header(${name} "${json}" rc err header)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "case '${name}': the settings were refused:\n${err}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  header_compiles(${header} compiles)
  if(NOT compiles)
    message(SEND_ERROR "case '${name}': the header written does not compile")
    math(EXPR failures "${failures} + 1")
  endif()
  file(READ ${header} text)
  if(name STREQUAL "shipped" AND NOT text MATCHES "kFirstFullScreenAdAfterSeconds = 60;.*kFullScreenAdIntervalSeconds = 120;.*kFullScreenAdFreeRaces = 2;")
    message(SEND_ERROR "case 'shipped': the pacing is not in the header:\n${text}")
    math(EXPR failures "${failures} + 1")
  endif()
  if(name STREQUAL "escaped" AND NOT text MATCHES [=[kRewardedKeywords\[\] = "say \\"hi\\" \\\\ back";]=])
    message(SEND_ERROR "case 'escaped': the header holds:\n${text}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} build settings case(s) failed")
endif()
message(STATUS "every build settings case passed")
