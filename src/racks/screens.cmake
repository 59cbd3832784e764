target_sources(station_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rack_grid_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_rack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unsaved_ratings_question.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_priority.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work_restore.cpp
)
