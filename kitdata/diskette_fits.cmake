# Fails when a folder of FOLDERS would not fit a 1.44 MB diskette: 2847
# clusters of 512 bytes for the files, 224 entries in the root directory.
set(DISKETTE_CLUSTERS 2847)
set(DISKETTE_CLUSTER_BYTES 512)
set(DISKETTE_ROOT_ENTRIES 224)
foreach(folder IN LISTS FOLDERS)
  file(GLOB entries LIST_DIRECTORIES true ${folder}/*)
  list(LENGTH entries count)
  set(clusters 0)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry})
      message(FATAL_ERROR "${entry}: a diskette of the kit holds files only")
    endif()
    file(SIZE ${entry} bytes)
    math(EXPR clusters "${clusters} + (${bytes} + ${DISKETTE_CLUSTER_BYTES} - 1) / ${DISKETTE_CLUSTER_BYTES}")
  endforeach()
  if(clusters GREATER DISKETTE_CLUSTERS OR count GREATER DISKETTE_ROOT_ENTRIES)
    message(FATAL_ERROR "${folder} does not fit a 1.44 MB diskette: ${clusters} clusters of "
                        "${DISKETTE_CLUSTER_BYTES} bytes (${DISKETTE_CLUSTERS} fit), ${count} entries "
                        "(${DISKETTE_ROOT_ENTRIES} fit)")
  endif()
endforeach()
