# Build settings: config/build_settings.json holds the build's link addresses,
# ad units, full-screen ad pacing and the stars a race earns. rr_build_settings(<target>) turns it
# into ${CMAKE_BINARY_DIR}/generated/build_settings.h, a header of constexpr
# strings (and numbers of seconds) in namespace build_settings, and puts it on <target>'s include
# path as "build_settings.h". Editing the JSON re-runs the configure step.
# A setting that is missing or malformed stops the configure step with the
# file, the setting and what it must be: every setting is a JSON text with no
# control characters (a newline, a tab, ...: they would break the header's
# string literals), the addresses are http or https, the ad units 32
# lowercase hexadecimal characters; the pacing settings are JSON numbers of
# seconds from 0 to 86400, written as digits with an optional fraction; the
# ad-free races and the stars for a finish, a win, a first win and a new
# best whole numbers from 0 to 1000.
#
# rr_write_build_settings(<json file> <header>) is the check and the writing
# alone; it also runs in script mode (cmake -P), which tests/cmake uses.

# Names the first control character in `value` (in `out`), or leaves it empty.
function(rr_build_setting_control_character value out)
  set(found "")
  foreach(code RANGE 1 31)
    string(ASCII ${code} ch)
    string(FIND "${value}" "${ch}" at)
    if(NOT at EQUAL -1)
      if(code EQUAL 10)
        set(found "a newline")
      elseif(code EQUAL 13)
        set(found "a carriage return")
      elseif(code EQUAL 9)
        set(found "a tab")
      else()
        set(found "the control character ${code}")
      endif()
      break()
    endif()
  endforeach()
  if(found STREQUAL "")
    string(ASCII 127 del)
    string(FIND "${value}" "${del}" at)
    if(NOT at EQUAL -1)
      set(found "the control character 127")
    endif()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(rr_write_build_settings file output)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file}: the build settings file does not exist")
  endif()
  file(READ "${file}" json)
  string(JSON top ERROR_VARIABLE json_error TYPE "${json}")
  if(json_error)
    message(FATAL_ERROR "${file}: not valid JSON: ${json_error}")
  endif()
  if(NOT top STREQUAL "OBJECT")
    message(FATAL_ERROR "${file}: the top level must be an object of setting: text")
  endif()
  set(body "")
  foreach(pair
      "kDeveloperPageUrl:developer_page_url:url"
      "kStorePageUrl:store_page_url:url"
      "kPrivacyPolicyUrl:privacy_policy_url:url"
      "kBannerAdUnit:banner_ad_unit:ad_unit"
      "kInterstitialAdUnit:interstitial_ad_unit:ad_unit"
      "kRewardedAdUnit:rewarded_ad_unit:ad_unit"
      "kRewardedKeywords:rewarded_keywords:text"
      "kFirstFullScreenAdAfterSeconds:first_full_screen_ad_after_s:seconds"
      "kFullScreenAdIntervalSeconds:full_screen_ad_interval_s:seconds"
      "kFullScreenAdFreeRaces:full_screen_ad_free_races:count"
      "kStarsForFinish:stars_for_finish:count"
      "kStarsForWin:stars_for_win:count"
      "kStarsForFirstWin:stars_for_first_win:count"
      "kStarsForNewBest:stars_for_new_best:count")
    string(REPLACE ":" ";" parts "${pair}")
    list(GET parts 0 cxx_name)
    list(GET parts 1 json_key)
    list(GET parts 2 check)
    string(JSON type ERROR_VARIABLE json_error TYPE "${json}" ${json_key})
    if(json_error)
      message(FATAL_ERROR "${file}: setting '${json_key}': ${json_error}")
    endif()
    if(check STREQUAL "count")
      string(JSON value ERROR_VARIABLE json_error GET "${json}" ${json_key})
      if(NOT type STREQUAL "NUMBER" OR NOT value MATCHES "^[0-9]+$" OR value GREATER 1000)
        message(FATAL_ERROR "${file}: setting '${json_key}' must be a whole number from 0 to 1000, got ${value}")
      endif()
      string(APPEND body "inline constexpr int ${cxx_name} = ${value};\n")
      continue()
    endif()
    if(check STREQUAL "seconds")
      if(NOT type STREQUAL "NUMBER")
        message(FATAL_ERROR "${file}: setting '${json_key}' must be a number of seconds, got a JSON ${type}")
      endif()
      string(JSON value GET "${json}" ${json_key})
      if(NOT value MATCHES "^[0-9]+(\\.[0-9]+)?$")
        message(FATAL_ERROR "${file}: setting '${json_key}' must be a number of seconds from 0 to 86400, got ${value}")
      endif()
      string(REGEX REPLACE "\\..*$" "" whole "${value}")
      string(LENGTH "${whole}" whole_length)
      if(whole_length GREATER 5 OR whole GREATER 86400)
        message(FATAL_ERROR "${file}: setting '${json_key}' must be a number of seconds from 0 to 86400, got ${value}")
      endif()
      string(APPEND body "inline constexpr double ${cxx_name} = ${value};\n")
      continue()
    endif()
    if(NOT type STREQUAL "STRING")
      message(FATAL_ERROR "${file}: setting '${json_key}' must be a text, got a JSON ${type}")
    endif()
    string(JSON value GET "${json}" ${json_key})
    # CMake's own strings end at a NUL, so look for one in the file's text.
    if(json MATCHES "\"${json_key}\"[ \t\r\n]*:[ \t\r\n]*\"([^\"\\\\]|\\\\[^u]|\\\\u[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F])*\\\\u0000")
      message(FATAL_ERROR "${file}: setting '${json_key}' must not hold control characters: it holds a NUL (\\u0000)")
    endif()
    rr_build_setting_control_character("${value}" control)
    if(NOT control STREQUAL "")
      message(FATAL_ERROR "${file}: setting '${json_key}' must not hold control characters: it holds ${control}")
    endif()
    if(check STREQUAL "ad_unit" AND NOT value MATCHES "^[0-9a-f]+$")
      message(FATAL_ERROR "${file}: setting '${json_key}' must be 32 lowercase hexadecimal characters, got '${value}'")
    endif()
    string(LENGTH "${value}" value_length)
    if(check STREQUAL "ad_unit" AND NOT value_length EQUAL 32)
      message(FATAL_ERROR "${file}: setting '${json_key}' must be 32 lowercase hexadecimal characters, got ${value_length}")
    endif()
    if(check STREQUAL "url" AND NOT value MATCHES "^https?://")
      message(FATAL_ERROR "${file}: setting '${json_key}' must be an http or https address, got '${value}'")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(APPEND body "inline constexpr char ${cxx_name}[] = \"${value}\";\n")
  endforeach()
  file(CONFIGURE OUTPUT "${output}" CONTENT
"// Generated from config/build_settings.json by CMake; edit that file instead.
#pragma once

namespace build_settings {

@body@
}  // namespace build_settings
" @ONLY)
endfunction()

function(rr_build_settings target)
  set(file ${CMAKE_SOURCE_DIR}/config/build_settings.json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  rr_write_build_settings(${file} ${CMAKE_BINARY_DIR}/generated/build_settings.h)
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()
