# labsim over the network: FreeTDS (tdsodbc through unixODBC, tsql) against
# `labsim serve`, and raw sockets for what a client may send wrongly.
station_test(labsim_serve_freetds_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serve_freetds_test.cpp
  LIBS station_test_support GTest::gtest_main)
