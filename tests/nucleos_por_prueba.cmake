# Read by ctest after the tests a folder's programs listed at build time (the lists gtest_discover_tests
# leaves in <program>_TESTS): each is a short test that runs on a core, and takes one slot of the resource
# "nucleos" (see tests/CMakeLists.txt).
get_cmake_property(zidivur_variables VARIABLES)
foreach(zidivur_lista IN LISTS zidivur_variables)
  if(zidivur_lista MATCHES "_TESTS$")
    foreach(zidivur_prueba IN LISTS ${zidivur_lista})
      set_tests_properties("${zidivur_prueba}" PROPERTIES RESOURCE_GROUPS "nucleos:1")
    endforeach()
    unset(${zidivur_lista})
  endif()
endforeach()
