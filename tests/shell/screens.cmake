station_test(shell_screens_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screens_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
  LIBS station_screens Qt6::Test)

# The sequences that need a laboratory database answering.
if(TARGET station_test_support)
  station_test(shell_screens_db_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/screens_db_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
    LIBS station_screens station_test_support Qt6::Test)
endif()
