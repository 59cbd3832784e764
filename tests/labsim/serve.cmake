# labsim over the network: FreeTDS (tdsodbc through unixODBC, tsql) against
# `labsim serve`, and raw sockets for what a client may send wrongly.
station_test(labsim_serve_freetds_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serve_freetds_test.cpp
  LIBS station_test_support labsim_tds GTest::gtest_main)

station_test(labsim_serve_wire_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serve_wire_test.cpp
  LIBS station_test_support labsim_tds labsim_tls GTest::gtest_main)

# The network fuzzer's corpus, replayed through its entry point.
station_test(labsim_tds_corpus_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_corpus_test.cpp
          ${PROJECT_SOURCE_DIR}/labsim/fuzz/tds_fuzz.cpp
  LIBS labsim_tds GTest::gtest_main)
target_compile_definitions(labsim_tds_corpus_test PRIVATE
  LABSIM_CORPUS_DIR="${PROJECT_SOURCE_DIR}/labsim/fuzz/tds_corpus" LABSIM_CORPUS_MIN_FILES=30
  LABSIM_CORPUS_SUITE=LabsimTdsCorpus)

# The same server against an independent client: tedious (JavaScript) on
# Node.js, both installed by scripts/deps (the npm packages, pinned by their
# lockfile, into build/tedious). Without them the suite fails, not skips.
find_package(OpenSSL REQUIRED)
find_program(NODE_PROGRAM NAMES node nodejs)
if(NOT NODE_PROGRAM)
  set(NODE_PROGRAM "")
endif()
station_test(labsim_serve_tedious_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serve_tedious_test.cpp
  LIBS station_test_support OpenSSL::Crypto Qt6::Core GTest::gtest_main)
target_compile_definitions(labsim_serve_tedious_test PRIVATE
  NODE_PROGRAM="${NODE_PROGRAM}"
  TEDIOUS_MODULES="${PROJECT_SOURCE_DIR}/build/tedious/node_modules"
  TEDIOUS_CLIENT_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/tedious/client.js")

# The lengths the token writer states, over a table and seeded random texts.
station_test(labsim_tds_tokens_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tds_tokens_test.cpp
  LIBS labsim_tds GTest::gtest_main)

# Long answers sent while they are read, and remote procedure calls.
station_test(labsim_serve_answers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serve_answers_test.cpp
  LIBS station_test_support labsim_tds GTest::gtest_main)

# Hostile clients misbehaving at random (fixed seed) against a plain and an
# encrypted server while a station saves and reads back through FreeTDS. A
# short run here; the program takes --seconds for a long one.
station_test(labsim_serve_mixed_clients_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serve_mixed_clients_test.cpp
  LIBS station_test_support labsim_tds OpenSSL::Crypto)
