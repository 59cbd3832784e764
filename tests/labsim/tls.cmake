# TLS for `labsim serve`: the server's session against an OpenSSL client in
# memory and the handshake on a socket, with certificates made while the test
# runs.
station_test(labsim_tls_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tds_tls_test.cpp
  LIBS labsim_tls GTest::gtest_main)

# `labsim serve --tls` with FreeTDS's tsql and its ODBC driver.
find_package(OpenSSL REQUIRED)
find_program(TSQL_PROGRAM tsql)
if(TSQL_PROGRAM AND FREETDS_ODBC_DRIVER)
  station_test(labsim_serve_tls_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/serve_tls_test.cpp
    LIBS station_test_support OpenSSL::Crypto GTest::gtest_main)
  target_compile_definitions(labsim_serve_tls_test PRIVATE TSQL_PROGRAM="${TSQL_PROGRAM}")
endif()
