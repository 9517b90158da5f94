#!/usr/bin/env bash
# Builds and runs every test: natively, under AddressSanitizer with
# UndefinedBehaviorSanitizer, and as a 32-bit build; compares the 32-bit command's
# outputs with the native ones bit for bit; then cross-compiles the Windows module and
# command, checks the module's tables and runs the command's end-to-end cases under
# wine against the native build.  Installs missing packages first.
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

echo "=== 32-bit build against the native build, bit for bit ==="
if bash scripts/compare_runs.sh "$top/out/native" "$top/out/m32" linux; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
fi

echo "=== windows build, under wine against the native build ==="
if bash scripts/windows.sh && bash scripts/compare_runs.sh "$top/out/native" "$top/out/windows" windows; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
fi

echo "builds: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
