#!/bin/sh
# tools/demo.sh [BUILD_DIR]: builds both libraries and the demo front, installs the libraries
# into a temporary prefix, builds examples/ against that installed tree, starts the front on
# loopback and runs the trading example (login, an order's returns, its cancellation) and
# the market-data example (login, a few ticks) against it. Default BUILD_DIR: build/demo.
# Safe to run again: the build is incremental, everything else lives in a temporary
# directory removed at the end. Build output goes to a log, shown only when a step fails.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/demo}
if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null; then
	bash "$root/tools/setup-deps.sh"
fi
work=$(mktemp -d /tmp/orvex_demo_XXXXXX)
log=$work/build.log
front_pid=
cleanup() {
	if [ -n "$front_pid" ]; then kill "$front_pid" 2>/dev/null || true; wait "$front_pid" 2>/dev/null || true; fi
	rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs a build step with its output in the log; on failure shows the log's end and stops.
step() {
	if ! "$@" >>"$log" 2>&1; then
		echo "failed: $*"
		tail -n 40 "$log"
		exit 1
	fi
}

echo "== building the libraries and the demo front in $build (some minutes the first time)"
if [ -f "$build/CMakeCache.txt" ]; then
	step cmake -S "$root" -B "$build"  # an existing build keeps its own settings
else
	step cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_BENCH=OFF
fi
step cmake --build "$build" -j3 --target orvextrade orvexquote orvex_frontd
echo "== installing into a temporary prefix and building the examples against it"
step cmake --install "$build" --prefix "$work/prefix"
step cmake -S "$root/examples" -B "$work/examples" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix"
step cmake --build "$work/examples"

"$build/tests/orvex_frontd" "$work/location" >"$work/front.log" 2>&1 &
front_pid=$!
for _ in $(seq 1 100); do
	[ -s "$work/location" ] && break
	sleep 0.1
done
if [ ! -s "$work/location" ]; then
	echo "the demo front did not start:"
	cat "$work/front.log"
	exit 1
fi
location=$(cat "$work/location")
echo "== front listening at $location"

cd "$work"  # the flow counter files land here
# example NAME ARGS...: runs it; the library's diagnostics on standard error (the terminal
# information collection reports what this machine lacks) are shown only if it fails.
example() {
	name=$1
	shift
	echo "== $name"
	if ! "$work/examples/$name" "$@" 2>"$work/$name.err"; then
		cat "$work/$name.err"
		echo "$name failed"
		exit 1
	fi
}
example trader_example "$location" 9999 trader01 secret demo_app 0000000000000000 rb2605 3500
example md_example "$location" 9999 trader01 secret 5 rb2605
