# The set-up program's Plug-and-Play client and its hand-off to escdfix.
add_library(setup_pnp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pnp_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handoff.cpp)
target_link_libraries(setup_pnp PUBLIC pcsim_platform)
target_include_directories(setup_pnp PUBLIC ${CMAKE_SOURCE_DIR})
