# Copies the CD-ROM kit floppy's files into OUT_DIR.
file(MAKE_DIRECTORY ${OUT_DIR})
foreach(module INSTALL.EXE QLFN.SYS MSCDEX.EXE)
  file(COPY ${MODULE_DIR}/${module} DESTINATION ${OUT_DIR})
endforeach()
file(GLOB data_files ${DATA_DIR}/*)
file(COPY ${data_files} DESTINATION ${OUT_DIR})
