#!/bin/sh
# Builds the .deb in the build directory and checks that it installs the program and its
# man page where a Debian system looks for them.
set -eu
build_dir=$1
cd "$build_dir"
rm -f darock_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
deb=$(ls darock_*.deb)
listing=$(dpkg-deb -c "$deb")
echo "$listing"
echo "$listing" | grep -q ' \./usr/bin/darock$' || { echo "missing usr/bin/darock"; exit 1; }
echo "$listing" | grep -Eq ' \./usr/share/man/man1/darock\.1(\.gz)?$' || { echo "missing man page"; exit 1; }
dpkg-deb -f "$deb" Package | grep -qx darock || { echo "wrong package name"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libncursesw6 || { echo "missing dependency on ncursesw"; exit 1; }
echo "package ok: $deb"
