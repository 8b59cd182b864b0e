# The compiler cache, set so that a clone of the same commit in another folder (CI clones the submitted main
# beside the tree a session just built) finds the objects that build made:
# - base_dir: the paths ccache hashes are taken relative to the source root (both trees' build folders lie
#   inside it);
# - hash_dir off: the working folder does not enter the hash (-ffile-prefix-map below keeps it out of the
#   objects instead);
# - the sloppiness that lets ccache cache the files compiled with a precompiled header, and the header
#   itself (made fresh in each build folder).
# Not depend mode: it would spare each miss a preprocessor run, but it also takes the embedded files' sources
# (cmake/incrustar.cmake), whose .incbin bytes no dependency file names, for cacheable, and a changed page
# or table could come back from the cache as it was.
# The settings travel as ccache's environment through a small launcher script, so a plain `make test` gets
# them without any ccache configuration on the machine; CCACHE_DISABLE=1 (perf/ci with CACHE=0) still turns
# it off.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(lanzador ${CMAKE_BINARY_DIR}/ccache-lanzador)
  file(WRITE ${lanzador}.tmp
       "#!/bin/sh\n"
       "CCACHE_BASEDIR='${PROJECT_SOURCE_DIR}' CCACHE_NOHASHDIR=1 \\\n"
       "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime \\\n"
       "  exec '${CCACHE_PROGRAM}' \"$@\"\n")
  file(CHMOD ${lanzador}.tmp PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  file(RENAME ${lanzador}.tmp ${lanzador})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${lanzador})
  set(CMAKE_C_COMPILER_LAUNCHER ${lanzador})
endif()
# Neither the debug information nor __FILE__ names the folder the tree was cloned into: objects built from
# the same commit are the same bytes wherever it lies.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
