# The Plug-and-Play edition's entry, start-up and command line, and its
# program module AUDPREP1.EXE.
add_library(setup_startup STATIC
  ${CMAKE_CURRENT_LIST_DIR}/run_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdline.cpp)
target_link_libraries(setup_startup PUBLIC setup_editors setup_card setup_pnp setup_data pcsim_platform)
target_include_directories(setup_startup PUBLIC ${CMAKE_SOURCE_DIR})
kit_program(audprep1_module AUDPREP1.EXE setup_startup ${CMAKE_CURRENT_LIST_DIR}/audprep1_main.cpp)
target_include_directories(audprep1_module PRIVATE ${CMAKE_SOURCE_DIR})
