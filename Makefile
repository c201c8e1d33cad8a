# Quick start: `make demo` (build and run the examples), `make test` (build and
# run every test).  Both install what is missing first.

PY      ?= python3
PIP     ?= $(PY) -m pip
BUILD   ?= build/dev
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
APT_PKGS = liblapack-dev libblas-dev
PIP_BUILD_PKGS = scikit-build-core numpy cmake ninja
# The versions of numpy and the test tools (hypothesis, pytest, scipy,
# sympy) for each Python, so that `make test` repeats (pyproject.toml's
# extras stay loose for those who install by hand).
CONSTRAINTS = tests/constraints.txt
# The pip build directory (see pyproject.toml) holds the C++ tests as well.
PIP_BUILD_DIR = $(firstword $(wildcard build/cp*))

export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)

.PHONY: deps install install-demo install-editable test test-python test-cpp demo bench bench-twin dev asan fuzz clean

# System packages (reference LAPACK and BLAS) and the Python build tools.
deps:
	@echo "== checking the system packages ($(APT_PKGS)) and the Python build tools"
	@missing=""; for p in $(APT_PKGS); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi
	@$(PY) -c "import scikit_build_core, numpy" 2>/dev/null && command -v cmake >/dev/null && command -v ninja >/dev/null || \
	 $(PIP) install -q -c $(CONSTRAINTS) $(PIP_BUILD_PKGS)

# The package as users install it, with its test extras at the versions of
# $(CONSTRAINTS); the C++ tests are built in the same build directory.  numpy
# comes first, so that the extension is built against the numpy the tests
# run with.
install: deps
	$(PIP) install -q -c $(CONSTRAINTS) numpy
	$(PIP) install -q -c $(CONSTRAINTS) --no-build-isolation \
	  -Ccmake.define.TAVIRO_BUILD_TESTS=ON ".[test]"

install-editable: deps
	$(PIP) install -q -c $(CONSTRAINTS) numpy
	$(PIP) install -q -c $(CONSTRAINTS) --no-build-isolation -e ".[test]"

# Every test: the C++ and Python tests against the installed package, then
# both again against the sanitizer build (with fewer random examples).  The
# generated examples of the property tests and the fuzzing campaign of the
# job files are fixed (CI=1, see tests/conftest.py and
# tests/test_fuzz_jobs.py), so a run with the versions of $(CONSTRAINTS)
# repeats; pytest run by hand explores anew.
test: export CI ?= 1
test: install
	$(MAKE) --no-print-directory test-cpp test-python
	$(MAKE) --no-print-directory asan ASAN_PYTEST_ARGS="$(ASAN_PYTEST_ARGS)"

test-cpp:
	ctest --test-dir $(firstword $(wildcard build/cp*)) --output-on-failure -j $(JOBS)

test-python:
	cd tests && $(PY) -m pytest -p no:cacheprovider

# The examples need the package and numpy only: no C++ tests, no test
# extras (matplotlib, when it is installed, adds the envelope plot).  They
# run in build/demo, where the files they write land.
DEMO_DIR = build/demo
install-demo: deps
	@echo "== building and installing the package (pip install .; no test extras, no C++ tests)"
	$(PIP) install -q --no-build-isolation -Ccmake.define.TAVIRO_BUILD_TESTS=OFF .

demo: install-demo
	@mkdir -p $(DEMO_DIR)
	@echo "== running examples/*.py in $(DEMO_DIR)"
	@for f in examples/*.py; do echo "== $$f"; (cd $(DEMO_DIR) && $(PY) $(abspath .)/$$f) || exit 1; done

# Benchmarks: the module and the C++ kernels built (optimised) into
# build/bench and run from there, nothing installed; the module beside numpy
# and beside an f2py-built twin of a few routines (bench/twin, built into
# build/bench/twin with gfortran and meson, installed when missing).  When
# the twin cannot be built the benchmarks run without its rows.
BENCH_BUILD = build/bench
bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIRO_BUILD_BENCH=ON \
	  -DPython_EXECUTABLE=$$(command -v $(PY)) >/dev/null
	cmake --build $(BENCH_BUILD)  # the module and every bench/cpp program
	@$(MAKE) --no-print-directory bench-twin || echo "(the f2py twin could not be built; see $(BENCH_BUILD)/twin/build.log)"
	@for f in bench/*.py; do echo "== $$f"; PYTHONPATH=$(abspath $(BENCH_BUILD)) $(PY) $$f || exit 1; done

# The f2py twin: gfortran from the system packages, meson from pip (f2py
# comes with numpy).
bench-twin:
	@command -v gfortran >/dev/null || { SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq gfortran; }
	@command -v meson >/dev/null || $(PIP) install -q meson
	@mkdir -p $(BENCH_BUILD)/twin
	cd $(BENCH_BUILD)/twin && cp $(abspath bench/twin/twin.f90) . && \
	  $(PY) -m numpy.f2py -c --backend meson --build-dir meson -m taviro_twin twin.f90 >build.log 2>&1

# Development build into $(BUILD): extension module and C++ tests, no install.
dev: deps
	cmake -S . -B $(BUILD) -G Ninja -DTAVIRO_BUILD_TESTS=ON -DPython_EXECUTABLE=$$(command -v $(PY)) >/dev/null
	cmake --build $(BUILD)

# AddressSanitizer and UndefinedBehaviorSanitizer build; runs the C++ tests
# and the Python tests against it.
ASAN_BUILD = build/asan
asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVIRO_BUILD_TESTS=ON \
	  -DTAVIRO_SANITIZE=address,undefined -DPython_EXECUTABLE=$$(command -v $(PY)) >/dev/null
	cmake --build $(ASAN_BUILD)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	cd tests && ASAN_OPTIONS=detect_leaks=0,halt_on_error=1,allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1,print_stacktrace=1 \
	  LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libubsan.so)" \
	  PYTHONPATH=$(abspath $(ASAN_BUILD)) TAVIRO_SANITIZED=1 TAVIRO_FUZZ_EXAMPLES=8 $(PY) -m pytest -p no:cacheprovider $(ASAN_PYTEST_ARGS)

# A deeper fuzzing campaign than the one in `make test`: more random examples
# per routine, more edge values and pairs of them, then damaged card files
# and random state programs through whole jobs for FUZZ_MINUTES each, against
# the development build (FUZZ_SANITIZE=1: against the sanitizer build
# instead).  Extra pytest arguments in FUZZ_ARGS, e.g.
# FUZZ_ARGS="-k stringhandling"; FUZZ_SEED repeats a campaign of the job files.
FUZZ_EXAMPLES ?= 400
FUZZ_MINUTES ?= 5
FUZZ_SEED ?= 0
FUZZ_ENV = TAVIRO_FUZZ_EXAMPLES=$(FUZZ_EXAMPLES) TAVIRO_FUZZ_DEEP=1 TAVIRO_FUZZ_MINUTES=$(FUZZ_MINUTES) \
  TAVIRO_FUZZ_SEED=$(FUZZ_SEED)
FUZZ_FILES = test_fuzz.py test_fuzz_jobs.py
FUZZ_SANITIZE ?=
fuzz: $(if $(FUZZ_SANITIZE),deps,dev)
ifeq ($(FUZZ_SANITIZE),)
	cd tests && PYTHONPATH=$(abspath $(BUILD)) $(FUZZ_ENV) $(PY) -m pytest -p no:cacheprovider $(FUZZ_FILES) $(FUZZ_ARGS)
else
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVIRO_BUILD_TESTS=ON \
	  -DTAVIRO_SANITIZE=address,undefined -DPython_EXECUTABLE=$$(command -v $(PY)) >/dev/null
	cmake --build $(ASAN_BUILD)
	cd tests && ASAN_OPTIONS=detect_leaks=0,halt_on_error=1,allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1,print_stacktrace=1 \
	  LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libubsan.so)" \
	  PYTHONPATH=$(abspath $(ASAN_BUILD)) TAVIRO_SANITIZED=1 $(FUZZ_ENV) \
	  $(PY) -m pytest -p no:cacheprovider $(FUZZ_FILES) $(FUZZ_ARGS)
endif

clean:
	rm -rf build
