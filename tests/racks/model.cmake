station_test(model_racks_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_rack_test.cpp ${CMAKE_CURRENT_LIST_DIR}/model_rack_db_test.cpp
  LIBS station_model station_test_support GTest::gtest_main)
