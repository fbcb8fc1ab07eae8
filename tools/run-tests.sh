#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test twice: an optimised build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build; the threaded tests run a third time
# under ThreadSanitizer, and the fuzz targets over their corpora. Ends with the failed tests of
# each build, then one line of totals.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/setup-deps.sh || exit 1

jobs=$(nproc)
# Most tests wait on sockets and timers rather than on the processor: run more at once than
# there are cores (each test's time limit stays as generous as it was).
test_jobs=$((jobs * 4))
passed=0
failed=0
failures=""
status=0

# CMake finds Python by starting candidates several times, and every generator step starts it
# again: name the interpreter itself, since a version manager's wrapper can take seconds a start.
python=$(python3 -c 'import sys; print(sys.executable)') || exit 1
# Line tables are all a sanitizer report or a failing test needs; full debug information
# makes each test program's link of the whole core much slower.
common=(-G Ninja -DPython3_EXECUTABLE="$python" -DORVEX_WERROR=ON
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
        -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)

# Adds the passes and failures of a ctest log to the totals; a run that printed no summary
# (the build of a test failed, ctest stopped) counts as one failure.
count_totals() {
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    failures+="$2: no test summary (see $1)"$'\n'
    return
  fi
  local name
  while read -r name; do
    failures+="$2: $name"$'\n'
  done < <(sed -n '/The following tests FAILED:/,$p' "$1" | sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \([^)]*\)$/\1/p')
  local total fails
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  fails=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - fails))
  failed=$((failed + fails))
}

# A build that does not configure or compile counts as one failure, named after its directory.
build_failed() {
  failed=$((failed + 1))
  failures+="$1: build failed"$'\n'
  return 1
}

run_build() {
  local dir=$1; shift
  echo "=== build $dir ==="
  cmake -S "$root" -B "$dir" "${common[@]}" "$@" >/dev/null || build_failed "$dir" || return 1
  cmake --build "$dir" -j "$jobs" || build_failed "$dir" || return 1
  echo "=== test $dir ==="
  local log="$dir/ctest.log"
  ctest --test-dir "$dir" -j "$test_jobs" --output-on-failure 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  count_totals "$log" "$dir"
  return "$rc"
}

# The tests whose threads meet (event loop, flows, sessions, program threads sending while
# the reactor publishes, the connecter thread of the front factory, TLS channels) carry the
# ctest label "threaded" and run once more under ThreadSanitizer. Only the library and the
# test programs carrying the label are built.
run_tsan() {
  local dir=build/tsan
  echo "=== build $dir (tests labelled threaded) ==="
  cmake -S "$root" -B "$dir" "${common[@]}" -DCMAKE_BUILD_TYPE=Debug -DORVEX_TSAN=ON \
    -DORVEX_BENCH=OFF >/dev/null || build_failed "$dir" || return 1
  cmake --build "$dir" -j "$jobs" --target orvex_threaded_tests || build_failed "$dir" || return 1
  echo "=== test $dir (ctest -L threaded) ==="
  local log="$dir/ctest.log"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$dir" -L threaded -j "$test_jobs" --output-on-failure 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  count_totals "$log" "$dir"
  return "$rc"
}

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_build build/rel -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_BENCH=ON || status=1
# Position-dependent programs: each sanitized test process otherwise spends a good part of its
# start applying half a million relocations of the instrumented globals.
run_build build/asan -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON -DORVEX_BENCH=OFF \
  -DCMAKE_EXE_LINKER_FLAGS=-no-pie || status=1
run_tsan || status=1

if [ -x tools/run-fuzz.sh ] && [ -n "$(ls fuzz/*_fuzz.cpp 2>/dev/null)" ]; then
  # A short pass over each corpus; longer runs by hand (README).
  mkdir -p build
  fuzz_log=build/fuzz.log
  FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash tools/run-fuzz.sh 2>&1 | tee "$fuzz_log"
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    status=1
    failures+=$(sed -nE 's/^fuzz target (.*) failed$/build\/fuzz: \1/p; s/^build failed$/build\/fuzz: build failed/p' "$fuzz_log")$'\n'
  fi
fi

if [ -n "${failures//$'\n'/}" ]; then
  echo "failed:"
  printf '%s' "$failures" | sed '/^$/d; s/^/  /'
fi
echo "total: $passed passed, $failed failed"
if [ "$failed" -ne 0 ]; then status=1; fi
exit "$status"
