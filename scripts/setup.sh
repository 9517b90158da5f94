#!/usr/bin/env bash
# Installs the Debian packages a job needs, when any is missing.
#   setup.sh demo   the compiler, CMake, Ninja and nlohmann-json (the command writes its
#                   fit reports with it): enough to build and run the command
#   setup.sh test   everything the tests need besides: the 32-bit libraries, GoogleTest,
#                   Eigen, mingw-w64, wine (wine64 for the 64-bit Windows build on
#                   kernels without 32-bit support), qemu-user (32-bit programs on
#                   kernels that run none) and librsvg2-bin (renders the plots the tests
#                   check)
#   setup.sh bench  the demo's packages and the peers the benchmarks put beside our
#                   figures: R with fields and mgcv, scipy, mpmath (bench/README.md)
set -euo pipefail
profile=${1:-test}

packages=(cmake ninja-build g++ nlohmann-json3-dev)
if [ "$profile" = test ]; then
    packages+=(g++-multilib libgtest-dev googletest libeigen3-dev mingw-w64
               binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 librsvg2-bin qemu-user
               wine wine32:i386 wine64)
elif [ "$profile" = bench ]; then
    packages+=(r-base-core r-cran-fields r-cran-mgcv python3-scipy python3-mpmath)
elif [ "$profile" != demo ]; then
    echo "setup.sh: unknown profile '$profile' (demo, test or bench)" >&2
    exit 2
fi

missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
((${#missing[@]})) || exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
# wine's 32-bit half comes from Debian's i386 packages.
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
