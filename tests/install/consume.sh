#!/bin/sh
# consume.sh BUILD_DIR SOURCE_DIR WORK_DIR: installs the build into a fresh prefix under
# WORK_DIR and builds examples/ against the installed tree only, once through find_package
# and once through pkg-config, with warnings as errors.
set -eu
build=$1
source=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

echo "== find_package(orvex)"
cmake -S "$source/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
	-DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/cmake"

echo "== pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
for pair in trader_example:orvextrade md_example:orvexquote; do
	example=${pair%%:*}
	package=${pair#*:}
	# shellcheck disable=SC2046
	c++ -Wall -Wextra -Werror $(pkg-config --cflags "$package") "$source/examples/$example.cpp" \
		-o "$work/$example" $(pkg-config --libs "$package")
done
test -x "$work/cmake/trader_example" && test -x "$work/cmake/md_example"
test -x "$work/trader_example" && test -x "$work/md_example"
rm -rf "$work"
echo "installed tree consumed both ways"
