#!/usr/bin/env bash
# Cross-compiles korcurve.dll and korcurve.exe for Windows and checks the module's
# export and import tables: mcn_main is the one export, and only the C runtime is
# imported.
#   windows.sh          32-bit Windows (i686), in out/windows
#   windows.sh x86_64   64-bit Windows, in out/windows64 (run under wine64 where wine's
#                       32-bit side cannot run)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-i686}
case $arch in
    i686) dir="$top/out/windows" ;;
    x86_64) dir="$top/out/windows64" ;;
    *) echo "windows.sh: unknown architecture '$arch' (i686 or x86_64)" >&2; exit 2 ;;
esac
# A tree configured with another toolchain file cannot take this one later.
[ -f "$dir/CMakeCache.txt" ] && { grep -qs "cmake/mingw.cmake" "$dir/CMakeCache.txt" || rm -rf "$dir"; }
# nlohmann-json is one folder of headers: the command's cross build takes Debian's copy
# from a folder that holds that folder alone, so no other Linux header comes in.
json_headers=/usr/include/nlohmann
if [ ! -f "$json_headers/json.hpp" ]; then
    echo "windows.sh: $json_headers/json.hpp not found: install nlohmann-json3-dev (bash scripts/setup.sh demo)" >&2
    exit 1
fi
mkdir -p "$dir/json-include"
ln -sfn "$json_headers" "$dir/json-include/nlohmann"
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw.cmake" -DKOR_MINGW_ARCH="$arch" \
      -DCMAKE_BUILD_TYPE=Release -DKOR_MODULE_ONLY=OFF -DKOR_TESTS=OFF \
      -DKOR_JSON_INCLUDE_DIR="$dir/json-include" >/dev/null
ninja -C "$dir" korcurve_module korcurve_command
objdump=$arch-w64-mingw32-objdump
dll="$dir/korcurve.dll"
table=$("$objdump" -p "$dll")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" |
          (grep -E '^\s*\[ *[0-9]+\] ' || true) | awk '{print $NF}' | tr '\n' ' ' | sed 's/ $//')
imports=$( (grep -oE "DLL Name: .*" <<<"$table" || true) | sed "s/DLL Name: //" | tr "\n" " " | sed "s/ $//")
echo "korcurve.dll ($arch) exports: $exports"
echo "korcurve.dll ($arch) imports from: ${imports:-nothing}"
status=0
if [ "$exports" != "mcn_main" ]; then
    echo "korcurve.dll must export mcn_main and nothing else"
    status=1
fi
for name in $imports; do
    if [ "${name,,}" != "msvcrt.dll" ]; then
        echo "korcurve.dll must import nothing but the C runtime; it imports $name"
        status=1
    fi
done
# The module is linked without the runtime's start-up code, so nothing would run a
# static constructor: it must have none.
if "$objdump" -h "$dll" | grep -qE '\.ctors|\.init_array'; then
    echo "korcurve.dll has static constructors, which its loader entry does not run"
    status=1
fi
exit $status
