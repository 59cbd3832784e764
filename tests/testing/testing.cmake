# The testing screen: its layout as arithmetic, the image converter, and
# the screen itself beside the real rack screen on a labsim database.
station_test(testing_layout_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_test.cpp
  LIBS station_screens GTest::gtest_main)

station_test(convert_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_test.cpp
  LIBS convert_lib Qt6::Gui GTest::gtest_main)
add_dependencies(convert_tests convert)
target_compile_definitions(convert_tests PRIVATE CONVERT_EXE="$<TARGET_FILE:convert>")
