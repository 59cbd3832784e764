# The rack screen's arithmetic and colour rule, without a window.
station_test(racks_grid_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
  LIBS station_screens)

# The rack screen, the search and priority dialogs with the real testing
# screen beside them, against a labsim file, in a run folder whose images/
# the artwork tool draws at build time.
if(TARGET station_test_support AND TARGET artwork)
  set(racks_run ${CMAKE_CURRENT_BINARY_DIR}/racks_run)
  station_run_images(racks_run_images ${racks_run})
  station_test(racks_screens_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/screens_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
    LIBS station_screens station_test_support Qt6::Test)
  add_dependencies(racks_screens_tests racks_run_images)
  target_compile_definitions(racks_screens_tests PRIVATE RACKS_RUN_FOLDER="${racks_run}")
endif()

# Not a test: takes the documentation's pictures of the rack side.
add_executable(racks_screens_snapshot ${CMAKE_CURRENT_LIST_DIR}/screens_snapshot.cpp)
target_link_libraries(racks_screens_snapshot PRIVATE station_screens Qt6::Test)
