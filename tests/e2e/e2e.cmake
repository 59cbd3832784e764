# The whole station in one process, offscreen: the real login, header,
# rack and testing screens on a fresh labsim file, a run folder whose
# images/ the artwork tool draws, a temporary image share with the real
# converter and the synthetic camera. A second station is a process of its
# own (e2e_second_station) on the same labsim file.
if(TARGET station_test_support AND TARGET artwork)
  set(e2e_run ${CMAKE_CURRENT_BINARY_DIR}/e2e_run)
  station_run_images(e2e_run_images ${e2e_run})

  add_executable(e2e_second_station ${CMAKE_CURRENT_LIST_DIR}/second_station.cpp)
  target_link_libraries(e2e_second_station PRIVATE station_screens station_test_support Qt6::Test)

  station_test(e2e_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_test.cpp ${CMAKE_CURRENT_LIST_DIR}/session_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/faults_test.cpp ${CMAKE_CURRENT_LIST_DIR}/two_stations_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/unsaved_test.cpp ${CMAKE_CURRENT_LIST_DIR}/crash_restore_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/wire_faults_test.cpp ${CMAKE_CURRENT_LIST_DIR}/journal_road_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/station_record_road_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
    LIBS station_screens station_test_support Qt6::Test)
  add_dependencies(e2e_tests e2e_run_images convert e2e_second_station)
  # The same suite a second time as a laboratory runs it.
  station_test_over_freetds(e2e_tests)
  target_compile_definitions(e2e_tests PRIVATE
    E2E_RUN_FOLDER="${e2e_run}" CONVERT_EXE="$<TARGET_FILE:convert>"
    SECOND_STATION_EXE="$<TARGET_FILE:e2e_second_station>"
    FREETDS_ODBC_DRIVER="${FREETDS_ODBC_DRIVER}")
  # The station on a large display, scaled as the program scales it: a
  # program of its own, as the display is chosen before the application starts.
  station_test(e2e_large_display_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/large_display_test.cpp
    LIBS station_screens station_test_support Qt6::Test)
  add_dependencies(e2e_large_display_tests e2e_run_images convert)
  target_compile_definitions(e2e_large_display_tests PRIVATE
    E2E_RUN_FOLDER="${e2e_run}" CONVERT_EXE="$<TARGET_FILE:convert>")
  target_compile_definitions(e2e_second_station PRIVATE
    E2E_RUN_FOLDER="${e2e_run}" CONVERT_EXE="$<TARGET_FILE:convert>")
endif()
