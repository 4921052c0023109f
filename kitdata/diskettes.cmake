# The sound kit's installation diskettes as folders ${KIT_DISK_DIR}/disk1..disk3:
# each holds its DISK list and the archives the list's [FILES] names; diskette 1
# also the loose files the set-up program copies by name. Target kit_diskettes.
# The demo sounds (sound.cmake) and the logo (logo.cmake) are made first.
include(${CMAKE_CURRENT_LIST_DIR}/files.cmake)

set(KIT_DISK_DIR ${CMAKE_BINARY_DIR}/kit CACHE INTERNAL "")

# The kit's program modules, built for size and stripped (target
# kit_stripped_modules): the diskettes and the CD-ROM kit's floppy (install/)
# take these.
set(kit_stripped_files)
foreach(module audprep1_module escdfix_module dskinit_sys install_module qlfn_sys mscdex_exe)
  kit_for_size(${module} for_size)
  get_target_property(name ${module} OUTPUT_NAME)
  add_custom_command(OUTPUT ${KIT_STRIPPED_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIT_STRIPPED_DIR}
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${KIT_STRIPPED_DIR}/${name} $<TARGET_FILE:${for_size}>
    DEPENDS ${for_size} VERBATIM)
  list(APPEND kit_stripped_files ${KIT_STRIPPED_DIR}/${name})
endforeach()
add_custom_target(kit_stripped_modules DEPENDS ${kit_stripped_files})

pkg_check_modules(MKZIP_LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_executable(mkzip ${CMAKE_CURRENT_LIST_DIR}/mkzip.cpp)
target_link_libraries(mkzip PRIVATE PkgConfig::MKZIP_LIBZIP)

# Files of other makers that the kit names but that are not ours to ship:
# small texts that say what each one stands for. CONFIGURE leaves an unchanged
# file alone, so the archives are not made again.
set(stand_in_dir ${CMAKE_CURRENT_BINARY_DIR}/stand_in)
function(kit_stand_in name what)
  file(CONFIGURE OUTPUT ${stand_in_dir}/${name} CONTENT "${name}: a stand-in for ${what}.\r\n" @ONLY)
endfunction()
kit_stand_in(SLCD.SYS    "the DOS driver of the Sony-bus CD-ROM drive, from the drive's maker")
kit_stand_in(CDMKE.SYS   "the DOS driver of the Panasonic-bus CD-ROM drive, from the drive's maker")
kit_stand_in(MTMCDE.SYS  "the DOS driver of the Mitsumi-bus CD-ROM drive, from the drive's maker")
kit_stand_in(CDATAPI.SYS "the DOS driver of an ATAPI CD-ROM drive on the card's IDE interface")
kit_stand_in(WVX16.DRV   "the card's Windows 3.1 audio driver")
kit_stand_in(VWVX16.386  "the card's Windows 3.1 virtual device")
kit_stand_in(MIDIMAP.TKB "the card's MIDI map for the Windows MIDI Mapper")
kit_stand_in(TKMIXER.EXE "the card's Windows mixer")
kit_stand_in(TKMIXER.HLP "the help file of the card's Windows mixer")
# The Windows custom-application list: the set-up program rewrites its PATH line.
file(CONFIGURE OUTPUT ${stand_in_dir}/CUSTAPP0.INI
     CONTENT "[apps]\r\nTKMIXER=tkmixer.exe\r\nPATH=\r\n" @ONLY)
# The unpacker: the command processor runs its own in place of any file of this name.
file(CONFIGURE OUTPUT ${stand_in_dir}/PKUNZIP.EXE
     CONTENT "PKUNZIP.EXE: the installation archives' unpacker.\r\n" @ONLY)

# The archive plan of files.cmake: per archive its diskette and its members
# (host file or host file=NAME).
set(kit_archives setup demo dosdrv windrv winapp)
set(setup_disk 1)
set(setup_subdir -)
set(setup_members ${KIT_STRIPPED_DIR}/AUDPREP1.EXE ${KIT_STRIPPED_DIR}/AUDPREP1.EXE=CARDTUNE.EXE)
set(demo_disk 1)
set(demo_subdir -)
set(demo_members ${KIT_DEMO_SOUNDS})
set(demo_depends kit_demo_sounds)
set(dosdrv_disk 2)
set(dosdrv_subdir -)
set(dosdrv_members ${KIT_STRIPPED_DIR}/DSKINIT.SYS
  ${stand_in_dir}/SLCD.SYS ${stand_in_dir}/CDMKE.SYS ${stand_in_dir}/MTMCDE.SYS ${stand_in_dir}/CDATAPI.SYS)
set(windrv_disk 3)
set(windrv_subdir WINDRV)
set(windrv_members ${stand_in_dir}/WVX16.DRV ${stand_in_dir}/VWVX16.386 ${stand_in_dir}/MIDIMAP.TKB)
set(winapp_disk 3)
set(winapp_subdir WINAPP)
set(winapp_members ${stand_in_dir}/TKMIXER.EXE ${stand_in_dir}/TKMIXER.HLP ${stand_in_dir}/CUSTAPP0.INI)

set(kit_disk_outputs)
foreach(archive ${kit_archives})
  string(TOUPPER ${archive}.zip zip_name)
  set(out ${KIT_DISK_DIR}/disk${${archive}_disk}/${zip_name})
  set(member_files)
  foreach(member ${${archive}_members})
    string(REGEX REPLACE "=[^/]*$" "" file ${member})
    list(APPEND member_files ${file})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIT_DISK_DIR}/disk${${archive}_disk}
    COMMAND mkzip ${out} ${${archive}_members}
    DEPENDS mkzip ${member_files} ${${archive}_depends}
    COMMENT "Packing ${zip_name}" VERBATIM)
  list(APPEND kit_disk_outputs ${out})
endforeach()

# Loose files: source and name on diskette 1, then the other diskettes' lists.
set(KIT_DISK1_LOOSE
  ${KIT_STRIPPED_DIR}/ESCDFIX.EXE     ESCDFIX.EXE
  ${KIT_SETUP_DATA_DIR}/README.TXT    README.TXT
  ${KIT_SETUP_DATA_DIR}/CONFIG.TXT    CONFIG.TXT
  ${KIT_LOGO_FILE}                    LOGO.BMP
  ${stand_in_dir}/PKUNZIP.EXE         PKUNZIP.EXE
)
foreach(name ${KIT_DISK1_DATA})
  string(TOUPPER ${name} upper_name)
  list(APPEND KIT_DISK1_LOOSE ${KIT_SETUP_DATA_DIR}/${name} ${upper_name})
endforeach()
# The set-up program is started from diskette 1.
list(APPEND KIT_DISK1_LOOSE ${KIT_STRIPPED_DIR}/AUDPREP1.EXE AUDPREP1.EXE)

# DISK1 with its [SIZE]: the installation replayed in the order the set-up
# program writes (one line a write, DOS path|host file; a path ending in / is a
# new folder). It copies the loose files by name into the home directory,
# unpacks each archive there, copies the Windows files (into a Windows
# directory on the same drive) and rewrites the custom-application list; only
# then does it delete its helpers.
set(size_plan "KEX16/|")
set(size_inputs)
list(LENGTH KIT_DISK1_LOOSE loose_count)
math(EXPR loose_last "${loose_count} - 1")
foreach(i RANGE 0 ${loose_last} 2)
  math(EXPR j "${i} + 1")
  list(GET KIT_DISK1_LOOSE ${i} src)
  list(GET KIT_DISK1_LOOSE ${j} name)
  string(APPEND size_plan "\nKEX16/${name}|${src}")
  list(APPEND size_inputs ${src})
endforeach()
foreach(archive ${kit_archives})
  set(into KEX16/)
  if(NOT ${archive}_subdir STREQUAL "-")
    set(into KEX16/${${archive}_subdir}/)
    string(APPEND size_plan "\n${into}|")
  endif()
  foreach(member ${${archive}_members})
    string(REGEX REPLACE "=[^/]*$" "" file ${member})
    get_filename_component(name ${member} NAME)
    string(REGEX REPLACE "^.*=" "" name ${name})
    string(APPEND size_plan "\n${into}${name}|${file}")
    list(APPEND size_inputs ${file})
  endforeach()
endforeach()
foreach(member ${winapp_members})
  get_filename_component(name ${member} NAME)
  string(APPEND size_plan "\nWINDOWS/${name}|${member}")
endforeach()
foreach(member ${windrv_members})
  get_filename_component(name ${member} NAME)
  string(APPEND size_plan "\nWINDOWS/SYSTEM/${name}|${member}")
endforeach()
string(APPEND size_plan "\nKEX16/WINAPP/CUSTAPP0.INI|${stand_in_dir}/CUSTAPP0.INI\n")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/size_plan.txt CONTENT "${size_plan}" @ONLY)
add_custom_command(OUTPUT ${KIT_DISK_DIR}/disk1/DISK1
  COMMAND ${CMAKE_COMMAND} -DPLAN=${CMAKE_CURRENT_BINARY_DIR}/size_plan.txt -DIN=${KIT_SETUP_DATA_DIR}/DISK1
          -DOUT=${KIT_DISK_DIR}/disk1/DISK1 -P ${CMAKE_CURRENT_LIST_DIR}/kit_size.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/kit_size.cmake ${KIT_SETUP_DATA_DIR}/DISK1
          ${CMAKE_CURRENT_BINARY_DIR}/size_plan.txt ${size_inputs}
  VERBATIM)
list(APPEND kit_disk_outputs ${KIT_DISK_DIR}/disk1/DISK1)

set(disk_commands)
foreach(disk 1 2 3)
  list(APPEND disk_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${KIT_DISK_DIR}/disk${disk})
endforeach()
foreach(i RANGE 0 ${loose_last} 2)
  math(EXPR j "${i} + 1")
  list(GET KIT_DISK1_LOOSE ${i} src)
  list(GET KIT_DISK1_LOOSE ${j} name)
  list(APPEND disk_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${KIT_DISK_DIR}/disk1/${name})
endforeach()
foreach(name ${KIT_DISK2_DATA})
  list(APPEND disk_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KIT_SETUP_DATA_DIR}/${name} ${KIT_DISK_DIR}/disk2/${name})
endforeach()
foreach(name ${KIT_DISK3_DATA})
  list(APPEND disk_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KIT_SETUP_DATA_DIR}/${name} ${KIT_DISK_DIR}/disk3/${name})
endforeach()

add_custom_target(kit_diskettes ALL ${disk_commands}
  DEPENDS ${kit_disk_outputs}
  COMMENT "Assembling the installation diskettes in ${KIT_DISK_DIR}" VERBATIM)
add_dependencies(kit_diskettes kit_stripped_modules kit_logo)

# Every folder of the kit must fit a diskette. A sanitizer build's programs
# carry the sanitizers' checks, several times their size: its kit is for the
# tests, not for diskettes.
if(KIT_SANITIZE)
  add_custom_target(kit_fits_diskettes)
else()
  add_custom_target(kit_fits_diskettes ALL
    ${CMAKE_COMMAND} "-DFOLDERS=${KIT_DISK_DIR}/disk1;${KIT_DISK_DIR}/disk2;${KIT_DISK_DIR}/disk3;${KIT_CDROM_FLOPPY_DIR}"
    -P ${CMAKE_CURRENT_LIST_DIR}/diskette_fits.cmake
    COMMENT "Checking that each folder of the kit fits a diskette" VERBATIM)
endif()
add_dependencies(kit_fits_diskettes kit_diskettes cdrom_floppy)
