# The README's two commands: `make run` and `make test`. Each sets up what it needs first.
BUILD ?= build
TIPO ?= RelWithDebInfo
NUCLEOS := $(shell nproc)

.PHONY: run test setup build asan fuzz fuzz-corto fuzz-build fuzz-en-segundo-plano stress paquete paquete-prueba

setup:
	bash scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TIPO)
	cmake --build $(BUILD) -j $(NUCLEOS)

# Every parser of outside data has a libFuzzer target in fuzz/, built with clang-16 (clang 14 cannot
# compile std::expected with libstdc++ 12). The same sanitizer tree holds the store readers' tests (Steam's
# binary app info above all), run under AddressSanitizer, where a read one byte too far stops the test.
# `make test` runs each fuzz target for a fixed number of inputs from its seed corpus; `make fuzz` runs each
# for FUZZ_SEGUNDOS.
FUZZ_SEGUNDOS ?= 600
TAREAS_FUZZ ?= $(NUCLEOS)
fuzz-build: setup
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 -DZIDIVUR_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(TAREAS_FUZZ)

asan: fuzz-build
	$(BUILD)-fuzz/tests/tiendas/pruebas_tiendas --gtest_brief=1
	$(BUILD)-fuzz/tests/catalogo/pruebas_logros --gtest_brief=1

fuzz-corto: fuzz-build
	NUCLEOS=$(NUCLEOS) bash fuzz/correr $(BUILD)-fuzz -runs=20000

fuzz: fuzz-build
	NUCLEOS=$(NUCLEOS) bash fuzz/correr $(BUILD)-fuzz -max_total_time=$(FUZZ_SEGUNDOS)

# The main tree's tests spend most of their time waiting (on a window, a server, a child that is killed):
# meanwhile the sanitizer tree builds, and its fuzz targets run their short rounds, at the lowest priority on
# the cores the tests leave idle (twice as many compile jobs as cores, so an idle moment is never lost). Their
# log follows the tests' output; then the store tests under the sanitizers, which wait on servers of their
# own and so are not run starved. The benchmarks (perf/, not part of `make build`) are built the same way
# beside them, so that none of them rots unbuilt; their log is $(BUILD)/benchmarks.log.
fuzz-en-segundo-plano:
	$(MAKE) -s fuzz-build TAREAS_FUZZ=$$(( $(NUCLEOS) * 2 )) && echo "Árbol con sanitizadores construido" && \
	NUCLEOS=$(NUCLEOS) bash fuzz/correr $(BUILD)-fuzz -runs=20000

# Each test takes one of NUCLEOS slots of the resource "nucleos" but those that mostly wait (tests/CMakeLists.txt):
# ESPERAS more of those run beside the ones on the cores.
ESPERAS ?= $(NUCLEOS)
test: build
	@mkdir -p $(BUILD)-fuzz; nice -n 19 $(MAKE) -s fuzz-en-segundo-plano >$(BUILD)-fuzz/construccion.log 2>&1 & fondo=$$!; \
	nice -n 19 cmake --build $(BUILD) --target benchmarks -j $(NUCLEOS) >$(BUILD)/benchmarks.log 2>&1 & bancos=$$!; \
	printf '{"version":{"major":1,"minor":0},"local":[{"nucleos":[{"id":"0","slots":%d}]}]}\n' $(NUCLEOS) \
	  >$(abspath $(BUILD))/recursos.json; \
	ctest --test-dir $(BUILD) --output-on-failure -j $$(( $(NUCLEOS) + $(ESPERAS) )) \
	  --resource-spec-file $(abspath $(BUILD))/recursos.json $(if $(JUNIT),--output-junit $(JUNIT)); pruebas=$$?; \
	wait $$bancos; medidas=$$?; \
	wait $$fondo; arbol=$$?; \
	if [ $$medidas -ne 0 ]; then tail -n 60 $(BUILD)/benchmarks.log; echo "Los benchmarks no se construyeron ($(BUILD)/benchmarks.log)"; exit $$medidas; fi; \
	if [ $$arbol -ne 0 ]; then tail -n 60 $(BUILD)-fuzz/construccion.log; echo "El árbol con sanitizadores o sus rondas de fuzz fallaron ($(BUILD)-fuzz/construccion.log)"; exit $$arbol; fi; \
	grep -E '^(Árbol con sanitizadores construido|fuzz: )' $(BUILD)-fuzz/construccion.log; \
	$(MAKE) --no-print-directory asan || exit 1; \
	exit $$pruebas

# `make test` kills a copy, a restore or a slot switch 12 times at random moments; this does it 200 times
# (ZIDIVUR_SEMILLA=<n> replays the run whose seed the test printed). The same for a slot pull and a restore from
# the drive (every file step up to that count), and a copy holding a real 4 GiB entry is adapted; and the
# settings brought from the cloud, cut before each change to the disk.
MUERTES ?= 200
stress: build
	ZIDIVUR_MUERTES=$(MUERTES) $(BUILD)/tests/rozovaz/pruebas_rozovaz --gtest_filter='Muertes.*'
	ZIDIVUR_MUERTES=$(MUERTES) ZIDIVUR_GRANDE=1 $(BUILD)/tests/nube/pruebas_nube_traer \
	  --gtest_filter='MuertesTraer.*:AdaptarArchivo.UnaEntradaDeCuatroGiBVaEnZip64'
	ZIDIVUR_MUERTES=$(MUERTES) $(BUILD)/tests/app/pruebas_eleccion --gtest_filter='MuertesEleccion.*'
	ZIDIVUR_MUERTES=$(MUERTES) $(BUILD)/tests/app/pruebas_actualizador --gtest_filter='MuertesActualizador.*' \
	  --gtest_repeat=3

# The Debian package of this build, in $(BUILD)/paquete/ (scripts/paquete), checked without installing it
# (tests/paquete/comprobar: its files, dependencies, desktop entry, metadata and lintian). `make paquete-prueba`
# installs it in a clean Debian 12 root (tests/paquete/en_raiz_limpia), starts it there from its desktop entry
# until the library is painted, and removes it again; it needs root (debootstrap, chroot) and Debian's mirror
# (ESPEJO), and is no part of `make test`. Its log and picture: $(BUILD)/paquete/prueba/.
paquete: build
	@deb=$$(bash scripts/paquete $(BUILD) $(BUILD)/paquete | tail -n 1) && . $(BUILD)/paquete/paquete.env && \
	tests/paquete/comprobar "$$deb" "$$VERSION_PROGRAMA" && echo "$$deb"

paquete-prueba: paquete
	bash tests/paquete/en_raiz_limpia $(BUILD)

run: build
	./$(BUILD)/src/corvalen-zidivur
