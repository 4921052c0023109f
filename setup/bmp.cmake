# The logo reader and the GUI kit's image objects it fills.
add_library(setup_bmp STATIC ${CMAKE_CURRENT_LIST_DIR}/bmp.cpp)
target_link_libraries(setup_bmp PUBLIC pcsim_platform)
target_include_directories(setup_bmp PUBLIC ${CMAKE_SOURCE_DIR})
