# Build settings: config/build_settings.json holds the build's link addresses
# and ad units. rr_build_settings(<target>) turns it into
# ${CMAKE_BINARY_DIR}/generated/build_settings.h, a header of constexpr
# strings in namespace build_settings, and puts it on <target>'s include
# path as "build_settings.h". Editing the JSON re-runs the configure step.
# A setting that is missing or malformed stops the configure step with the
# file, the setting and what it must be.

function(rr_build_settings target)
  set(file ${CMAKE_SOURCE_DIR}/config/build_settings.json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} json)
  set(body "")
  foreach(pair
      "kDeveloperPageUrl:developer_page_url:url"
      "kStorePageUrl:store_page_url:url"
      "kPrivacyPolicyUrl:privacy_policy_url:url"
      "kBannerAdUnit:banner_ad_unit:ad_unit"
      "kInterstitialAdUnit:interstitial_ad_unit:ad_unit"
      "kRewardedAdUnit:rewarded_ad_unit:ad_unit"
      "kRewardedKeywords:rewarded_keywords:text")
    string(REPLACE ":" ";" parts "${pair}")
    list(GET parts 0 cxx_name)
    list(GET parts 1 json_key)
    list(GET parts 2 check)
    string(JSON value ERROR_VARIABLE json_error GET "${json}" ${json_key})
    if(json_error)
      message(FATAL_ERROR "${file}: setting '${json_key}': ${json_error}")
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
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/build_settings.h CONTENT
"// Generated from config/build_settings.json by CMake; edit that file instead.
#pragma once

namespace build_settings {

@body@
}  // namespace build_settings
" @ONLY)
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()
