#!/bin/sh
# run_both_libraries.sh FRONTD WORK_DIR PROGRAM...: runs each program, a build of
# tests/frontd/BothLibraries.cpp linking both libraries (one link order each), against a
# demo front of its own, with leak detection on in a sanitized build. Each must get its
# order return and its tick, release both objects and exit 0 (the program returns 1 when a
# step does not come).
set -eu
frontd=$1
work=$2
shift 2
. "$(dirname "$0")/demo_front.sh"

cd "$work"
for program in "$@"; do
	echo "== $(basename "$program")"
	start_front
	status=0
	"$program" "$location" >program.out 2>&1 || status=$?
	cat program.out
	stop_front
	if [ "$status" -ne 0 ]; then
		echo "$(basename "$program") exited with $status"
		exit 1
	fi
done
echo "both libraries ran clean in one process"
