// TPSPLINE with the GCV search for growing n (d = 2, distinct points): total time and
// peak memory of the call through the host, and the time of each phase of the fit.
//
//   tps_bench [n | NxK ...]  default: 100 200 500 1000 2000
//
// NxK: N observations on K distinct points, each point taken at least once, in random
// order (the case of many observations at few sites).
//
// The phases are run one after the other with a call in progress, through the same
// functions tps_fit uses; the eigen-decomposition is split into its pivoted Cholesky
// factorisation and the singular value decomposition of the factor, as sym_eigen does
// them.  The phase run must give the same fitted values as the call, to the bit.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <vector>

#include "host/host_services.h"
#include "korhost/korhost.h"
#include "module/module.h"
#include "tpspline/primitives.h"
#include "tpspline/svd.h"
#include "tpspline/sym_eigen.h"
#include "tpspline/tps_fit.h"

using namespace korcurve;

namespace {

// Processor time of the calling thread: the machine is shared, and wall time would
// count the waits for a core.
struct Clock {
    using time_point = double;
    static double now() {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    }
};

double seconds_since(Clock::time_point start) { return Clock::now() - start; }

struct Problem {
    int n;
    std::vector<double> x;
    std::vector<double> y;
};

// n observations at `unique` distinct points (unique = n: every point once), in random
// order.
Problem make_problem(int n, int unique) {
    Problem p;
    p.n = n;
    uint64_t state = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(n);
    auto uniform = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    };
    if (unique >= n) {
        for (int i = 0; i < n; ++i) {
            const double a = uniform();
            const double b = uniform();
            p.x.push_back(a);
            p.x.push_back(b);
            p.y.push_back(std::sin(3 * a) + std::cos(2 * b) + 0.2 * (uniform() - 0.5));
        }
        return p;
    }
    std::vector<double> points;
    for (int j = 0; j < 2 * unique; ++j) points.push_back(uniform());
    std::vector<int> at(n);
    for (int i = 0; i < n; ++i) at[i] = i < unique ? i : static_cast<int>(uniform() * unique);
    for (int i = n - 1; i > 0; --i) {
        const int j = static_cast<int>(uniform() * (i + 1));
        const int t = at[i];
        at[i] = at[j];
        at[j] = t;
    }
    for (int i = 0; i < n; ++i) {
        const double a = points[2 * at[i]];
        const double b = points[2 * at[i] + 1];
        p.x.push_back(a);
        p.x.push_back(b);
        p.y.push_back(std::sin(3 * a) + std::cos(2 * b) + 0.2 * (uniform() - 0.5));
    }
    return p;
}

enum Phase { kDesign, kKernel, kProjection, kCholesky, kSvd, kSearch, kSolution, kPhases };
const char* const kPhaseNames[kPhases] = {"design points", "kernel+basis", "QR+projection",
                                          "Cholesky",      "SVD",          "GCV search",
                                          "solution+leverages"};

// The eigen phase as sym_eigen carries it out, timed in its two parts.
int32_t timed_eigen(TpsFitState* state, double* times) {
    const int32_t k = state->k;
    const int32_t big_m = state->big_m;
    const int32_t n = k - big_m;
    double* b = state->e + static_cast<size_t>(big_m) * k + big_m;
    double* e = static_cast<double*>(work_alloc(sizeof(double) * n));
    int32_t* piv = static_cast<int32_t*>(work_alloc(sizeof(int32_t) * n));
    if (e == nullptr || piv == nullptr) return -1;
    for (int32_t i = 0; i < n; ++i) {
        state->s[i] = 0.0;
        piv[i] = 0;
    }
    Clock::time_point start = Clock::now();
    pivoted_cholesky(n, k, b, e, piv);
    for (int32_t c = 0; c < n; ++c) {
        for (int32_t j = c; j < n; ++j) b[static_cast<size_t>(j) * k + c] = b[static_cast<size_t>(c) * k + j];
        for (int32_t i = 0; i < c; ++i) b[static_cast<size_t>(i) * k + c] = 0.0;
    }
    times[kCholesky] = seconds_since(start);
    start = Clock::now();
    const int32_t status = svd_decompose(n, b, k, state->s, e, nullptr);
    for (int32_t j = 0; j < n; ++j) permute_vector(b + j, n, piv, 1, k);
    times[kSvd] = seconds_since(start);
    work_free(e);
    work_free(piv);
    return status == kSvdOk ? kSymEigenOk : kSymEigenNoConvergence;
}

struct PhaseRun {
    int32_t code = 0;
    double times[kPhases] = {};
    std::vector<double> fitted;
};

PhaseRun run_phases(const Problem& p) {
    PhaseRun run;
    std::vector<double> leverages(p.n), coefficients(p.n + 3), fitted(p.n), gcv(1);
    TpsFitRequest request{};
    request.x = p.x.data();
    request.m = 2;
    request.d = 2;
    request.y = p.y.data();
    request.n = p.n;
    request.leverages = leverages.data();
    request.coefficients = coefficients.data();
    request.fitted = fitted.data();
    request.lambda_count = 1;
    request.gcv = gcv.data();
    korhost::CallOutcome outcome = korhost::run_in_call([&] {
        TpsFitState state;
        tps_fit_start(&state, &request);
        Clock::time_point start = Clock::now();
        int32_t code = tps_fit_design_points(&state);
        run.times[kDesign] = seconds_since(start);
        start = Clock::now();
        if (code == 0) code = tps_fit_kernel_basis(&state);
        run.times[kKernel] = seconds_since(start);
        start = Clock::now();
        if (code == 0) code = tps_fit_projection(&state);
        run.times[kProjection] = seconds_since(start);
        if (code == 0) code = timed_eigen(&state, run.times);
        start = Clock::now();
        if (code == 0) code = tps_fit_lambda(&state);
        run.times[kSearch] = seconds_since(start);
        start = Clock::now();
        if (code == 0) code = tps_fit_solution(&state);
        run.times[kSolution] = seconds_since(start);
        tps_fit_release(&state);
        run.code = code;
    });
    if (outcome.unreleased_blocks != 0) run.code = -100;
    run.fitted = fitted;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    // Each size is n, or NxK for n observations on K unique points.
    std::vector<std::pair<int, int>> sizes = {{100, 100}, {200, 200}, {500, 500}, {1000, 1000}, {2000, 2000}};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) {
            const int n = std::atoi(argv[i]);
            const char* cross = std::strchr(argv[i], 'x');
            sizes.push_back({n, cross != nullptr ? std::atoi(cross + 1) : n});
        }
    }
    korhost::Host host;
    std::string error;
    if (!host.attach(&mcn_main, &error)) {
        std::fprintf(stderr, "tps_bench: %s\n", error.c_str());
        return 1;
    }
    std::printf("%8s %6s %10s %12s %10s", "n", "K", "total s", "peak MiB", "peak/K^2");
    for (const char* name : kPhaseNames) std::printf(" %*s", static_cast<int>(std::strlen(name) > 9 ? std::strlen(name) : 9), name);
    std::printf("\n");
    int status = 0;
    for (const auto& size : sizes) {
        const int n = size.first;
        const int unique = size.second;
        Problem p = make_problem(n, unique);
        korhost::Matrix x = korhost::Matrix::numeric(n, 2, p.x);
        korhost::Matrix y = korhost::Matrix::column(p.y);
        Clock::time_point start = Clock::now();
        korhost::CallOutcome outcome = host.call("TPSPLINE", {x, y});
        const double total = seconds_since(start);
        if (outcome.code != 0 || outcome.unreleased_blocks != 0) {
            std::fprintf(stderr, "tps_bench: n = %d: code %d\n", n, outcome.code);
            status = 1;
            continue;
        }
        PhaseRun run = run_phases(p);
        if (run.code != 0 ||
            std::memcmp(run.fitted.data(), outcome.results[0].numbers.data(), sizeof(double) * n) != 0) {
            std::fprintf(stderr, "tps_bench: n = %d: the phase run differs from the call\n", n);
            status = 1;
        }
        const double k2 = static_cast<double>(unique) * unique * sizeof(double);
        std::printf("%8d %6d %10.3f %12.2f %10.4f", n, unique, total, outcome.peak_bytes / 1048576.0,
                    outcome.peak_bytes / k2);
        for (int i = 0; i < kPhases; ++i) {
            const int width = static_cast<int>(std::strlen(kPhaseNames[i]) > 9 ? std::strlen(kPhaseNames[i]) : 9);
            std::printf(" %*.4f", width, run.times[i]);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return status;
}
