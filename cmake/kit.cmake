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

# The kit's folders carry its program modules built for size and without debug
# information, whatever the build type (a diskette has no room for more);
# build/modules keeps the modules as the build type builds them.
set(KIT_STRIPPED_DIR ${CMAKE_BINARY_DIR}/kitdata/stripped)
set(KIT_FOR_SIZE_DIR ${CMAKE_BINARY_DIR}/kitdata/for_size)
set(KIT_SIZE_FLAGS -Os -g0 -DNDEBUG)

# kit_for_size(TARGET OUT_VAR): a copy of the program module TARGET compiled with
# KIT_SIZE_FLAGS, its file in KIT_FOR_SIZE_DIR under the module's own name; the
# program's static libraries are copied with it, the shared layers it links
# stay as they are. OUT_VAR receives the copy's target name. Call it once every
# target the module links is defined.
function(kit_for_size target out_var)
  kit_size_copy(${target} copy)
  set_target_properties(${copy} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${KIT_FOR_SIZE_DIR})
  set(${out_var} ${copy} PARENT_SCOPE)
endfunction()

# kit_size_copy(TARGET OUT_VAR): TARGET (a module or a static library) again as
# TARGET_for_size, from the same sources with the same settings and
# KIT_SIZE_FLAGS last, linking the copies of the static libraries it links.
function(kit_size_copy target out_var)
  set(copy ${target}_for_size)
  set(${out_var} ${copy} PARENT_SCOPE)
  if(TARGET ${copy})
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(absolute_sources)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    list(APPEND absolute_sources ${source})
  endforeach()
  if(type STREQUAL "MODULE_LIBRARY")
    add_library(${copy} MODULE ${absolute_sources})
  elseif(type STREQUAL "STATIC_LIBRARY")
    add_library(${copy} STATIC ${absolute_sources})
  else()
    message(FATAL_ERROR "kit_size_copy: ${target} is a ${type}, neither a module nor a static library")
  endif()
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
          INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_OPTIONS PREFIX SUFFIX OUTPUT_NAME)
    get_target_property(value ${target} ${property})
    if(NOT value STREQUAL "value-NOTFOUND")
      set_property(TARGET ${copy} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  # A static library linked is copied too (also where only its link is passed
  # on, as $<LINK_ONLY:...>); the directory marks CMake keeps between items
  # belong to the original's folder and are left out.
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libraries ${target} ${property})
    if(libraries STREQUAL "libraries-NOTFOUND")
      continue()
    endif()
    set(mapped)
    foreach(item IN LISTS libraries)
      if(item MATCHES "^::@")
        continue()
      endif()
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" name "${item}")
      if(TARGET ${name})
        get_target_property(name_type ${name} TYPE)
        get_target_property(imported ${name} IMPORTED)
        if(name_type STREQUAL "STATIC_LIBRARY" AND NOT imported)
          kit_size_copy(${name} name_copy)
          string(REPLACE "${name}" "${name_copy}" item "${item}")
        endif()
      endif()
      list(APPEND mapped "${item}")
    endforeach()
    set_property(TARGET ${copy} PROPERTY ${property} "${mapped}")
  endforeach()
  set_property(TARGET ${copy} APPEND PROPERTY COMPILE_OPTIONS ${KIT_SIZE_FLAGS})
endfunction()
