station_test(model_racks_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_rack_test.cpp
  LIBS station_model GTest::gtest_main)
