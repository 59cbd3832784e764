station_test(model_records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_screen_test.cpp ${CMAKE_CURRENT_LIST_DIR}/model_weights_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/model_records_db_test.cpp ${CMAKE_CURRENT_LIST_DIR}/model_number_slots_db_test.cpp
  LIBS station_model station_test_support GTest::gtest_main)
