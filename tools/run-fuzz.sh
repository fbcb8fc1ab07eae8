#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang in build/fuzz and runs each over
# its corpus (fuzz/corpus/<name>/) for a short bounded time. Longer runs:
#   FUZZ_SECONDS=600 bash tools/run-fuzz.sh
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-20}
jobs=$(nproc)
if [ "$jobs" -gt 4 ]; then jobs=4; fi

echo "=== build build/fuzz ==="
CXX=clang++ CC=clang cmake -S "$root" -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEX_FUZZ=ON -DORVEX_TESTS=OFF -DORVEX_BENCH=OFF -DORVEX_WERROR=ON >/dev/null || exit 1
cmake --build build/fuzz -j "$jobs" || exit 1

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for src in fuzz/*_fuzz.cpp; do
  target=$(basename "$src" .cpp)
  name=${target%_fuzz}
  corpus=fuzz/corpus/$name
  work=build/fuzz/corpus-$name
  mkdir -p "$work"
  echo "=== fuzz $target for ${seconds}s ==="
  # New inputs go to the scratch directory; the committed corpus is only read.
  if ! "build/fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix=build/fuzz/ "$work" "$corpus"; then
    echo "fuzz target $target failed"
    status=1
  fi
done
exit "$status"
