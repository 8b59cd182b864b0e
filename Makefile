# The README's two commands: `make run` and `make test`. Each sets up what it needs first.
BUILD ?= build
TIPO ?= RelWithDebInfo
NUCLEOS := $(shell nproc)

.PHONY: run test setup build asan

setup:
	bash scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TIPO)
	cmake --build $(BUILD) -j $(NUCLEOS)

# The readers of files that others write (Steam's binary app info above all) also run under
# AddressSanitizer, where a read one byte too far stops the test.
asan: setup
	cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZIDIVUR_ASAN=ON
	cmake --build $(BUILD)-asan -j $(NUCLEOS) --target pruebas_tiendas
	$(BUILD)-asan/tests/tiendas/pruebas_tiendas --gtest_brief=1

test: build asan
	ctest --test-dir $(BUILD) --output-on-failure -j $(NUCLEOS)

run: build
	./$(BUILD)/src/corvalen-zidivur
