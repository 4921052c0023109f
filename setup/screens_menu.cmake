# The welcome, main menu, viewer, system-file update and finish screens, the
# state table and the desktop around the screen loop; AUDPREP1.EXE shows them.
target_sources(setup_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/screens/screen_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens/menu_screens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens/finish_screens.cpp)
target_link_libraries(setup_screens PUBLIC setup_bmp setup_editors setup_card)
target_link_libraries(audprep1_module PRIVATE setup_screens)
