# Lays the demo machine in DEMO_DIR from MANIFEST (how|source|destination a
# line): "files" are laid only where missing, so the user's edits stay;
# "programs" and the kit's "folders" are brought up to the build.

# A DOS name matches whatever case the host file has (a program that rewrites
# TONEKIT.cfg leaves TONEKIT.CFG): the file to write is the one already there.
function(dos_file path out)
  get_filename_component(dir ${path} DIRECTORY)
  get_filename_component(name ${path} NAME)
  string(TOUPPER "${name}" wanted)
  file(GLOB present LIST_DIRECTORIES false ${dir}/*)
  foreach(p IN LISTS present)
    get_filename_component(n ${p} NAME)
    string(TOUPPER "${n}" n)
    if(n STREQUAL wanted)
      set(${out} ${p} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} ${path} PARENT_SCOPE)
endfunction()

file(STRINGS ${MANIFEST} lines)
foreach(line IN LISTS lines)
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 how)
  list(GET fields 1 src)
  list(GET fields 2 dest)
  if(how STREQUAL "folders")
    file(GLOB kit_files LIST_DIRECTORIES false ${src}/*)
    foreach(f IN LISTS kit_files)
      get_filename_component(name ${f} NAME)
      dos_file(${DEMO_DIR}/${dest}/${name} to)
      configure_file(${f} ${to} COPYONLY)
    endforeach()
    continue()
  endif()
  dos_file(${DEMO_DIR}/${dest} to)
  # configure_file rewrites a file only when it differs.
  if(how STREQUAL "programs" OR NOT EXISTS ${to})
    configure_file(${src} ${to} COPYONLY)
  endif()
endforeach()
