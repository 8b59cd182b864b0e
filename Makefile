# The README's two commands: `make run` and `make test`. Each sets up what it needs first.
BUILD ?= build
TIPO ?= RelWithDebInfo
NUCLEOS := $(shell nproc)

.PHONY: run test setup build

setup:
	bash scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TIPO)
	cmake --build $(BUILD) -j $(NUCLEOS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(NUCLEOS)

run: build
	./$(BUILD)/src/corvalen-zidivur
