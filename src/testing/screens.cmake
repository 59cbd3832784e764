target_sources(station_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/form_test.cpp
)
