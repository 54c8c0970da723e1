#!/bin/sh
# Installs the Debian packages darock's build and tests need, when any is missing.
set -e
packages="g++ cmake ninja-build pkg-config libncurses-dev libeigen3-dev nlohmann-json3-dev libsqlite3-dev sqlite3 libgtest-dev libbenchmark-dev tmux clang clang-format libclang-rt-14-dev libexpat1-dev libxml2-utils python3 libcli11-dev nec2c chromium poppler-utils python3-html5lib lintian dpkg-dev"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "setup: installing$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
