# What the station itself keeps in station_work.db: the work journal, the
# record of its saves and photographs, and who made each change.
target_sources(station_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/attribution.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sqlite_handles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/station_work_db.cpp
  ${CMAKE_CURRENT_LIST_DIR}/station_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_history.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_changes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work_journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journalled_changes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_trace.cpp
)
target_link_libraries(station_model PRIVATE SQLite::SQLite3)
