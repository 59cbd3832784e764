target_sources(station_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rack_save.cpp
)
