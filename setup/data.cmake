# The set-up program's data layer: settings, the audio configuration file,
# INSTALL.DAT pages, installation lists and the CD-ROM drive database.
add_library(setup_data STATIC
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strutil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_swap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cfg_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_dat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disk_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdrom_db.cpp)
target_link_libraries(setup_data PUBLIC pcsim_platform)
target_include_directories(setup_data PUBLIC ${CMAKE_SOURCE_DIR})
