# The testing screen: its layout as arithmetic, the image converter, and
# the screen itself beside the real rack screen on a labsim database.
station_test(testing_layout_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample_screen_layout_test.cpp
  LIBS station_screens GTest::gtest_main)

# The rack's save with each sample's save replaced.
station_test(testing_model_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rack_save_test.cpp
  LIBS station_model GTest::gtest_main)

station_test(testing_camera_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_choice_test.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_camera_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
  LIBS station_screens)

station_test(convert_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_test.cpp
  LIBS convert_lib Qt6::Gui GTest::gtest_main)
add_dependencies(convert_tests convert)
target_compile_definitions(convert_tests PRIVATE CONVERT_EXE="$<TARGET_FILE:convert>")

# The screen itself, beside the real rack screen, in a run folder whose
# images/ the artwork tool draws at build time.
if(TARGET station_test_support AND TARGET artwork)
  set(testing_run ${CMAKE_CURRENT_BINARY_DIR}/testing_run)
  station_run_images(testing_run_images ${testing_run})
  station_test(testing_screens_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/screens_test.cpp ${CMAKE_CURRENT_LIST_DIR}/provenance_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
    LIBS station_screens station_test_support Qt6::Test)
  add_dependencies(testing_screens_tests testing_run_images convert)
  target_compile_definitions(testing_screens_tests PRIVATE
    TESTING_RUN_FOLDER="${testing_run}" CONVERT_EXE="$<TARGET_FILE:convert>")
endif()

# Not a test: takes the documentation's pictures of the testing screen.
if(TARGET station_test_support)
  add_executable(testing_screens_snapshot ${CMAKE_CURRENT_LIST_DIR}/screens_snapshot.cpp)
  target_link_libraries(testing_screens_snapshot PRIVATE station_screens Qt6::Test)
endif()
