# The sound test's demo sounds, made at build time into ${KIT_SOUND_DIR}:
# demo8.wav (8-bit mono, 11025 Hz) and demo16.wav (16-bit stereo, 22050 Hz).
set(KIT_SOUND_DIR ${CMAKE_BINARY_DIR}/kitdata/sound)
set(KIT_DEMO_SOUNDS ${KIT_SOUND_DIR}/demo8.wav ${KIT_SOUND_DIR}/demo16.wav)
add_executable(wavgen ${CMAKE_CURRENT_LIST_DIR}/wavgen.cpp)
target_include_directories(wavgen PRIVATE ${CMAKE_SOURCE_DIR})
add_custom_command(OUTPUT ${KIT_DEMO_SOUNDS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KIT_SOUND_DIR}
  COMMAND wavgen ${KIT_SOUND_DIR}
  DEPENDS wavgen
  COMMENT "Making the demo sounds" VERBATIM)
add_custom_target(kit_demo_sounds ALL DEPENDS ${KIT_DEMO_SOUNDS})
