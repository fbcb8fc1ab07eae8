#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test twice: an optimised build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build; the threaded tests run a third time
# under ThreadSanitizer, and the fuzz targets over their corpora. Ends with one line of totals.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/setup-deps.sh || exit 1

jobs=$(nproc)
passed=0
failed=0
status=0

# Adds the passes and failures of a ctest log to the totals; a run that printed no summary
# (the build of a test failed, ctest stopped) counts as one failure.
count_totals() {
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    return
  fi
  local total fails
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  fails=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - fails))
  failed=$((failed + fails))
}

run_build() {
  local dir=$1; shift
  echo "=== build $dir ==="
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" || return 1
  echo "=== test $dir ==="
  local log="$dir/ctest.log"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  count_totals "$log"
  return "$rc"
}

# The tests whose threads meet (event loop, flows, sessions, program threads sending while
# the reactor publishes, the connecter thread of the front factory, TLS channels) carry the
# ctest label "threaded" and run once more under ThreadSanitizer. Only the library and the
# test programs carrying the label are built.
run_tsan() {
  local dir=build/tsan
  echo "=== build $dir (tests labelled threaded) ==="
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_TSAN=ON -DORVEX_BENCH=OFF \
    -DORVEX_WERROR=ON >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" --target orvex_threaded_tests || return 1
  echo "=== test $dir (ctest -L threaded) ==="
  local log="$dir/ctest.log"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$dir" -L threaded -j "$jobs" --output-on-failure 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  count_totals "$log"
  return "$rc"
}

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_build build/rel -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_BENCH=ON -DORVEX_WERROR=ON || status=1
run_build build/asan -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON -DORVEX_BENCH=OFF -DORVEX_WERROR=ON || status=1
run_tsan || status=1

if [ -x tools/run-fuzz.sh ] && [ -n "$(ls fuzz/*_fuzz.cpp 2>/dev/null)" ]; then
  # A short pass over each corpus; longer runs by hand (README).
  FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash tools/run-fuzz.sh || status=1
fi

echo "total: $passed passed, $failed failed"
if [ "$failed" -ne 0 ]; then status=1; fi
exit "$status"
