# Copies the CD-ROM kit floppy's files into OUT_DIR; a module not built is left out.
file(MAKE_DIRECTORY ${OUT_DIR})
foreach(module INSTALL.EXE QLFN.SYS MSCDEX.EXE)
  if(EXISTS ${MODULE_DIR}/${module})
    file(COPY ${MODULE_DIR}/${module} DESTINATION ${OUT_DIR})
  endif()
endforeach()
file(GLOB data_files ${DATA_DIR}/*)
file(COPY ${data_files} DESTINATION ${OUT_DIR})
