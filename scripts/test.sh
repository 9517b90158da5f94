#!/usr/bin/env bash
# Builds and runs the demo as scripts/demo.sh does with the test-only packages hidden,
# then builds and runs every test: natively, under AddressSanitizer with
# UndefinedBehaviorSanitizer, and as a 32-bit build; compares the 32-bit command's
# outputs with the native ones bit for bit; then cross-compiles the Windows module and
# command, checks the module's tables and runs the command's end-to-end cases under
# wine against the native build. Installs missing packages first.
#
# Where the kernel runs no 32-bit x86 program, the 32-bit test programs and the 32-bit
# comparison run under qemu-i386 (user-mode emulation, the same IEEE arithmetic), and the
# wine comparison is skipped, since wine's 32-bit loader needs the kernel's support; a
# 64-bit Windows build then runs the same comparison under wine64 in its place (the
# Windows loader, LoadLibrary of the module, the C runtime's number conversions), while
# the 32-bit layout stays covered by the 32-bit Linux build. KORCURVE_EMULATE_32=1
# takes the emulator path on any machine.
#
# Ends with one line per step and its time, and `builds: N passed, N failed, N
# skipped`; exits non-zero when any step failed.
#
# scripts/test.sh STEP runs one step only, for a quick loop: demo, native, sanitize,
# m32 (with the comparison against an existing out/native) or windows.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
only=${1:-}
case $only in
    "" | demo | native | sanitize | m32 | windows) ;;
    *) echo "usage: scripts/test.sh [demo | native | sanitize | m32 | windows]" >&2; exit 2 ;;
esac
want() { [ -z "$only" ] || [ "$only" = "$1" ]; }
bash scripts/setup.sh test || exit 1
mkdir -p out

steps=()
passed=0
failed=0
skipped=0
step_start=$SECONDS
record() {  # record STEP passed|failed|skipped [REASON]: the time since the last record
    local step=$1 result=$2 reason=${3:-}
    local took=$((SECONDS - step_start))
    step_start=$SECONDS
    steps+=("$(printf '%-22s %5ds  %s%s' "$step" "$took" "$result" "${reason:+ ($reason)}")")
    case $result in
        passed) passed=$((passed + 1)) ;;
        failed) failed=$((failed + 1)) ;;
        skipped) skipped=$((skipped + 1)) ;;
    esac
}

# Does this kernel run 32-bit x86 programs? Build a tiny one and try it.
runs_32bit() {
    local probe="$top/out/probe32"
    printf 'int main() { return 0; }\n' >"$probe.cpp"
    g++ -m32 -o "$probe" "$probe.cpp" 2>"$probe.log" && "$probe" 2>>"$probe.log"
}
emulator=()
if [ "${KORCURVE_EMULATE_32:-0}" = 1 ]; then
    emulator=(qemu-i386)
    echo "32-bit programs: under qemu-i386 (KORCURVE_EMULATE_32=1)"
elif runs_32bit; then
    echo "32-bit programs: run by this kernel"
else
    emulator=(qemu-i386)
    echo "32-bit programs: under qemu-i386 (this kernel runs none: $(tail -1 "$top/out/probe32.log"))"
fi

# build_and_test NAME CMAKE-ARGUMENTS...: configure, build, run CTest; prints the result.
build_and_test() {
    local name=$1
    shift
    local dir="$top/out/$name"
    echo "=== $name build ==="
    if ! cmake -S "$top" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
        cat "$dir.configure.log"
        echo "configure failed"
        return 1
    fi
    ninja -C "$dir" || { echo "build failed"; return 1; }
    # The test programs are independent (each makes its own scratch folders).
    (cd "$dir" && ctest --output-on-failure -j2) || { echo "tests failed"; return 1; }
}

step_start=$SECONDS
if want demo; then
echo "=== the demo without the test packages ==="
bash scripts/demo_bare.sh
case $? in
    0) record "demo, bare" passed "GoogleTest and Eigen hidden" ;;
    3) record "demo, bare" skipped "no mount namespace to hide the test packages in" ;;
    *) record "demo, bare" failed ;;
esac
fi

if want native; then
if build_and_test native -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
    record native passed
else
    record native failed
fi
fi
if want sanitize; then
# -O1: the sanitizers' usual setting, several times faster than -O0 over the tests' large
# cases, with stack traces intact. The benchmarks run only from the native build.
if build_and_test sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
        -DKOR_SANITIZE=ON -DKOR_BENCHES=OFF; then
    record sanitizers passed
else
    record sanitizers failed
fi
fi

if want m32; then
m32_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$top/cmake/linux-i686.cmake"
          -DKOR_BENCHES=OFF)
how_32="run by the kernel"
if ((${#emulator[@]})); then
    m32_args+=(-DKOR_EMULATOR="${emulator[*]}")
    how_32="under ${emulator[*]}"
fi
# A tree configured without the toolchain file cannot take it later.
grep -qs linux-i686 "$top/out/m32/CMakeCache.txt" || rm -rf "$top/out/m32"
if build_and_test m32 "${m32_args[@]}"; then
    record 32-bit passed "$how_32"
    echo "=== 32-bit build against the native build, bit for bit ==="
    if bash scripts/compare_runs.sh "$top/out/native" "$top/out/m32" linux "${emulator[@]}"; then
        record "32-bit comparison" passed "$how_32"
    else
        record "32-bit comparison" failed "$how_32"
    fi
else
    record 32-bit failed "$how_32"
    record "32-bit comparison" skipped "the 32-bit build failed"
fi
fi

if want windows; then
echo "=== Windows build: module and command, export and import tables ==="
if bash scripts/windows.sh; then
    record "Windows tables" passed
    if ((${#emulator[@]})); then
        reason="wine needs the kernel's 32-bit support, which this machine lacks"
        [ "${KORCURVE_EMULATE_32:-0}" = 1 ] && reason="KORCURVE_EMULATE_32=1 takes the path of a machine without 32-bit support"
        echo "wine comparison skipped: $reason"
        record "wine comparison" skipped "$reason; the wine64 run stands in"
    else
        echo "=== Windows build under wine against the native build ==="
        if bash scripts/compare_runs.sh "$top/out/native" "$top/out/windows" windows; then
            record "wine comparison" passed
        else
            record "wine comparison" failed
        fi
    fi
else
    record "Windows tables" failed
    record "wine comparison" skipped "the Windows build failed"
fi
fi

# Where the 32-bit wine run cannot be, the 64-bit Windows build runs the same cases
# under wine64 instead.
if want windows && ((${#emulator[@]})); then
    echo "=== 64-bit Windows build under wine64 against the native build ==="
    if bash scripts/windows.sh x86_64 &&
       bash scripts/compare_runs.sh "$top/out/native" "$top/out/windows64" windows64; then
        record "wine64 comparison" passed "64-bit Windows build; stands in for the 32-bit wine run"
    else
        record "wine64 comparison" failed "64-bit Windows build; stands in for the 32-bit wine run"
    fi
fi

echo
echo "=== steps ==="
printf '%s\n' "${steps[@]}"
echo "builds: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
