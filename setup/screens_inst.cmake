# The installer's screens and the CD-ROM set-up screens.
if(TARGET setup_screens)
  target_sources(setup_screens PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/screens/screen_parts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screens/install_screens.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screens/cdrom_screens.cpp)
  if(TARGET setup_pnp)
    target_link_libraries(setup_screens PUBLIC setup_pnp)
  endif()
  if(TARGET setup_editors)
    target_link_libraries(setup_screens PUBLIC setup_editors)
  endif()
endif()
