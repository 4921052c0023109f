# The kit's logo, made at build time into ${KIT_LOGO_FILE} (logo.bmp, 16 colours),
# a loose file of diskette 1; the tests read it too.
# Cached, so that the tests' folders see the file's name.
set(KIT_LOGO_DIR ${CMAKE_BINARY_DIR}/kitdata/logo CACHE INTERNAL "")
set(KIT_LOGO_FILE ${KIT_LOGO_DIR}/logo.bmp CACHE INTERNAL "")
add_executable(logogen ${CMAKE_CURRENT_LIST_DIR}/logogen.cpp)
target_include_directories(logogen PRIVATE ${CMAKE_SOURCE_DIR})
add_custom_command(OUTPUT ${KIT_LOGO_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KIT_LOGO_DIR}
  COMMAND logogen ${KIT_LOGO_FILE}
  DEPENDS logogen
  COMMENT "Drawing the kit's logo" VERBATIM)
add_custom_target(kit_logo ALL DEPENDS ${KIT_LOGO_FILE})
