#!/bin/sh
# tools/demo.sh [BUILD_DIR]: builds both libraries and the demo front, installs the libraries
# into a temporary prefix, builds examples/ against that installed tree, starts the front on
# loopback and runs the trading example (login, an order's returns, its cancellation) and
# the market-data example (login, a few ticks) against it. Default BUILD_DIR: build/demo.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/demo}
if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null; then
	bash "$root/tools/setup-deps.sh"
fi
work=$(mktemp -d /tmp/orvex_demo_XXXXXX)
front_pid=
cleanup() {
	if [ -n "$front_pid" ]; then kill "$front_pid" 2>/dev/null || true; wait "$front_pid" 2>/dev/null || true; fi
	rm -rf "$work"
}
trap cleanup EXIT INT TERM

echo "== building the libraries and the demo front in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_BENCH=OFF >/dev/null
cmake --build "$build" -j3 --target orvextrade orvexquote orvex_frontd
echo "== installing into $work/prefix and building the examples against it"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$root/examples" -B "$work/examples" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/examples" >/dev/null

"$build/tests/orvex_frontd" "$work/location" >"$work/front.log" 2>&1 &
front_pid=$!
for _ in 1 2 3 4 5 6 7 8 9 10; do
	[ -s "$work/location" ] && break
	sleep 1
done
location=$(cat "$work/location")
echo "== front listening at $location"

cd "$work"  # the flow counter files land here
echo "== trading example"
"$work/examples/trader_example" "$location" 9999 trader01 secret demo_app 0000000000000000 rb2605 3500
echo "== market-data example"
"$work/examples/md_example" "$location" 9999 trader01 secret 5 rb2605
