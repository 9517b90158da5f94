// Time and memory of SPLINE and SPLINEC against the number of data rows.
//
//   spline_bench [--fresh-pages] [largest n [fit [routine]]]
//
// largest n defaults to 10000000; fit picks the fits whose name contains it, routine
// one of SPLINE and SPLINEC.  The stand-in host takes its blocks from malloc; unless
// --fresh-pages is given, freed memory stays with the process, as in a host with a
// pooled allocator, so that a call does not pay for the system handing over fresh
// zeroed pages for every large block.
//
// For each routine and kind of fit, n = 1e3 ... largest n: the time of the whole call,
// the host's own share (copying the data in and out, measured with a call that stops
// at its first argument check), the module's time per data row (processor time of
// the calling thread, the fastest of repeated calls), and the peak of
// memory held by the call next to the work area and result sizes the size rules give.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(_WIN32)
#include <chrono>
#else
#include <time.h>
#endif

#include "korhost/korhost.h"
#include "module/module.h"

namespace {

using korhost::CallOutcome;
using korhost::Matrix;
using Inputs = std::vector<std::optional<Matrix>>;

enum class Kind { ordinary, parametric, periodic };

struct Scenario {
    const char* name;
    Kind kind;
    bool smoothing;
};

const Scenario kScenarios[] = {
    {"ordinary interpolating", Kind::ordinary, false},
    {"ordinary smoothing, weighted", Kind::ordinary, true},
    {"parametric interpolating", Kind::parametric, false},
    {"parametric smoothing, weighted", Kind::parametric, true},
    {"periodic interpolating", Kind::periodic, false},
    {"periodic smoothing, weighted", Kind::periodic, true},
};

// A small deterministic generator for jitter and noise.
struct Noise {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    double next() {  // uniform in [0, 1)
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    }
};

// Rows of x, y and a weight.  Ordinary and periodic data have increasing x (periodic:
// the last y repeats the first); parametric data follow a spiral, x back and forth.
Matrix make_data(const Scenario& s, int32_t n) {
    Noise noise;
    std::vector<double> values;
    values.reserve(static_cast<size_t>(n) * 3);
    const double turns = 2.0 * 3.141592653589793 / n;
    for (int32_t i = 0; i < n; ++i) {
        double x, y;
        if (s.kind == Kind::parametric) {
            const double a = 40.0 * i * turns;
            const double r = 1.0 + 0.05 * a;
            x = r * std::cos(a) + 0.001 * noise.next();
            y = r * std::sin(a) + 0.001 * noise.next();
        } else {
            x = i + 0.5 * noise.next();
            y = std::sin(x * turns * 20.0) + 0.1 * noise.next();
        }
        values.push_back(x);
        values.push_back(y);
        values.push_back(s.smoothing ? 0.5 + 1.5 * noise.next() : 1.0);
    }
    if (s.kind == Kind::periodic) values[static_cast<size_t>(n - 1) * 3 + 1] = values[1];
    if (!s.smoothing) {
        // Two columns: the weight column is for smoothing fits only.
        std::vector<double> two;
        two.reserve(static_cast<size_t>(n) * 2);
        for (int32_t i = 0; i < n; ++i) {
            two.push_back(values[static_cast<size_t>(i) * 3]);
            two.push_back(values[static_cast<size_t>(i) * 3 + 1]);
        }
        return Matrix::numeric(n, 2, std::move(two));
    }
    return Matrix::numeric(n, 3, std::move(values));
}

Inputs make_inputs(const Scenario& s, const Matrix& data) {
    Inputs inputs{data, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    if (s.smoothing) inputs[1] = Matrix::scalar(1.0);
    if (s.kind == Kind::parametric) inputs[4] = Matrix::text(1, 2, {"ZE", "P"});
    if (s.kind == Kind::periodic) inputs[4] = Matrix::text(1, 1, {"PE"});
    return inputs;
}

// Vectors of n doubles in the work area.
int area_vectors(bool parametric, bool smoothing, bool periodic) {
    int d = 5;
    if (parametric) d = 7 + smoothing;
    if (smoothing) d = d + parametric + 3;
    if (periodic) d = d + smoothing + 1;
    // Smoothing: the orthogonal check's room beside the band solver's scratch.
    if (smoothing) d = d + 21 - 3 - 2 * periodic;
    return d;
}

// Processor time of this thread: the machine is shared, and waiting for other
// programs is not the module's time.
double thread_seconds() {
#if defined(_WIN32)
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#else
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
#endif
}

double seconds_of(korhost::Host& host, const std::string& routine, const Inputs& inputs,
                  CallOutcome* outcome) {
    const double start = thread_seconds();
    *outcome = host.call(routine, inputs);
    return thread_seconds() - start;
}

// Fastest of repeated calls, repeated until about a quarter second is spent.
double best_seconds(korhost::Host& host, const std::string& routine, const Inputs& inputs,
                    CallOutcome* outcome) {
    double best = seconds_of(host, routine, inputs, outcome);
    double spent = best;
    for (int round = 1; round < 50 && spent < 0.25; ++round) {
        CallOutcome again;
        const double s = seconds_of(host, routine, inputs, &again);
        best = std::min(best, s);
        spent += s;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int first_argument = 1;
    const bool fresh_pages = argc > 1 && std::string(argv[1]) == "--fresh-pages";
    if (fresh_pages) ++first_argument;
    const int rest = argc - first_argument;
    char** arg = argv + first_argument;
    const long largest = rest > 0 ? std::atol(arg[0]) : 10000000L;
    const std::string only_fit = rest > 1 ? arg[1] : "";
    const std::string only_routine = rest > 2 ? arg[2] : "";
#if defined(__GLIBC__)
    if (!fresh_pages) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, -1);
    }
#endif
    std::printf("memory: %s\n", fresh_pages ? "fresh pages for every block" : "freed memory reused");
    korhost::Host host;
    std::string error;
    if (!host.attach(&mcn_main, &error)) {
        std::fprintf(stderr, "spline_bench: %s\n", error.c_str());
        return 1;
    }

    std::printf("%-8s %-31s %9s %10s %10s %10s %9s %11s %11s %6s\n", "routine", "fit", "n", "call ms",
                "host ms", "module ms", "ns/row", "peak MB", "sized MB", "ratio");
    for (const Scenario& s : kScenarios) {
        if (std::string(s.name).find(only_fit) == std::string::npos) continue;
        for (const char* routine : {"SPLINE", "SPLINEC"}) {
            if (!only_routine.empty() && only_routine != routine) continue;
            for (long n = 1000; n <= largest; n *= 10) {
                const Matrix data = make_data(s, static_cast<int32_t>(n));
                const Inputs inputs = make_inputs(s, data);
                // The same data with a smoothing parameter the parser refuses at once:
                // what the host spends copying the arguments in and back out.
                const Inputs refused{data, Matrix::scalar(-1.0)};

                CallOutcome outcome, stopped;
                const double call = best_seconds(host, routine, inputs, &outcome);
                const double copy = best_seconds(host, routine, refused, &stopped);
                if (outcome.code != 0 || stopped.code != 11 || outcome.unreleased_blocks != 0) {
                    std::fprintf(stderr, "spline_bench: %s %s n=%ld failed with code %d\n", routine, s.name, n,
                                 static_cast<int>(outcome.code));
                    return 1;
                }
                const bool parametric = s.kind == Kind::parametric;
                const bool periodic = s.kind == Kind::periodic;
                const double area = static_cast<double>(n) * area_vectors(parametric, s.smoothing, periodic) * 8 + 20;
                double sized = area + outcome.results[0].rows * 2.0 * 8;
                if (std::string(routine) == "SPLINEC") {
                    const double rows = static_cast<double>(n) * (parametric ? 9 : 5) * 8;
                    sized += 3 * rows + 16;  // two buffers and the coefficient result
                }
                const double module = std::max(call - copy, 0.0);
                std::printf("%-8s %-31s %9ld %10.3f %10.3f %10.3f %9.1f %11.1f %11.1f %6.3f\n", routine, s.name, n,
                            call * 1e3, copy * 1e3, module * 1e3, module * 1e9 / n, outcome.peak_bytes / 1e6,
                            sized / 1e6, outcome.peak_bytes / sized);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
