// Time of the automatic choice's orthogonal evaluation of the criterion, per knot and
// smooth value: SPLINE's own reduction from the first knot to the last with its
// leverages (smooth_spline_leverages), one value at a time, against the evaluation from
// both ends (evaluate_orthogonal_lanes), 1, 2 and 4 values to a call.
//
//     criterion_lanes_bench [knots [repeats]]
//
// x uniform at random on [0, 100), y = sin(x/5) + noise 0.3, weights 1, natural ends;
// S = 1e2 .. 1e5, where the band evaluation fails at 10^6 knots.  Processor time of the
// thread; the machine is shared, so repeat and compare within one run.  With
// kOrthogonalLanes = 2 a call of 4 makes two passes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "command/smoothing/orthogonal_lanes.h"
#include "command/smoothing/smoothing_criterion.h"
#include "spline/spline_solvers.h"

namespace {

double thread_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

korcmd::SmoothingProblem sine_rows(int32_t n) {
    korcmd::SmoothingProblem p;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> x(0.0, 100.0);
    std::normal_distribution<double> noise(0.0, 0.3);
    p.u.resize(n);
    for (double& v : p.u) v = x(rng);
    std::sort(p.u.begin(), p.u.end());
    p.knots = n;
    p.rows_used = n;
    p.weight.assign(n, 1.0);
    p.value[0].resize(n);
    for (int32_t i = 0; i < n; ++i) p.value[0][i] = std::sin(p.u[i] / 5.0) + noise(rng);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const int32_t n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    korcmd::SmoothingProblem problem = sine_rows(n);
    korcmd::SmoothingSystem system;
    korcmd::prepare_smoothing_system(problem, &system);
    const double smooth[4] = {1e2, 1e3, 1e4, 1e5};
    korcmd::CriterionValue values[4];
    std::printf("%d knots, ns per knot per smooth value (df at S = 1e2 .. 1e5)\n", n);
    // Each way has its own work arrays, touched once before the timing (the first touch
    // of a page is the system's time, not the evaluation's).
    std::vector<double> sigma(n), fitted(n), leverage(n);
    std::vector<double> scratch(static_cast<size_t>(korcurve::kOrthogonalScratchPerKnot) * n);
    const auto one_ended = [&](double s) {
        for (int32_t i = 0; i < n; ++i) sigma[i] = s / problem.weight[i];
        korcurve::smooth_spline_leverages(problem.u.data(), problem.value[0].data(), n, sigma.data(), nullptr,
                                          fitted.data(), leverage.data(), scratch.data());
        double df = 0.0;
        for (double l : leverage) df += l;
        return df;
    };
    one_ended(smooth[0]);
    korcmd::CriterionWork lanes_work[3];
    for (korcmd::CriterionWork& work : lanes_work) {
        korcmd::evaluate_orthogonal_lanes(system, smooth, 4, &work, values);
    }
    for (int repeat = 0; repeat < repeats; ++repeat) {
        double start = thread_seconds();
        double df[4];
        for (int k = 0; k < 4; ++k) df[k] = one_ended(smooth[k]);
        std::printf("from one end     %6.1f  (df %.10g %.10g %.10g %.10g)\n",
                    (thread_seconds() - start) * 1e9 / (4.0 * n), df[0], df[1], df[2], df[3]);
        int way = 0;
        for (int count : {1, 2, 4}) {
            start = thread_seconds();
            for (int k = 0; k < 4; k += count) {
                korcmd::evaluate_orthogonal_lanes(system, smooth + k, count, &lanes_work[way], values + k);
            }
            std::printf("%d to a call      %6.1f  (df %.10g %.10g %.10g %.10g)\n", count,
                        (thread_seconds() - start) * 1e9 / (4.0 * n), values[0].df, values[1].df,
                        values[2].df, values[3].df);
            ++way;
        }
    }
    return 0;
}
