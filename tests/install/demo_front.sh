# Sourced by the scripts that run programs against the demo front, with frontd and work set:
# makes work a fresh folder, removed with the front at exit, and turns leak detection on in
# a sanitized build.
# start_front [--reconnect]: starts the demo front; sets location. stop_front: ends it.
rm -rf "$work"
mkdir -p "$work"
front_pid=
start_front() {
	rm -f "$work/location"
	"$frontd" "$work/location" "$@" >"$work/front.log" 2>&1 &
	front_pid=$!
	for _ in $(seq 1 300); do
		[ -s "$work/location" ] && break
		sleep 0.1
	done
	location=$(cat "$work/location")
}
stop_front() {
	if [ -n "$front_pid" ]; then kill "$front_pid" 2>/dev/null || true; wait "$front_pid" 2>/dev/null || true; fi
	front_pid=
}
cleanup() {
	stop_front
	rm -rf "$work"
}
trap cleanup EXIT INT TERM
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1
