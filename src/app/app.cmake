# What the program does besides showing its screens: its command line and
# the check of a station's set-up.
add_library(station_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/station_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/station_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stop_signal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/freetds_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tls_probe.cpp
)
find_package(OpenSSL REQUIRED)
target_link_libraries(station_app PUBLIC station_screens PRIVATE OpenSSL::SSL PkgConfig::ODBCINST)
target_compile_definitions(station_app PRIVATE STATION_VERSION="${PROJECT_VERSION}")

add_executable(station ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(station PRIVATE station_app)

# Installed as the package has it: the program, and the pictures drawn at
# build time (the converter installs itself, tools/convert).
install(PROGRAMS $<TARGET_FILE:station> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME screening-station)
