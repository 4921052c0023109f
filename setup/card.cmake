# The card hardware layer: register layer, card control and mixer, test playback.
add_library(setup_card STATIC
  ${CMAKE_CURRENT_LIST_DIR}/chip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card.cpp
  ${CMAKE_CURRENT_LIST_DIR}/playback.cpp)
target_link_libraries(setup_card PUBLIC pcsim_platform setup_data)
target_include_directories(setup_card PUBLIC ${CMAKE_SOURCE_DIR})
