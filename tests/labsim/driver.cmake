# The labsim ODBC driver: through unixODBC with raw ODBC calls, its own
# handle checks with the library loaded directly, and isql against it.
station_test(labsim_driver_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver_test.cpp
  LIBS station_test_support GTest::gtest_main)

station_test(labsim_driver_handles_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver_handles_test.cpp
  LIBS station_test_support ${CMAKE_DL_LIBS} GTest::gtest_main)
target_compile_definitions(labsim_driver_handles_test PRIVATE LABSIM_DRIVER_PATH="$<TARGET_FILE:labsimodbc>")

station_test(labsim_driver_isql_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver_isql_test.cpp
  LIBS station_test_support GTest::gtest_main)
# isql is not built with the sanitizers: in that build the driver needs the
# AddressSanitizer runtime preloaded into it.
if(STATION_ASAN_RUNTIME)
  target_compile_definitions(labsim_driver_isql_test PRIVATE LABSIM_ISQL_PRELOAD="${STATION_ASAN_RUNTIME}")
endif()

# The station login's rights, lock-outs, recursion and time-outs, large values.
station_test(labsim_driver_rights_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver_rights_test.cpp
  LIBS station_test_support GTest::gtest_main)

# The driver fuzzer's corpus, replayed through the driver's entry points
# linked in directly (no driver manager).
if(TARGET labsim_driver_code)
  station_test(labsim_driver_corpus_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_corpus_test.cpp
            ${PROJECT_SOURCE_DIR}/labsim/fuzz/driver_fuzz.cpp
    LIBS labsim_driver_code GTest::gtest_main)
  target_compile_definitions(labsim_driver_corpus_test PRIVATE
    LABSIM_CORPUS_DIR="${PROJECT_SOURCE_DIR}/labsim/fuzz/driver_corpus" LABSIM_CORPUS_MIN_FILES=40
    LABSIM_CORPUS_SUITE=LabsimDriverCorpus)
endif()
