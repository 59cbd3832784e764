station_test(model_shell_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_employee_test.cpp
  LIBS station_model station_test_support GTest::gtest_main)
