# TLS for `labsim serve`: the server's session against an OpenSSL client in
# memory, with certificates made while the test runs.
station_test(labsim_tls_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tds_tls_test.cpp
  LIBS labsim_tls GTest::gtest_main)
