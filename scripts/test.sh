#!/usr/bin/env bash
# Builds and runs every test: natively, under AddressSanitizer with
# UndefinedBehaviorSanitizer, and as a 32-bit build; then cross-compiles the Windows
# module and checks what it exports.  Installs missing packages first.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh || exit 1

passed=0
failed=0
run_build() {
    local name=$1
    shift
    local dir="$top/out/$name"
    echo "=== $name build ==="
    if ! cmake -S "$top" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
        cat "$dir.configure.log"
        echo "$name: configure failed"
        failed=$((failed + 1))
        return
    fi
    if ! ninja -C "$dir"; then
        echo "$name: build failed"
        failed=$((failed + 1))
        return
    fi
    if (cd "$dir" && ctest --output-on-failure); then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
}

mkdir -p out
run_build native -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_build sanitize -DCMAKE_BUILD_TYPE=Debug -DKOR_SANITIZE=ON
run_build m32 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOR_M32=ON

echo "=== windows module ==="
if bash scripts/windows.sh; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
fi

echo "builds: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
