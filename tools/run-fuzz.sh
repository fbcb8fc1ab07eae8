#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang in build/fuzz and runs each over
# its corpus (fuzz/corpus/<name>/) for a short bounded time. Longer runs:
#   FUZZ_SECONDS=600 bash tools/run-fuzz.sh
# The corpora are earlier runs' findings merged (-merge=1) into the committed directories; the
# ftdc one also holds the packages of tools/gen_fuzz_seeds.py (one of every package type with all
# its records, and the records no package names), so that every record converter runs at once.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-20}
jobs=$(nproc)
if [ "$jobs" -gt 4 ]; then jobs=4; fi

targets=()
for src in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$src" .cpp)")
done

echo "=== build build/fuzz ==="
# The interpreter itself, not a version manager's wrapper (see run-tests.sh); line tables
# are enough for a crash's stack.
python=$(python3 -c 'import sys; print(sys.executable)') || exit 1
CXX=clang++ CC=clang cmake -S "$root" -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEX_FUZZ=ON -DORVEX_TESTS=OFF -DORVEX_BENCH=OFF -DORVEX_WERROR=ON \
  -DPython3_EXECUTABLE="$python" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null || { echo "build failed"; exit 1; }
# Only the targets: the shared libraries and header checks are the other builds' business.
cmake --build build/fuzz -j "$jobs" --target "${targets[@]}" || { echo "build failed"; exit 1; }

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# One target: its own log, printed whole when it ends so that targets running side by side
# do not interleave their lines.
fuzz_one() {
  local target=$1
  local name=${target%_fuzz}
  local corpus=fuzz/corpus/$name
  local work=build/fuzz/corpus-$name
  local log=build/fuzz/$target.log
  mkdir -p "$work"
  # New inputs go to the scratch directory; the committed corpus is only read.
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$work" "$corpus" >"$log" 2>&1
  local rc=$?
  echo "=== fuzz $target for ${seconds}s ==="
  cat "$log"
  if [ "$rc" -ne 0 ]; then echo "fuzz target $target failed"; fi
  return "$rc"
}

# Each target is single-threaded and runs for a fixed time: one per core at a time.
status=0
pids=()
for target in "${targets[@]}"; do
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
  fuzz_one "$target" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit "$status"
