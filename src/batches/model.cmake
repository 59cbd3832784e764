target_sources(station_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/batch.cpp
)
