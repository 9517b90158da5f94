# The weighted rows the command benchmarks share, sourced by them:
#   write_wave_rows ROWS FILE
# x increasing on [0, 100), y a noisy wave, weights in [0.5, 2): the same rows every run.
write_wave_rows() {
    awk -v n="$1" 'BEGIN {
        srand(12345);
        print "x,y,w";
        for (i = 0; i < n; ++i) {
            x = 100 * (i + 0.5 * rand()) / n;
            printf "%.9f,%.9f,%.6f\n", x, sin(x) + 0.3 * cos(7 * x) + 0.2 * (rand() - 0.5), 0.5 + 1.5 * rand();
        }
    }' > "$2"
}
