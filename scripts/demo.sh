#!/usr/bin/env bash
# Builds the module and the korcurve command, then runs the built-in demo.
# The build tree is the demo's own (out/demo), configured without the tests, so the demo
# needs nothing beyond `setup.sh demo`: no GoogleTest, no Eigen.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh" demo
dir="${KORCURVE_DEMO_BUILD:-$top/out/demo}"
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOR_TESTS=OFF >/dev/null
ninja -C "$dir" korcurve_module korcurve_command
"$dir/korcurve" "$@"
