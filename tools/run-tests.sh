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

run_build() {
  local dir=$1; shift
  echo "=== build $dir ==="
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" || return 1
  echo "=== test $dir ==="
  local log="$dir/ctest.log"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local total fails
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    fails=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - fails))
    failed=$((failed + fails))
  fi
  return "$rc"
}

# The test programs whose threads meet (event loop, flows, sessions, program threads sending
# while the reactor publishes, the connecter thread of the front factory, TLS channels) once
# more under ThreadSanitizer. Only the library and these programs are built.
tsan_tests=(test_event test_flow test_network test_udp test_ftdc test_fronts test_sessionfactory)

run_tsan() {
  local dir=build/tsan
  echo "=== build $dir (${tsan_tests[*]}) ==="
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_TSAN=ON -DORVEX_BENCH=OFF >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" --target "${tsan_tests[@]}" || return 1
  local rc=0
  for t in "${tsan_tests[@]}"; do
    echo "=== test $dir ($t) ==="
    local log="$dir/$t.log"
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$dir/tests/$t" 2>&1 | tee "$log" | tail -n 3
    local one=${PIPESTATUS[0]}
    local count
    count=$(sed -nE 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' "$log" | tail -n 1)
    if [ "$one" -eq 0 ] && [ -n "$count" ]; then
      passed=$((passed + count))
    else
      grep -E 'FAILED|WARNING: ThreadSanitizer' "$log" | head -n 20
      failed=$((failed + 1))
      rc=1
    fi
  done
  return "$rc"
}

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_build build/rel -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_BENCH=ON || status=1
run_build build/asan -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON -DORVEX_BENCH=OFF || status=1
run_tsan || status=1

if [ -x tools/run-fuzz.sh ] && [ -n "$(ls fuzz/*_fuzz.cpp 2>/dev/null)" ]; then
  # A short pass over each corpus; longer runs by hand (README).
  FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash tools/run-fuzz.sh || status=1
fi

echo "total: $passed passed, $failed failed"
if [ "$failed" -ne 0 ]; then status=1; fi
exit "$status"
