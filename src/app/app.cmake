add_executable(station ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(station PRIVATE station_screens)
