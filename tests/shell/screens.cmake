station_test(shell_screens_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screens_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
  LIBS station_screens Qt6::Test)

# The sequences that need a laboratory database answering.
if(TARGET station_test_support)
  station_test(shell_screens_db_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/screens_db_test.cpp ${CMAKE_CURRENT_LIST_DIR}/screens_login_wait_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
    LIBS station_screens station_test_support Qt6::Test)
endif()

# Not a test: takes the documentation's pictures of the shell screens.
add_executable(shell_screens_snapshot ${CMAKE_CURRENT_LIST_DIR}/screens_snapshot.cpp)
target_link_libraries(shell_screens_snapshot PRIVATE station_screens Qt6::Test)

# The program refuses to start without its settings: a clear message and
# exit code 2, no crash.
add_test(NAME station_without_settings
  COMMAND sh -c "dir=$(mktemp -d) && cd \"$dir\" && \"$1\" 2>err.txt; code=$?; cat err.txt; rm -rf \"$dir\"; test $code -eq 2"
          sh $<TARGET_FILE:station>)
set_tests_properties(station_without_settings PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  PASS_REGULAR_EXPRESSION "settings file .*station.ini is missing")
add_test(NAME station_with_invalid_settings
  COMMAND sh -c "dir=$(mktemp -d) && cd \"$dir\" && printf '[camera]\\nbackend=webcam\\n' > station.ini && \"$1\" 2>err.txt; code=$?; cat err.txt; rm -rf \"$dir\"; test $code -eq 2 && echo exit-2"
          sh $<TARGET_FILE:station>)
set_tests_properties(station_with_invalid_settings PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  PASS_REGULAR_EXPRESSION "camera/backend.*exit-2")
