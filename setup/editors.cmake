# The set-up program's file operations, installation copy engine and the
# editors of the DOS and Windows system files.
add_library(setup_editors STATIC
  ${CMAKE_CURRENT_LIST_DIR}/text_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_ops.cpp)
target_link_libraries(setup_editors PUBLIC setup_data pcsim_platform)
target_include_directories(setup_editors PUBLIC ${CMAKE_SOURCE_DIR})
