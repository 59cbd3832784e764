find_package(Qt6 REQUIRED COMPONENTS Multimedia)
target_sources(station_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/form_testing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sample_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stored_changes_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_camconfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sample_screen_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rating_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sample_images.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kept_photographs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photograph_exif.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photograph_provenance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reference_pictures.cpp
)
target_link_libraries(station_screens PUBLIC Qt6::Multimedia)
# Photographs carry their provenance as EXIF.
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
target_link_libraries(station_screens PRIVATE PkgConfig::EXIV2)
target_compile_definitions(station_screens PRIVATE STATION_VERSION="${PROJECT_VERSION}")
