# The demo's preparation, run with this build's programs into a temporary run
# folder: pictures, settings, ODBC registration and database are checked.
add_test(NAME demo_prepare
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/prepare_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} "${STATION_ASAN_RUNTIME}")
set_tests_properties(demo_prepare PROPERTIES TIMEOUT 600)
