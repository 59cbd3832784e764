# labsim core: parser, rewriter, procedure runner, journal, SHA-256, and the
# fuzzer's corpus replayed through its entry point.
station_test(labsim_core_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_statement_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/core_engine_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/core_statement_owner_test.cpp
  LIBS labsim_core GTest::gtest_main)

station_test(labsim_core_corpus_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_corpus_test.cpp
          ${PROJECT_SOURCE_DIR}/labsim/fuzz/statement_fuzz.cpp
  LIBS labsim_core GTest::gtest_main)
target_compile_definitions(labsim_core_corpus_test PRIVATE
  LABSIM_CORPUS_DIR="${PROJECT_SOURCE_DIR}/labsim/fuzz/corpus")

add_test(NAME labsim_cli_check
  COMMAND ${CMAKE_COMMAND} -DLABSIM=$<TARGET_FILE:labsim> -DWORK=${CMAKE_CURRENT_BINARY_DIR}/labsim_cli_check
          -P ${PROJECT_SOURCE_DIR}/labsim/cli/cli_check.cmake)

