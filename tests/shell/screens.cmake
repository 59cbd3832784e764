station_test(shell_screens_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screens_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
  LIBS station_screens Qt6::Test)
