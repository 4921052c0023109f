# The screens of the edition without a configuration manager: its hardware
# and modem screens, its Tab rule and state table over the shared screens.
if(TARGET setup_screens AND TARGET setup_nonpnp_startup)
  add_library(setup_nonpnp_screens STATIC
    ${CMAKE_CURRENT_LIST_DIR}/nonpnp/edition_screens.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nonpnp/hardware_screen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nonpnp/modem_screen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nonpnp/value_list.cpp)
  target_link_libraries(setup_nonpnp_screens PUBLIC setup_screens setup_nonpnp_startup pcsim_platform)
  target_include_directories(setup_nonpnp_screens PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(audprep2_module PRIVATE setup_nonpnp_screens)
endif()
