#!/usr/bin/env bash
# Runs the korcurve command's end-to-end cases with the native Linux build and with
# another build, and compares every output.
#   compare_runs.sh NATIVE_DIR OTHER_DIR linux [RUNNER...]
#       another Linux build (the 32-bit one), started through RUNNER when given (for
#       example qemu-i386 on a kernel that runs no 32-bit program): every number the
#       same to the bit
#   compare_runs.sh NATIVE_DIR OTHER_DIR windows
#       korcurve.exe with korcurve.dll under wine: the cubic-spline cases the same to
#       the bit; the thin-plate cases within 1e-12 relative (see compare_numbers)
#   compare_runs.sh NATIVE_DIR OTHER_DIR windows64
#       the same with the 64-bit Windows build under wine64 (/usr/lib/wine/wine64),
#       which runs where wine's 32-bit side cannot
# Every case must succeed on both builds and write output that holds numbers: two
# identical failures, or two empty outputs, are not a match.
# Each case runs in a folder of its own. Inputs that a case needs besides the examples
# (coefficient matrices) are made once, beforehand, by the native build, and both builds
# read the same files.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
native_dir=$1
other_dir=$2
mode=$3
shift 3
runner=("$@")
examples="$top/examples"
work="$top/out/compare-$mode"
inputs="$work/inputs"
rm -rf "$work"
mkdir -p "$inputs"
export WINEDEBUG=-all
wine=(wine)
export WINEPREFIX="$top/out/wineprefix"
if [ "$mode" = windows64 ]; then
    wine=(/usr/lib/wine/wine64)
    export WINEPREFIX="$top/out/wineprefix64" WINEARCH=win64
fi
windows=0
[[ $mode == windows* ]] && windows=1

native() { "$native_dir/korcurve" "$@"; }
other() {
    if [ "$windows" = 1 ]; then
        # wine's console output ends its lines with CR LF.
        "${wine[@]}" "$other_dir/korcurve.exe" "$@" | tr -d '\r'
        return "${PIPESTATUS[0]}"
    fi
    "${runner[@]}" "$other_dir/korcurve" "$@"
}

# Inputs shared by the cases below.
prepare() {
    (cd "$inputs" &&
     native splinec "$examples/closed_curve.csv" --type periodic,parametric --nout 200 \
            --coeff closed_coeff.csv >/dev/null &&
     native splinec "$examples/noisy.csv" --smooth 0.5 --slope 30,-20 \
            --coeff slopes_coeff.csv >/dev/null &&
     native tpspline "$examples/surface_x.csv" "$examples/surface_y.csv" \
            --coef surface_coef.csv >/dev/null 2>&1)
}

# Numbers equal within a relative 1e-12; anything else must match exactly. The module's
# arithmetic is the same on every build (IEEE doubles throughout, its own elementary
# functions); what can still differ under wine is the conversion of numbers to text by
# another C runtime. The tolerance stays until the thin-plate cases have been seen
# identical there. Both files must have the same lines; an empty file on either side
# with text on the other is a difference.
compare_numbers() {
    awk 'FILENAME == ARGV[1] && NR == FNR { a[FNR] = $0; n = FNR; next }
         {
             m = FNR
             if (!(FNR in a)) { bad = 1; exit }
             na = split(a[FNR], x, ","); nb = split($0, y, ",")
             if (na != nb) { bad = 1; exit }
             for (i = 1; i <= na; i++) {
                 if (x[i] == y[i]) continue
                 if (x[i] !~ /^[-+0-9.eE]+$/ || y[i] !~ /^[-+0-9.eE]+$/) { bad = 1; exit }
                 d = x[i] - y[i]; if (d < 0) d = -d
                 s = x[i] < 0 ? -x[i] : x[i]; t = y[i] < 0 ? -y[i] : y[i]; if (t > s) s = t
                 if (d > 1e-12 * s) { bad = 1; exit }
             }
         }
         END { if (m != n) bad = 1; exit bad }' "$1" "$2"
}

# How many fields of a file (separated by commas or blanks) are numbers: what a
# comparison of it compares.
count_numbers() {
    awk -F'[, \t]+' '{ for (i = 1; i <= NF; i++) {
                   f = $i; gsub(/^[ \t"]+|[ \t"]+$/, "", f)
                   if (f ~ /^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$/) k++ } }
             END { print k + 0 }' "$1"
}

cases=0
failures=0
compared=0
# run_case NAME KIND "OUTPUT FILES" ARGUMENTS...
run_case() {
    local name=$1 kind=$2 files=$3
    shift 3
    local dir="$work/$name"
    mkdir -p "$dir/native" "$dir/other"
    (cd "$dir/native" && native "$@" >stdout.txt 2>stderr.txt)
    local native_status=$?
    (cd "$dir/other" && other "$@" >stdout.txt 2>stderr.txt)
    local other_status=$?
    local ok=1 file numbers=0
    cases=$((cases + 1))
    # Two identical failures are not a match: both builds must succeed.
    if [ "$native_status" -ne 0 ] || [ "$other_status" -ne 0 ]; then
        echo "--- $name: exit status $native_status native, $other_status $mode (both must be 0)"
        sed 's/^/native stderr: /' "$dir/native/stderr.txt" | head -5
        sed 's/^/'"$mode"' stderr: /' "$dir/other/stderr.txt" | head -5
        ok=0
    fi
    for file in stdout.txt $files; do
        [ "$ok" -eq 1 ] || break
        if [ ! -f "$dir/native/$file" ] || [ ! -f "$dir/other/$file" ]; then
            echo "--- $name: $file was not written by both builds"
            ok=0
            break
        fi
        # Standard output may be empty where the case writes files.
        if { [ "$file" != stdout.txt ] || [ -z "$files" ]; } &&
           { [ ! -s "$dir/native/$file" ] || [ ! -s "$dir/other/$file" ]; }; then
            echo "--- $name: $file is empty ($(wc -c <"$dir/native/$file") bytes native, $(wc -c <"$dir/other/$file") bytes $mode)"
            ok=0
            break
        fi
        # Text files written on Windows end their lines with CR LF.
        [ "$windows" = 1 ] && sed -i 's/\r$//' "$dir/other/$file"
        if [ "$kind" = cubic ] || [ "$mode" = linux ]; then
            cmp -s "$dir/native/$file" "$dir/other/$file" || ok=0
        else
            compare_numbers "$dir/native/$file" "$dir/other/$file" || ok=0
        fi
        if [ "$ok" -eq 0 ]; then
            echo "--- $name: $file differs"
            echo "native | $mode"
            paste -d'|' "$dir/native/$file" "$dir/other/$file" | head -40
        fi
        numbers=$((numbers + $(count_numbers "$dir/native/$file")))
    done
    if [ "$ok" -eq 1 ] && [ "$numbers" -eq 0 ]; then
        echo "--- $name: no number in its outputs, nothing was compared"
        ok=0
    fi
    compared=$((compared + numbers))
    if [ "$ok" -eq 1 ]; then
        echo "same: $name ($kind, $numbers numbers)"
    else
        failures=$((failures + 1))
    fi
}

if ! prepare; then
    echo "the native build could not make the shared inputs in $inputs"
    exit 1
fi

lambda_grid="-4,-3.5,-3,-2.5,-2,-1.5,-1,-0.5,0,0.5,1"
run_case spline_smooth cubic "" spline "$examples/noisy.csv" --smooth 0.3 --nout 101
run_case spline_interp cubic "" spline "$examples/noisy.csv" --delta 0.25
run_case spline_closed_smooth cubic "" \
    spline "$examples/closed_curve.csv" --smooth 0.01 --type periodic,parametric
run_case splinec_closed cubic "f.csv c.csv e.csv" \
    splinec "$examples/closed_curve.csv" --type periodic,parametric --nout 200 \
    --out f.csv --coeff c.csv --ends e.csv
run_case splinec_slopes cubic "c.csv e.csv" \
    splinec "$examples/noisy.csv" --smooth 0.5 --slope 30,-20 --coeff c.csv --ends e.csv
run_case splinev_closed cubic "" splinev "$inputs/closed_coeff.csv" --nout 9
run_case splinev_step cubic "" splinev "$inputs/slopes_coeff.csv" --delta 0.3
run_case tpspline_grid thin "coef.csv lev.csv gcv.csv summary.csv" \
    tpspline "$examples/surface_x.csv" "$examples/surface_y.csv" --lambda="$lambda_grid" \
    --coef coef.csv --leverage lev.csv --gcv gcv.csv --summary summary.csv
run_case tpspline_gcv thin "coef.csv" \
    tpspline "$examples/surface_x.csv" "$examples/surface_y.csv" --coef coef.csv
run_case tpsplnev thin "" \
    tpsplnev "$examples/surface_x.csv" "$examples/surface_x.csv" "$inputs/surface_coef.csv"
run_case script_smoothing cubic "smoothing_fit.csv" run "$examples/smoothing.kor"
run_case script_closed cubic "" run "$examples/closed_curve.kor"
run_case script_surface thin "surface_fit.csv" run "$examples/surface.kor"

echo "$mode runs against native: $((cases - failures)) passed, $failures failed, $compared numbers compared"
[ "$failures" -eq 0 ]
