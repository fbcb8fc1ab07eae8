#!/bin/sh
# check_exports.sh LIBRARY SYMBOL...: the library's dynamic symbol table defines every named
# function and nothing that belongs to the tests (recorders, callers, fake fronts).
set -u
lib=$1
shift
symbols=$(nm -DC --defined-only "$lib") || { echo "cannot read $lib"; exit 1; }
status=0
for name in "$@"; do
	if ! printf '%s\n' "$symbols" | grep -qF " $name("; then
		echo "$lib does not export $name"
		status=1
	fi
done
leaked=$(printf '%s\n' "$symbols" | grep -E 'CRecording|TFacadeCall|CallEveryUserCallback|CDistinctArguments|FakeFront|ForTest')
if [ -n "$leaked" ]; then
	echo "$lib exports test code:"
	printf '%s\n' "$leaked"
	status=1
fi
exit $status
