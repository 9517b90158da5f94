#!/usr/bin/env bash
# Runs the korcurve command's end-to-end cases with the native Linux build and with
# another build, and compares every output.
#   compare_runs.sh NATIVE_DIR OTHER_DIR linux    another Linux build (the 32-bit one):
#                                                 every number the same to the bit
#   compare_runs.sh NATIVE_DIR OTHER_DIR windows  korcurve.exe with korcurve.dll under
#       wine: exact for the cubic-spline routines, within 1e-12 relative for the
#       thin-plate routines (another C runtime may round log and pow differently in
#       the last place)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
native_dir=$1
other_dir=$2
mode=$3
examples="$top/examples"
work="$top/out/compare-$mode"
rm -rf "$work"
mkdir -p "$work/native" "$work/other"
export WINEDEBUG=-all
export WINEPREFIX="$top/out/wineprefix"

lambda_grid="-4,-3.5,-3,-2.5,-2,-1.5,-1,-0.5,0,0.5,1"
# name | kind (cubic or thin) | output files besides standard output | arguments
cases=(
  "spline_smooth|cubic||spline $examples/noisy.csv --smooth 0.3 --nout 101"
  "spline_interp|cubic||spline $examples/noisy.csv --delta 0.25"
  "spline_closed_smooth|cubic||spline $examples/closed_curve.csv --smooth 0.01 --type periodic,parametric"
  "splinec_closed|cubic|f.csv c.csv e.csv|splinec $examples/closed_curve.csv --type periodic,parametric --nout 200 --out f.csv --coeff c.csv --ends e.csv"
  "splinec_slopes|cubic|c2.csv e2.csv|splinec $examples/noisy.csv --smooth 0.5 --slope 30,-20 --coeff c2.csv --ends e2.csv"
  "splinev_closed|cubic||splinev c.csv --nout 9"
  "splinev_step|cubic||splinev c2.csv --delta 0.3"
  "tpspline_grid|thin|coef.csv lev.csv gcv.csv summary.csv|tpspline $examples/surface_x.csv $examples/surface_y.csv --lambda=$lambda_grid --coef coef.csv --leverage lev.csv --gcv gcv.csv --summary summary.csv"
  "tpspline_gcv|thin|coef1.csv|tpspline $examples/surface_x.csv $examples/surface_y.csv --coef coef1.csv"
  "tpsplnev|thin||tpsplnev $examples/surface_x.csv $examples/surface_x.csv coef.csv"
  "script_smoothing|cubic|smoothing_fit.csv|run $examples/smoothing.kor"
  "script_closed|cubic||run $examples/closed_curve.kor"
  "script_surface|thin|surface_fit.csv|run $examples/surface.kor"
)

# Numbers equal within a relative 1e-12; anything else must match exactly.
compare_thin() {
    awk 'NR == FNR { a[FNR] = $0; n = FNR; next }
         {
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
         END { if (FNR != n) bad = 1; exit bad }' "$1" "$2"
}

failures=0
run_case() {
    local name=$1 kind=$2 files=$3 args=$4
    (cd "$work/native" && "$native_dir/korcurve" $args >"$name.out" 2>"$name.err")
    local native_status=$?
    local other_status
    if [ "$mode" = windows ]; then
        (cd "$work/other" && wine "$other_dir/korcurve.exe" $args 2>"$name.err" | tr -d '\r' >"$name.out"
         exit "${PIPESTATUS[0]}")
        other_status=$?
    else
        (cd "$work/other" && "$other_dir/korcurve" $args >"$name.out" 2>"$name.err")
        other_status=$?
    fi
    local outputs="$name.out $files" ok=1 file
    [ "$native_status" -eq "$other_status" ] || ok=0
    for file in $outputs; do
        # Text files written on Windows end their lines with CR LF.
        [ -f "$work/other/$file" ] && sed -i 's/\r$//' "$work/other/$file"
        if [ "$kind" = cubic ] || [ "$mode" = linux ]; then
            cmp -s "$work/native/$file" "$work/other/$file" || ok=0
        else
            compare_thin "$work/native/$file" "$work/other/$file" || ok=0
        fi
        if [ "$ok" -eq 0 ]; then
            echo "--- $name: $file differs (native status $native_status, $mode status $other_status)"
            echo "native | $mode"
            paste -d'|' "$work/native/$file" "$work/other/$file" | head -40
            break
        fi
    done
    if [ "$ok" -eq 1 ]; then
        echo "same: $name ($kind)"
    else
        failures=$((failures + 1))
    fi
}

for entry in "${cases[@]}"; do
    IFS='|' read -r name kind files args <<<"$entry"
    run_case "$name" "$kind" "$files" "$args"
done
echo "$mode runs against native: $(( ${#cases[@]} - failures )) passed, $failures failed"
[ "$failures" -eq 0 ]
