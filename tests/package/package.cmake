# The Debian package built, checked by lintian, unpacked and its program run
# from the unpacked tree: --check against a fresh labsim file, and a login
# to the rack screen driven from inside the unmodified program by a Qt
# plugin of the tests. Needs labsim, its ODBC driver and debhelper.
if(TARGET labsim AND TARGET labsimodbc)
  set(package_plugins ${CMAKE_CURRENT_BINARY_DIR}/package_plugins)
  add_library(station_login_driver MODULE ${CMAKE_CURRENT_LIST_DIR}/login_driver.cpp)
  target_link_libraries(station_login_driver PRIVATE Qt6::Widgets Qt6::Test)
  # Qt looks for generic plugins in the "generic" folder of QT_PLUGIN_PATH.
  set_target_properties(station_login_driver PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${package_plugins}/generic)

  add_test(NAME debian_package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/package_test
            $<TARGET_FILE:labsim> ${LABSIM_ODBC_DIR} ${package_plugins} "${STATION_ASAN_RUNTIME}")
  # The package compiles the station once more: started first, it runs
  # beside the other tests instead of after them.
  set_tests_properties(debian_package PROPERTIES TIMEOUT 1500 COST 10000)
endif()
