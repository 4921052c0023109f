# The edition without a configuration manager: chip detection and the card's
# resources programmed over the ISA Plug-and-Play ports.
add_library(setup_nonpnp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/nonpnp/isapnp_prog.cpp)
target_link_libraries(setup_nonpnp PUBLIC setup_card setup_pnp setup_data pcsim_platform)
target_include_directories(setup_nonpnp PUBLIC ${CMAKE_SOURCE_DIR})
# The entry, start-up, command line and Tab rule of the edition without a
# configuration manager, and its program module AUDPREP2.EXE.
add_library(setup_nonpnp_startup STATIC
  ${CMAKE_CURRENT_LIST_DIR}/nonpnp/startup2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nonpnp/cmdline2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nonpnp/focus_tab.cpp)
target_link_libraries(setup_nonpnp_startup PUBLIC setup_nonpnp setup_startup pcsim_platform)
target_include_directories(setup_nonpnp_startup PUBLIC ${CMAKE_SOURCE_DIR})
kit_program(audprep2_module AUDPREP2.EXE setup_nonpnp_startup ${CMAKE_CURRENT_LIST_DIR}/nonpnp/audprep2_main.cpp)
target_include_directories(audprep2_module PRIVATE ${CMAKE_SOURCE_DIR})
