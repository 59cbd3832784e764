target_sources(station_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/session_globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/employee.cpp
)
