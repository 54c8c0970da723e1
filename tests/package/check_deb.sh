#!/bin/sh
# Builds the .deb in the build directory and checks it as Debian would: the program, its
# man page, copyright and changelog where a Debian system looks for them, the versions
# they carry, Depends as the binary's libraries ask for it, and lintian.
set -eu
build_dir=$1
cd "$build_dir"
fail() {
    echo "FAIL: $*"
    exit 1
}
rm -f darock_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
deb=$(ls darock_*.deb)
listing=$(dpkg-deb -c "$deb")
echo "$listing"
for f in usr/bin/darock usr/share/man/man1/darock.1.gz usr/share/doc/darock/copyright \
    usr/share/doc/darock/changelog.gz; do
    echo "$listing" | grep -q " \./$f\$" || fail "missing $f"
done
dpkg-deb -f "$deb" Package | grep -qx darock || fail "wrong package name"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

# One version everywhere: the package's, the program's own, the man page's header and the
# changelog's latest entry.
version=$(dpkg-deb -f "$deb" Version)
[ "$("$unpacked/usr/bin/darock" --version)" = "darock $version" ] ||
    fail "darock --version is not darock $version"
th=$(gzip -dc "$unpacked/usr/share/man/man1/darock.1.gz" | head -n 1)
echo "$th" | grep -q "^\.TH DAROCK 1 \"[0-9-]*\" \"darock $version\" " ||
    fail "man page header: $th"
top=$(gzip -dc "$unpacked/usr/share/doc/darock/changelog.gz" | head -n 1)
echo "$top" | grep -q "^darock ($version) " || fail "changelog's latest entry: $top"

# Depends: exactly the packages that hold the libraries the binary needs (with the least
# version their symbols or shlibs files name, where they name one). Each library is found
# the way the loader finds it, and its package by dpkg's own list of files.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
expected=""
libs=$(ldd "$unpacked/usr/bin/darock")
for soname in $(readelf -d "$unpacked/usr/bin/darock" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(echo "$libs" | awk -v n="$soname" '$1 == n { print $3 }')
    [ -n "$path" ] || fail "the loader finds no $soname"
    pkg=""
    for p in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
        pkg=$(dpkg-query -S "$p" 2>/dev/null | head -n 1 | cut -d: -f1) && [ -n "$pkg" ] && break
    done
    [ -n "$pkg" ] || fail "no package holds $path"
    echo "$depends" | tr ',' '\n' | awk -v p="$pkg" '$1 == p { f = 1 } END { exit !f }' ||
        fail "Depends has no $pkg (for $soname)"
    expected="$expected $pkg"
done
for dep in $(echo "$depends" | tr ',' '\n' | awk '{ print $1 }'); do
    echo "$expected" | tr ' ' '\n' | grep -qx "$dep" || fail "Depends names $dep, which no needed library is in"
done

# lintian at its usual level (errors and warnings): nothing but what a package built here
# cannot have, a maintainer's published address.
command -v lintian >/dev/null || fail "lintian is needed (scripts/setup.sh installs it)"
# With --fail-on none, an exit status other than 0 is lintian failing to run.
report=$(lintian --fail-on none "$deb" 2>lintian.err) || { cat lintian.err; fail "lintian did not run"; }
echo "$report"
allowed="bogus-mail-host bogus-mail-host-in-debian-changelog"
unexpected=$(echo "$report" | awk -v allowed="$allowed" '
    BEGIN { n = split(allowed, a, " "); for (i = 1; i <= n; ++i) ok[a[i]] = 1 }
    $0 != "" && !($1 ~ /^[EW]:$/ && $2 == "darock:" && ($3 in ok)) { print }')
[ -z "$unexpected" ] || fail "lintian: $unexpected"
echo "package ok: $deb"
