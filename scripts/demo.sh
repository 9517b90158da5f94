#!/usr/bin/env bash
# Builds the module and the korcurve command, then runs the built-in demo.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh" demo
dir="$top/out/native"
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$dir" korcurve_module korcurve_command
"$dir/korcurve" "$@"
