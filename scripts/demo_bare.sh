#!/usr/bin/env bash
# Proves that the README's first command needs none of the test-only packages: runs
# scripts/demo.sh in a fresh build tree with GoogleTest's and Eigen's folders hidden, and
# checks that the demo writes its three plots.
#
# The folders are hidden by mounting empty folders over them in a mount namespace of
# this script's own (unshare, as root), so neither CMake nor the compiler can see them.
# Exits 0 when the demo ran and wrote its plots, 1 when it did not, and 3 when no mount
# namespace can be made here (the check is then skipped, with that reason).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/out/demo-bare"
plots="$top/out/demo-bare-plots"
rm -rf "$build" "$plots"

# Every folder the test profile's GoogleTest and Eigen packages install into.
hidden=()
for folder in /usr/src/googletest /usr/src/gtest /usr/src/gmock /usr/include/gtest \
              /usr/include/gmock /usr/include/eigen3 /usr/share/eigen3 \
              /usr/lib/*/cmake/GTest /usr/share/pkgconfig/eigen3.pc; do
    # A symbolic link is hidden with the folder it points to.
    [ -e "$folder" ] && [ ! -L "$folder" ] && hidden+=("$folder")
done

run_demo_hidden() {  # in a private mount namespace
    unshare --mount --propagation private bash -c '
        set -e
        for folder in "${@:3}"; do
            if [ -d "$folder" ]; then mount -t tmpfs -o ro,size=4k none "$folder"
            else mount --bind /dev/null "$folder"; fi
        done
        KORCURVE_DEMO_BUILD="$1" bash "$0" --plots "$2"
    ' "$top/scripts/demo.sh" "$build" "$plots" "${hidden[@]}"
}

if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "no mount namespace can be made here, so the test packages cannot be hidden"
    exit 3
fi
echo "hidden in a mount namespace: ${hidden[*]:-(none installed)}"
run_demo_hidden
status=$?
if [ "$status" -ne 0 ]; then
    echo "the demo failed without the test packages (exit $status)"
    exit 1
fi
for plot in smoothing.svg closed_curve.svg surface.svg; do
    if [ ! -s "$plots/$plot" ] || ! grep -q '</svg>' "$plots/$plot"; then
        echo "the demo did not write $plots/$plot"
        exit 1
    fi
done
echo "the demo ran without the test packages and wrote its three plots"
