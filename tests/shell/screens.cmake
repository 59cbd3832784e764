station_test(shell_screens_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screens_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
  LIBS station_screens Qt6::Test)

# The sequences that need a laboratory database answering.
if(TARGET station_test_support)
  station_test(shell_screens_db_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/screens_db_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
    LIBS station_screens station_test_support Qt6::Test)
endif()

# Not a test: takes the documentation's pictures of the shell screens.
add_executable(shell_screens_snapshot ${CMAKE_CURRENT_LIST_DIR}/screens_snapshot.cpp)
target_link_libraries(shell_screens_snapshot PRIVATE station_screens Qt6::Test)
