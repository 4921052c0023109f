# The screen framework and the option list the set-up screens stand on.
add_library(setup_screens STATIC
  ${CMAKE_CURRENT_LIST_DIR}/screen_framework.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_list.cpp)
if(TARGET setup_startup)
  target_link_libraries(setup_screens PUBLIC setup_startup)
endif()
target_link_libraries(setup_screens PUBLIC setup_data pcsim_platform)
target_include_directories(setup_screens PUBLIC ${CMAKE_SOURCE_DIR})
