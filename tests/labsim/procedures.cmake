# The laboratory's procedures, views and demo data, through the labsim core.
station_test(labsim_procedures_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/procedures_test.cpp
  LIBS labsim_core GTest::gtest_main)
