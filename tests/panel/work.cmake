# Panel behaviour: connection, status, command mode, execution and joystick.
set(_work_dialog ${PROJECT_SOURCE_DIR}/panel/main_dialog)

# Rules that need no widgets.
add_executable(work_logic_test
  work_logic_test.cpp
  ${_work_dialog}/command_logic.cpp
  ${_work_dialog}/connection_logic.cpp
  ${_work_dialog}/joystick_logic.cpp
  ${_work_dialog}/status_logic.cpp)
target_include_directories(work_logic_test PRIVATE ${_work_dialog})
target_link_libraries(work_logic_test PRIVATE Qt6::Core Qt6::Test)
set_target_properties(work_logic_test PROPERTIES AUTOMOC ON)
add_test(NAME panel.work.logic COMMAND work_logic_test)
