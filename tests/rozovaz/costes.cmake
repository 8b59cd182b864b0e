# Read by ctest after this folder's discovered tests: the longest start first (a fresh build has no times
# of its own in Testing/Temporary/CTestCostData.txt, and ctest would start them in the order they are listed,
# the long ones last, each then running alone on an otherwise idle machine). The figures are seconds
# measured on CI's two cores; only their order matters. A name that is no longer a test is ignored.
set_tests_properties(Restaurar.UnFinAbruptoEnCualquierPasoNoPierdeNingunaPartida PROPERTIES COST 170)
set_tests_properties(Escritura.SetentaMilEntradasIdaYVuelta PROPERTIES COST 65)
set_tests_properties(Escritura.UnArchivoDispersoDeCincoGiBIdaYVuelta PROPERTIES COST 55)
set_tests_properties(Respaldo.UnaCopiaCortadaEnCualquierPasoNoPierdeNingunaCopiaNiPartida PROPERTIES COST 45)
set_tests_properties(Muertes.MatarEnCualquierMomentoNoPierdeNingunaPartida PROPERTIES COST 30)
