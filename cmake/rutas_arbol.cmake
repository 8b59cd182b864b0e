# The tests and benchmarks find their fixtures, scripts and helper programs by path. Given to each file as an
# absolute path, that path named the folder the tree was cloned into, and the compiler cache missed every file
# that took one in any other clone of the same commit. Each path is given instead relative to the source
# root, and one small file (tests/comun/arbol.cpp, the only one that names the folder) joins it to the root
# at run time: the programs still find their files when run by hand from anywhere.
#   zidivur_rutas_del_arbol(objetivo NOMBRE ruta [NOMBRE ruta ...])
# defines each NOMBRE, for the target's files, as an expression of type const char* naming that path (the
# file includes tests/comun/arbol.h); ruta is absolute and may be a generator expression ($<TARGET_FILE:x>).
add_library(arbol_pruebas STATIC ${PROJECT_SOURCE_DIR}/tests/comun/arbol.cpp)
target_compile_definitions(arbol_pruebas PRIVATE ZIDIVUR_RAIZ_ARBOL="${PROJECT_SOURCE_DIR}")

function(zidivur_rutas_del_arbol objetivo)
  set(pares ${ARGN})
  while(pares)
    list(POP_FRONT pares nombre ruta)
    target_compile_definitions(${objetivo} PRIVATE
      "${nombre}=::zidivur::arbol::ruta(\"$<PATH:RELATIVE_PATH,${ruta},${PROJECT_SOURCE_DIR}>\")")
  endwhile()
  target_link_libraries(${objetivo} PRIVATE arbol_pruebas)
endfunction()
