# Writes OUT, the installation list IN with its [SIZE] worked out: the bytes the
# installation takes on the destination drive at its peak, replayed from PLAN
# (one line a write, DOS path|host file, in the installation's order; a path
# ending in / is a new folder). A file is written whole beside the one of its
# name, which goes only then. Counted in the clusters of a fixed disk up to
# 128 MB.
set(CLUSTER_BYTES 2048)

file(STRINGS ${PLAN} writes)
set(used 0)
set(peak 0)
foreach(write IN LISTS writes)
  string(FIND "${write}" "|" bar)
  string(SUBSTRING "${write}" 0 ${bar} dos_path)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${write}" ${from} -1 host)
  string(TOUPPER "${dos_path}" dos_path)
  if(dos_path MATCHES "/$")
    set(clusters 1)
  else()
    file(SIZE "${host}" bytes)
    math(EXPR clusters "(${bytes} + ${CLUSTER_BYTES} - 1) / ${CLUSTER_BYTES}")
  endif()
  math(EXPR used "${used} + ${clusters}")
  if(used GREATER peak)
    set(peak ${used})
  endif()
  if(DEFINED taken_${dos_path})
    math(EXPR used "${used} - ${taken_${dos_path}}")
  endif()
  set(taken_${dos_path} ${clusters})
endforeach()
math(EXPR size_bytes "${peak} * ${CLUSTER_BYTES}")

file(READ ${IN} list)
string(REGEX REPLACE "\n\\[SIZE\\]\n[0-9]+\n" "\n[SIZE]\n${size_bytes}\n" sized "${list}")
if(sized STREQUAL list AND NOT list MATCHES "\n\\[SIZE\\]\n${size_bytes}\n")
  message(FATAL_ERROR "${IN}: no [SIZE] section with a number to replace")
endif()
file(CONFIGURE OUTPUT ${OUT} CONTENT "${sized}" @ONLY)
