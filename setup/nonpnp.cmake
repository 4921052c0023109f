# The edition without a configuration manager: chip detection and the card's
# resources programmed over the ISA Plug-and-Play ports.
add_library(setup_nonpnp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/nonpnp/isapnp_prog.cpp)
target_link_libraries(setup_nonpnp PUBLIC setup_card setup_pnp setup_data pcsim_platform)
target_include_directories(setup_nonpnp PUBLIC ${CMAKE_SOURCE_DIR})
