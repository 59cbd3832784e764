# The laboratory's procedures, views and demo data, through the labsim core.
station_test(labsim_procedures_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/procedures_test.cpp
  LIBS labsim_core GTest::gtest_main)

# The query plans of every procedure on a grown laboratory, the seed's
# copies and the statistics kept for the planner.
station_test(labsim_query_plans_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/query_plans_test.cpp
  LIBS labsim_core SQLite::SQLite3 GTest::gtest_main)

# The counts of outstanding work the file keeps against a fresh count, and
# a file made before they were kept.
station_test(labsim_outstanding_counts_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/outstanding_counts_test.cpp
  LIBS labsim_core SQLite::SQLite3 GTest::gtest_main)
