// Randomised calls of the five routines through the loaded module: random shapes,
// values (missing, infinite, NaN, huge, tiny, repeated), character matrices where
// numbers belong, refused allocations and moving memory.  Every call must come back
// with a documented code, give back every block, use the services correctly, and on
// success deliver numbers wherever the routine promises them.
//
// Seeded and bounded by a count of calls (KOR_FUZZ_CALLS overrides it, KOR_FUZZ_SEED
// the seed), so a run takes the same path on every build and stays short under
// emulation and the sanitizers.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kor_test_support.h"

namespace {

using kortest::Inputs;
using korhost::CallOptions;
using korhost::CallOutcome;
using korhost::Matrix;

constexpr int kDefaultCalls = 50000;
constexpr uint64_t kDefaultSeed = 0x6b6f72637572ull;

uint64_t env_number(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

struct Random {
    uint64_t state;
    uint64_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 17;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(int one_in) { return below(one_in) == 0; }
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(next() % 1000003) / 1000003.0;
    }
};

// A value for a numeric element: mostly ordinary, sometimes one of the edges.
struct ValueMaker {
    Random* random;
    bool hostile = false;  // set when an edge value was produced

    double ordinary() { return random->uniform(-10.0, 10.0); }
    double any() {
        if (!random->chance(6)) return ordinary();
        hostile = true;
        static const double edges[] = {
            korhost::missing_value(), HUGE_VAL, -HUGE_VAL,
            std::numeric_limits<double>::quiet_NaN(), DBL_MAX, -DBL_MAX, 1e308, -1e308, 1e200,
            1e-300, 5e-324, -5e-324, 0.0, -0.0, 1e16, 3e16, 1e-17, 2147483648.0, 3e9, -1e10,
        };
        return edges[random->below(static_cast<int>(sizeof edges / sizeof edges[0]))];
    }
    // An edge value for a coordinate: far enough out that a grid over it is refused or
    // falls back to the default size, never one of hundreds of millions of points.
    double far() {
        hostile = true;
        static const double edges[] = {korhost::missing_value(), HUGE_VAL, -HUGE_VAL,
                                       std::numeric_limits<double>::quiet_NaN(), DBL_MAX,
                                       -DBL_MAX, 1e308, -1e308, 1e200, 1e-300, 5e-324, -0.0};
        return edges[random->below(static_cast<int>(sizeof edges / sizeof edges[0]))];
    }
};

struct Generator {
    Random random;
    ValueMaker values{&random};

    int small_count(int most) { return random.chance(10) ? 0 : 1 + random.below(most); }

    Matrix characters(int rows, int columns) {
        static const char* const words[] = {"periodic", "zero", "parametric", "nonparametric",
                                            "PE", "p", "xyz", "", "Zero,N", "n"};
        std::vector<std::string> elements;
        for (int i = 0; i < rows * columns; ++i) elements.push_back(words[random.below(10)]);
        return Matrix::text(rows, columns, elements);
    }

    Matrix numbers(int rows, int columns) {
        std::vector<double> v;
        for (int i = 0; i < rows * columns; ++i) v.push_back(values.any());
        return Matrix::numeric(rows, columns, v);
    }

    // Rows with a first column that usually increases, as data or knots should.
    Matrix rising(int rows, int columns) {
        std::vector<double> v;
        double x = values.ordinary();
        for (int i = 0; i < rows; ++i) {
            x += random.chance(8) ? 0.0 : random.uniform(0.01, 2.0);
            for (int j = 0; j < columns; ++j) {
                double e = j == 0 ? x : values.ordinary();
                if (random.chance(12)) e = j < 2 ? values.far() : values.any();
                if (j == 2 && columns == 3 && random.chance(4)) e = random.uniform(-0.5, 3.0);
                v.push_back(e);
            }
        }
        if (random.chance(10) && rows > 1 && columns > 0) v[0] = v[static_cast<size_t>(rows - 1) * columns] + 1.0;
        return Matrix::numeric(rows, columns, v);
    }

    // A scalar option, sometimes of another shape or type, sometimes omitted.
    std::optional<Matrix> option(double lo, double hi) {
        switch (random.below(10)) {
        case 0: return std::nullopt;
        case 1: return characters(1, 1);
        case 2: return numbers(1 + random.below(2), 1 + random.below(2));
        case 3: return Matrix::numeric(0, 0, {});
        case 4: return Matrix::scalar(values.any());
        default: return Matrix::scalar(random.uniform(lo, hi));
        }
    }

    std::optional<Matrix> anything() {
        switch (random.below(6)) {
        case 0: return std::nullopt;
        case 1: return characters(1 + random.below(2), 1 + random.below(2));
        default: return numbers(small_count(4), small_count(3));
        }
    }

    Inputs spline_inputs() {
        Inputs in;
        const int columns = random.chance(10) ? random.below(5) : 2 + random.below(2);
        in.push_back(random.chance(20) ? characters(3, 2) : rising(small_count(12), columns));
        in.push_back(option(0.0, 2.0));
        in.push_back(option(0.01, 1.0));
        in.push_back(option(1.0, 300.0));
        if (random.chance(2)) {
            in.push_back(random.chance(8) ? numbers(1, 1) : characters(1, 1 + random.below(2)));
        } else {
            in.push_back(std::nullopt);
        }
        if (random.chance(3)) {
            in.push_back(random.chance(6) ? anything() : Matrix::row({values.any(), values.any()}));
        }
        while (in.size() > 1 && !in.back()) in.pop_back();
        return in;
    }

    Inputs splinev_inputs() {
        Inputs in;
        const int columns = random.chance(8) ? 1 + random.below(10) : (random.chance(2) ? 5 : 9);
        in.push_back(random.chance(20) ? characters(2, 5) : rising(small_count(8), columns));
        if (random.chance(2)) {
            if (random.chance(3)) {
                in.push_back(rising(small_count(6), 1));
            } else {
                in.push_back(option(0.001, 1.0));
            }
        } else {
            in.push_back(std::nullopt);
        }
        if (random.chance(3)) in.push_back(option(2.0, 300.0));
        while (in.size() > 1 && !in.back()) in.pop_back();
        return in;
    }

    Inputs tpspline_inputs() {
        const int n = small_count(14);
        const int d = random.chance(6) ? random.below(6) : 1 + random.below(3);
        Inputs in;
        in.push_back(random.chance(20) ? characters(n, d) : numbers(n, d));
        in.push_back(random.chance(10) ? numbers(small_count(14), 1 + random.below(2))
                                       : numbers(n, 1));
        if (random.chance(2)) {
            const int count = small_count(5);
            std::vector<double> lambdas;
            for (int i = 0; i < count; ++i) {
                lambdas.push_back(random.chance(4) ? values.any() : random.uniform(-8.0, 4.0));
            }
            in.push_back(random.chance(10) ? anything()
                                           : std::optional<Matrix>(Matrix::numeric(count, 1, lambdas)));
        }
        return in;
    }

    Inputs tpsplnev_inputs() {
        const int f = small_count(10);
        const int d = random.chance(6) ? random.below(6) : 1 + random.below(3);
        Inputs in;
        in.push_back(random.chance(20) ? characters(2, d) : numbers(small_count(6), d));
        in.push_back(numbers(f, random.chance(10) ? random.below(4) : d));
        in.push_back(random.chance(10) ? numbers(small_count(12), 2) : numbers(f + d + 1, 1));
        return in;
    }
};

bool finite_or_missing(double v) { return std::isfinite(v) || korhost::is_missing_value(v); }

// What a successful call promises: numbers in every result (SPLINEV: numbers or
// missing values outside the knots; GCV scores: numbers or missing after a note).
void check_success(const std::string& routine, const CallOutcome& outcome, bool hostile) {
    if (routine == "SPLINE" || routine == "SPLINEC") {
        for (const auto& result : outcome.results) {
            for (double v : result.numbers) ASSERT_TRUE(std::isfinite(v)) << routine;
        }
    } else if (routine == "SPLINEV") {
        // Coefficients at the edge of the range may overflow honestly.
        if (hostile) return;
        for (double v : outcome.results.at(0).numbers) ASSERT_TRUE(finite_or_missing(v)) << routine;
    } else if (routine == "TPSPLINE") {
        for (int r = 0; r < 3; ++r) {
            for (double v : outcome.results.at(r).numbers) ASSERT_TRUE(std::isfinite(v)) << r;
        }
        for (double v : outcome.results.at(3).numbers) {
            ASSERT_TRUE(korhost::is_missing_value(v) || (std::isfinite(v) && v >= 0.0)) << v;
        }
    } else if (!hostile) {  // TPSPLNEV with ordinary inputs
        for (double v : outcome.results.at(0).numbers) ASSERT_TRUE(std::isfinite(v)) << routine;
    }
}

TEST(Fuzz, FiveRoutinesUnderRandomInput) {
    const int calls = static_cast<int>(env_number("KOR_FUZZ_CALLS", kDefaultCalls));
    Generator gen{Random{env_number("KOR_FUZZ_SEED", kDefaultSeed)}};
    korhost::Host& host = kortest::loaded_host();
    const std::set<int32_t> documented[] = {
        {0, 1, 11, 13, 14, 18, 101},      // SPLINE
        {0, 1, 11, 13, 14, 18, 101},      // SPLINEC
        {0, 1, 5, 11, 13, 15, 17, 18, 19},  // SPLINEV
        {0, 1, 11, 13, 17, 101},          // TPSPLINE
        {0, 1, 11, 13, 101},              // TPSPLNEV
    };
    const char* const routines[] = {"SPLINE", "SPLINEC", "SPLINEV", "TPSPLINE", "TPSPLNEV"};
    int successes = 0;
    std::map<std::string, std::map<int32_t, int>> codes;
    for (int call = 0; call < calls; ++call) {
        const int which = gen.random.below(5);
        gen.values.hostile = false;
        Inputs inputs;
        switch (which) {
        case 0:
        case 1: inputs = gen.spline_inputs(); break;
        case 2: inputs = gen.splinev_inputs(); break;
        case 3: inputs = gen.tpspline_inputs(); break;
        default: inputs = gen.tpsplnev_inputs(); break;
        }
        CallOptions options;
        if (gen.random.chance(8)) options.refuse_allocation = 1 + gen.random.below(6);
        if (gen.random.chance(8)) options.move_memory = true;
        const std::string routine = routines[which];
        SCOPED_TRACE(routine + ", call " + std::to_string(call));
        CallOutcome outcome = host.call(routine, inputs, options);
        kortest::expect_clean(outcome);
        ASSERT_TRUE(outcome.called) << outcome.host_text;
        ASSERT_EQ(outcome.fatal, 0);
        ASSERT_EQ(documented[which].count(outcome.code), 1u) << "code " << outcome.code;
        ++codes[routine][outcome.code];
        // The generator asks for modest results; a call holding more points to a fault.
        EXPECT_LT(outcome.peak_bytes, size_t{1} << 28);
        if (outcome.code == 0) {
            ++successes;
            check_success(routine, outcome, gen.values.hostile);
        }
        if (testing::Test::HasFatalFailure()) return;
    }
    for (const auto& [routine, counts] : codes) {
        std::string line = routine + ":";
        for (const auto& [code, count] : counts) {
            line += " " + std::to_string(code) + "x" + std::to_string(count);
        }
        std::printf("%s\n", line.c_str());
    }
    // The inputs are not so hostile that nothing succeeds.
    EXPECT_GT(successes, calls / 10);
}

}  // namespace
