station_test(model_batches_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_batch_test.cpp
  LIBS station_model station_test_support GTest::gtest_main)
