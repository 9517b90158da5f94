#!/usr/bin/env bash
# Cross-compiles korcurve.dll for 32-bit Windows and checks that it exports mcn_main
# and nothing else.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/out/windows"
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DKOR_MODULE_ONLY=ON -DKOR_TESTS=OFF >/dev/null
ninja -C "$dir" korcurve
dll="$dir/korcurve.dll"
exports=$(i686-w64-mingw32-objdump -p "$dll" |
          sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -oE '\] [A-Za-z_0-9@]+' |
          sed 's/^\] //')
echo "korcurve.dll exports: $exports"
if [ "$exports" != "mcn_main" ]; then
    echo "korcurve.dll must export mcn_main and nothing else"
    exit 1
fi
