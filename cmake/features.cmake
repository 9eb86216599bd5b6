# The optional parts of the build. Each is a setting of AUTO (the default), ON or OFF:
#   AUTO builds the part when what it needs is found, and leaves it out otherwise;
#   ON builds it, and fails the configure step, saying what to install, when that is missing;
#   OFF leaves it out.
# zq4_feature_summary() prints, at the end of configure, what is built and why a part is not.

# Declares the setting NAME (a cache entry) with its description.
function(zq4_feature name description)
  set(${name} AUTO CACHE STRING "${description}: AUTO, ON or OFF")
  set_property(CACHE ${name} PROPERTY STRINGS AUTO ON OFF)
endfunction()

# Whether the part NAME is asked for at all (ON or AUTO). Sets OUT in the caller's scope. A part
# that the caller has turned off itself (a plain variable over the setting) has its reason in
# the summary already.
function(zq4_feature_wanted name out)
  string(TOUPPER "${${name}}" value)
  if(value STREQUAL "AUTO" OR ${name})
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
    string(TOUPPER "$CACHE{${name}}" setting)
    if(NOT setting STREQUAL "AUTO" AND NOT setting)
      set_property(GLOBAL APPEND PROPERTY zq4_feature_lines "  ${name}: off (set so)")
    endif()
  endif()
endfunction()

# Decides the part NAME once its needs are looked for: FOUND tells whether they are there and
# MISSING names what to install otherwise. Sets NAME to ON or OFF in the caller's scope (as a
# plain variable, which the rest of that directory and the ones below it see).
macro(zq4_resolve_feature name found missing)
  string(TOUPPER "${${name}}" zq4_feature_value)
  if(zq4_feature_value STREQUAL "AUTO")
    set(zq4_feature_auto TRUE)
  else()
    set(zq4_feature_auto FALSE)
  endif()
  if(NOT zq4_feature_auto AND NOT ${name})
    set(${name} OFF)
  elseif(${found})
    set(${name} ON)
    set_property(GLOBAL APPEND PROPERTY zq4_feature_lines "  ${name}: on")
  elseif(zq4_feature_auto)
    set(${name} OFF)
    set_property(GLOBAL APPEND PROPERTY zq4_feature_lines "  ${name}: off (${missing} not found)")
  else()
    message(FATAL_ERROR "${name} is ON, but ${missing} is not found: install it, or configure "
      "with -D${name}=OFF (or AUTO to build without it)")
  endif()
endmacro()

function(zq4_feature_summary)
  get_property(lines GLOBAL PROPERTY zq4_feature_lines)
  string(REPLACE ";" "\n" text "${lines}")
  message(STATUS "Optional parts (AUTO, ON or OFF each):\n${text}")
endfunction()
