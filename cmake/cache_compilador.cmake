# The compiler cache, set so that a clone of the same commit in another folder (CI clones the submitted main
# beside the tree a session just built) finds the objects that build made:
# - base_dir: the paths ccache hashes are taken relative to the source root (both trees' build folders lie
#   inside it);
# - hash_dir off: the working folder does not enter the hash (-ffile-prefix-map below keeps it out of the
#   objects instead);
# - the sloppiness that lets ccache cache the files compiled with a precompiled header, and the header
#   itself (made fresh in each build folder);
# - clang's precompiled headers, which name the folder they were made in, compiled in each folder and
#   stood for by a checksum of what they read (cmake/ccache-lanzador.sh.in).
# Not depend mode: it would spare each miss a preprocessor run, but it also takes the embedded files' sources
# (cmake/incrustar.cmake), whose .incbin bytes no dependency file names, for cacheable, and a changed page
# or table could come back from the cache as it was.
# The settings travel as ccache's environment through a small launcher script (cmake/ccache-lanzador.sh.in),
# so a plain `make test` gets them without any ccache configuration on the machine; CCACHE_DISABLE=1 (perf/ci
# with CACHE=0) still turns it off.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(lanzador ${CMAKE_BINARY_DIR}/ccache-lanzador)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/ccache-lanzador.sh.in ${lanzador}.tmp @ONLY)
  file(CHMOD ${lanzador}.tmp PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  file(RENAME ${lanzador}.tmp ${lanzador})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${lanzador})
  set(CMAKE_C_COMPILER_LAUNCHER ${lanzador})
endif()
# Neither the debug information nor __FILE__ names the folder the tree was cloned into: objects built from
# the same commit are the same bytes wherever it lies.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
