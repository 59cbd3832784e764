# The artwork generator: its output folder, checked file by file, and the
# GIF writer and design geometry it relies on.
station_test(artwork_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/artwork_test.cpp
  LIBS artwork_lib Qt6::Gui)
add_dependencies(artwork_test artwork)
target_compile_definitions(artwork_test PRIVATE ARTWORK_EXE="$<TARGET_FILE:artwork>")
