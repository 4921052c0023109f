# The sound test and volume control screens.
if(TARGET setup_screens)
  target_sources(setup_screens PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/screens/sound_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screens/volume.cpp)
  target_link_libraries(setup_screens PUBLIC setup_card)
endif()
