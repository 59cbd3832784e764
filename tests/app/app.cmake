# The program's command line, where it finds its files, and --check: each
# check in-process against labsim and broken set-ups, then the program
# itself started with --check.
if(TARGET station_test_support AND TARGET artwork)
  set(app_run ${CMAKE_CURRENT_BINARY_DIR}/app_run)
  station_run_images(app_run_images ${app_run})
  find_package(OpenSSL REQUIRED)
  station_test(app_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_location_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/station_options_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/station_check_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/station_program_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tls_probe_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../common/qt_test_main.cpp
    LIBS station_app station_test_support OpenSSL::Crypto)
  add_dependencies(app_tests convert app_run_images station)
  target_compile_definitions(app_tests PRIVATE
    CONVERT_EXE="$<TARGET_FILE:convert>" APP_RUN_FOLDER="${app_run}" STATION_EXE="$<TARGET_FILE:station>"
    LABSIM_ODBC_DIR="${LABSIM_ODBC_DIR}")
endif()

# The kiosk start's exit status is the station's, whatever cage answers.
add_test(NAME kiosk_exit_status
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/kiosk_test.sh ${PROJECT_SOURCE_DIR}/debian/screening-station-kiosk)
