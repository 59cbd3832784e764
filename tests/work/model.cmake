station_test(model_work_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/work_journal_test.cpp ${CMAKE_CURRENT_LIST_DIR}/station_record_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/station_work_faults_test.cpp
  LIBS station_model station_test_support GTest::gtest_main)
