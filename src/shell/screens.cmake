target_sources(station_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/font_style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_screens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_login.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idle_activity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_keyinput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_alert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_alertyesno.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_alertoverwrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/alert_dialogs.cpp
)
