# kit_program(NAME FILE LIB SOURCE): the DOS program module FILE (e.g. ESCDFIX.EXE)
# that pcsim loads from a virtual disk: SOURCE defines kit_program_entry
# (platform/realmode/module.h) and calls into the library LIB. A module links the
# DOS runtime; only the platform's own modules name a lower layer as LIB. Every
# module carries the mark (platform/dosrt/module_mark.cpp) without which pcsim
# refuses it.
function(kit_program name file lib source)
  add_library(${name} MODULE ${source} ${CMAKE_SOURCE_DIR}/platform/dosrt/module_mark.cpp)
  target_link_libraries(${name} PRIVATE ${lib} kit_dosrt)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${file}
    LIBRARY_OUTPUT_DIRECTORY ${KIT_MODULE_DIR})
endfunction()

# kit_driver(NAME FILE LIB SOURCE): the same for a device driver module (QLFN.SYS);
# SOURCE defines kit_driver_load.
function(kit_driver name file lib source)
  kit_program(${name} ${file} ${lib} ${source})
endfunction()

# kit_test(NAME SOURCES ... LIBS ...): a GoogleTest executable registered with ctest.
function(kit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kit_platform GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE KIT_BUILD_DIR="${CMAKE_BINARY_DIR}"
    KIT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KIT_MODULE_DIR="${KIT_MODULE_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# The kit's folders carry its program modules without debug information (a
# diskette has no room for it); build/modules keeps the modules as built.
set(KIT_STRIPPED_DIR ${CMAKE_BINARY_DIR}/kitdata/stripped)
