# Links go downwards only: programs -> their shared libraries -> the result and flat interface
# -> chassis -> serial link and framing -> common. Each entry of the list below is one level
# (targets separated by "|"), lowest first; a target may link its own level and lower ones,
# never a higher one. zq4_check_dependency_direction() fails the configure step on a link that
# points up, naming it.

set(zq4_dependency_levels
  "zq4_common"
  "zq4_can|zq4_serial|zq4-guardian"
  "zq4_chassis"
  "zq4_api_internal|zq4"
  "zq4_path"
  "zq4_app_common|zq4_sim|zq4_gamepad_logic|zq4_gamepad"
  "zq4ctl_core|tovrig_panel|zq4_ros_messages|zq4_ros_core"
  "zq4ctl|zq4-sim|tovrig|zq4-ros"
)

function(zq4_check_dependency_direction)
  set(level 0)
  foreach(entry IN LISTS zq4_dependency_levels)
    string(REPLACE "|" ";" targets "${entry}")
    foreach(target IN LISTS targets)
      set(level_of_${target} ${level})
    endforeach()
    math(EXPR level "${level} + 1")
  endforeach()

  set(wrong "")
  foreach(entry IN LISTS zq4_dependency_levels)
    string(REPLACE "|" ";" targets "${entry}")
    foreach(target IN LISTS targets)
      if(NOT TARGET ${target})
        continue()
      endif()
      get_target_property(type ${target} TYPE)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND links ${interface})
      endif()
      foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<(BUILD_INTERFACE|LINK_ONLY):(.*)>$" "\\2" link "${link}")
        if(DEFINED level_of_${link} AND level_of_${link} GREATER level_of_${target})
          string(APPEND wrong "\n  ${target} links ${link}, which lies above it")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(wrong)
    message(FATAL_ERROR "Links must point downwards (cmake/dependency_direction.cmake):${wrong}")
  endif()
endfunction()
