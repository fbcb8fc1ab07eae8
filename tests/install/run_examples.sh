#!/bin/sh
# run_examples.sh FRONTD TRADER_EXAMPLE MD_EXAMPLE WORK_DIR: runs both examples against the
# demo front, once plainly and once with the front ending each example's first session
# (--reconnect), with leak detection on in a sanitized build. Each example must exit 0 and
# print the lines of its conversation; at the reconnect, the trading example authenticates,
# logs in again and queries its orders, the market-data example logs in and subscribes again.
set -eu
frontd=$1
trader=$2
md=$3
work=$4
. "$(dirname "$0")/demo_front.sh"

# run NAME PROGRAM ARGS...: runs an example into NAME.out, which it shows; exit 0 required.
run() {
	name=$1
	shift
	status=0
	"$@" >"$name.out" 2>&1 || status=$?
	cat "$name.out"
	if [ "$status" -ne 0 ]; then
		echo "$name exited with $status"
		exit 1
	fi
}

# expect FILE COUNT LINE: the whole line must appear COUNT times in the file.
expect() {
	found=$(grep -cxF -- "$3" "$1" || true)
	if [ "$found" -ne "$2" ]; then
		echo "expected $2 time(s), found $found: $3"
		exit 1
	fi
}

cd "$work"
trade() { run trader "$trader" "$location" 9999 trader01 secret demo_app 0000000000000000 rb2605 3500; }
quote() { run md "$md" "$location" 9999 trader01 secret 5 rb2605; }
first_tick="rb2605 09:30:00.000 last 3500 volume 10 bid 3499 x 5 ask 3501 x 7"
second_tick="rb2605 09:30:00.200 last 3501 volume 20 bid 3500 x 5 ask 3502 x 7"
third_tick="rb2605 09:30:00.400 last 3502 volume 30 bid 3501 x 5 ask 3503 x 7"
last_tick="rb2605 09:30:00.800 last 3504 volume 50 bid 3503 x 5 ask 3505 x 7"

echo "== plain sessions"
start_front
trade
for line in "settlement confirmed" "instrument rb2605 on DEMO, tick 1" \
	"order 1: status 'R', traded 0 of 1, resting" "order 1: status 'C', traded 0 of 1, cancelled" "logged out"; do
	expect trader.out 1 "$line"
done
expect trader.out 1 "connected; authenticating"
quote
expect md.out 1 "subscribed rb2605"
expect md.out 1 "$first_tick"
expect md.out 1 "$last_tick"
stop_front

echo "== each first session ended by the front"
start_front --reconnect
trade
expect trader.out 1 "disconnected (reason 0x1001); the library reconnects by itself"
expect trader.out 2 "connected; authenticating"
expect trader.out 1 "logged in again: checking orders by query"
expect trader.out 1 "order 1 on the front: status 'C', traded 0"
quote
expect md.out 1 "disconnected (reason 0x1001); the library reconnects by itself"
expect md.out 2 "connected; logging in"
expect md.out 2 "subscribed rb2605"
# The example stops at its fifth tick: two of the first session, three of the second. The
# second session's last two ticks may come after it released, or not at all.
expect md.out 2 "$first_tick"
expect md.out 2 "$second_tick"
expect md.out 1 "$third_tick"
stop_front
echo "both examples ran clean"
