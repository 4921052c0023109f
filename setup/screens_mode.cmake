# The sound card mode selection screen and the modem settings screen.
if(TARGET setup_screens)
  target_sources(setup_screens PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/screens/mode_selection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screens/modem_settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screens/device_lists.cpp)
  foreach(lib setup_card setup_pnp setup_editors)
    if(TARGET ${lib})
      target_link_libraries(setup_screens PUBLIC ${lib})
    endif()
  endforeach()
endif()
