station_test(common_seams_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/seams_test.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp
  LIBS station_common Qt6::Test)
