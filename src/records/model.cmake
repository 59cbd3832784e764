target_sources(station_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stored_ratings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/weights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prt_count.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sqlite_handles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/station_work_db.cpp
  ${CMAKE_CURRENT_LIST_DIR}/station_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_history.cpp
)
target_sources(station_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/record_changes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work_journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journalled_changes.cpp
)
target_link_libraries(station_model PRIVATE SQLite::SQLite3)
