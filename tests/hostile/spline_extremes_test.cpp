// SPLINE, SPLINEC and SPLINEV under extreme input, through the loaded module: smoothing
// values up to the largest double, weights down to the smallest one, data and angles at
// the edge of the double range, step counts that do not fit an integer, and the host's
// norms on vectors whose squares leave the range.  Each case either gives numbers that
// match a limit or a dense solve of the smoothing criterion, or a refusal code.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "kor_test_support.h"
#include "cubic_spline_oracle.h"
#include "spline/spline_test_util.h"

using namespace korcurve;

namespace {

using kortest::Inputs;
using kortest::loaded_host;
using korhost::CallOutcome;
using korhost::Matrix;
using splinetest::data_matrix;
using splinetest::Options;
using splinetest::spline_inputs;
using splinetest::type_text;


bool all_finite(const Matrix& m) {
    for (double v : m.numbers) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------
// Periodic smoothing with a very large smoothing value: the limit is the constant
// weighted mean of one period, the closing point folded into the first as the engine
// defines it (a repeat counts once with the mean weight, otherwise both observations).

struct PeriodicData {
    const char* name;
    std::vector<double> x, y, w;  // w empty: unweighted
    bool parametric;
};

std::vector<PeriodicData> periodic_shapes() {
    std::vector<PeriodicData> shapes = {
        {"eight points", {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 0, 2, 0, 1, 3, 0}, {}, false},
        {"three points", {0, 1, 2}, {0, 1, 0}, {}, false},
        {"four points", {0, 1, 2, 3}, {0, 1, 0, 2}, {}, false},
        {"five points, open seam", {0, 0.5, 2, 2.25, 4}, {1, -2, 5, 0.5, 3}, {}, false},
        {"weighted", {0, 1, 2, 3, 4, 5}, {2, 1, 0, 2, 7, 4}, {1, 3, 0.5, 2, 1, 3}, false},
        {"closed curve", {0, 1, 1, 0, 0}, {0, 0, 1, 1, 0}, {}, true},
        {"curve, weighted", {0, 2, 3, 1, 0.1}, {0, -1, 2, 3, 0.2}, {2, 1, 1, 4, 1}, true},
    };
    PeriodicData many{"forty points", {}, {}, {}, false};
    for (int i = 0; i < 40; ++i) {
        many.x.push_back(i * 0.25 + 0.01 * (i % 3));
        many.y.push_back(std::sin(0.7 * i) + 0.1 * (i % 5));
    }
    shapes.push_back(many);
    return shapes;
}

// The limit of one coordinate: weighted mean over points 0 .. n-2 after the fold.
double folded_mean(const std::vector<double>& v, const std::vector<double>& w_in, bool same) {
    const size_t n = v.size();
    std::vector<double> w = w_in.empty() ? std::vector<double>(n, 1.0) : w_in;
    std::vector<double> values = v;
    if (same) {
        w[0] = (w[0] + w[n - 1]) / 2;
    } else {
        values[0] = (w[0] * v[0] + w[n - 1] * v[n - 1]) / (w[0] + w[n - 1]);
        w[0] = w[0] + w[n - 1];
    }
    double sum = 0, weight = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        sum += w[i] * values[i];
        weight += w[i];
    }
    return sum / weight;
}

TEST(HugeSmoothing, PeriodicFitIsTheWeightedMeanAndSplinevReadsItsCoefficients) {
    const double smooths[] = {1e10, 1e13, 1e16, 2e16, 3e16, 1e50, 1e155, 1e200, 1e300, DBL_MAX};
    for (const auto& shape : periodic_shapes()) {
        const size_t n = shape.x.size();
        const bool same = shape.y[0] == shape.y[n - 1] &&
                          (!shape.parametric || shape.x[0] == shape.x[n - 1]);
        const double mean_y = folded_mean(shape.y, shape.w, same);
        const double mean_x = folded_mean(shape.x, shape.w, same);
        const Matrix data = shape.w.empty() ? data_matrix(shape.x, shape.y)
                                            : data_matrix(shape.x, shape.y, shape.w);
        for (double smooth : smooths) {
            SCOPED_TRACE(std::string(shape.name) + ", smooth " + std::to_string(smooth));
            Options o;
            o.smooth = Matrix::scalar(smooth);
            o.nout = Matrix::scalar(17);
            o.type = shape.parametric ? type_text({"periodic", "parametric"}) : type_text({"periodic"});
            CallOutcome fit = kortest::clean_call("SPLINEC", spline_inputs(data, o));
            ASSERT_EQ(fit.code, 0) << fit.host_text;
            const Matrix& curve = fit.results.at(0);
            ASSERT_TRUE(all_finite(curve));
            ASSERT_TRUE(all_finite(fit.results.at(1)));
            ASSERT_TRUE(all_finite(fit.results.at(2)));
            const double tolerance = 1e-8 * (1.0 + std::fabs(mean_y) + std::fabs(mean_x));
            for (int32_t i = 0; i < curve.rows; ++i) {
                EXPECT_NEAR(curve.at(i, 1), mean_y, tolerance) << "point " << i;
                if (shape.parametric) {
                    EXPECT_NEAR(curve.at(i, 0), mean_x, tolerance) << "point " << i;
                }
            }
            // The half curvatures keep the identity of every periodic smoothing fit:
            // sum over one period of (h_{j-1} + h_j) c_j = 0 (Q_cyc annihilates constants).
            // Where the last pivot is lost (from about 1e16 here) the solver imposes it;
            // below, the factorisation resolves it only to about eps * smooth / h^3.
            const Matrix& coef = fit.results.at(1);
            const int32_t m = coef.rows - 1;
            double identity = 0.0, scale = 0.0;
            for (int32_t j = 0; j < m; ++j) {
                const int32_t before = (j + m - 1) % m;
                const double e = (coef.at(before + 1, 0) - coef.at(before, 0)) +
                                 (coef.at(j + 1, 0) - coef.at(j, 0));
                const int32_t c_column = shape.parametric ? 7 : 3;
                identity += e * coef.at(j, c_column);
                scale += std::fabs(e * coef.at(j, c_column));
            }
            if (smooth >= 1e16) {
                EXPECT_LE(std::fabs(identity), 1e-6 * scale) << "half curvatures " << identity;
            }
            CallOutcome again = kortest::clean_call("SPLINEV", {fit.results.at(1)});
            ASSERT_EQ(again.code, 0) << again.host_text;
            const Matrix& points = again.results.at(0);
            for (int32_t i = 0; i < points.rows; ++i) {
                EXPECT_NEAR(points.at(i, 1), mean_y, tolerance) << "SPLINEV point " << i;
            }
        }
    }
}

// Open ends: a smoothing value near the largest double gives the limit of the
// criterion, the weighted least-squares straight line (natural ends).
TEST(HugeSmoothing, OpenEndsGiveTheWeightedLeastSquaresLine) {
    const std::vector<double> x = {0, 1, 2.5, 3, 4.5, 6};
    const std::vector<double> y = {1, -1, 3, 2, 0.5, 4};
    const std::vector<double> w = {1, 2, 0.5, 1, 3, 1};
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sw += w[i];
        sx += w[i] * x[i];
        sy += w[i] * y[i];
        sxx += w[i] * x[i] * x[i];
        sxy += w[i] * x[i] * y[i];
    }
    const double slope = (sw * sxy - sx * sy) / (sw * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / sw;
    for (double smooth : {1e12, 1e100, 1e300, DBL_MAX}) {
        SCOPED_TRACE(smooth);
        Options o;
        o.smooth = Matrix::scalar(smooth);
        o.nout = Matrix::scalar(13);
        CallOutcome fit = kortest::clean_call("SPLINE", spline_inputs(data_matrix(x, y, w), o));
        ASSERT_EQ(fit.code, 0) << fit.host_text;
        const Matrix& curve = fit.results.at(0);
        for (int32_t i = 0; i < curve.rows; ++i) {
            EXPECT_NEAR(curve.at(i, 1), intercept + slope * curve.at(i, 0), 1e-9) << i;
        }
    }
}

// ---------------------------------------------------------------------------------
// A tiny positive weight: the fit tends to the fit in which that point does not pull
// (weight 0 in the criterion, the knot kept), continuously, down to the smallest double.

struct TinyWeightCase {
    const char* name;
    std::vector<double> x, y, w;
    size_t tiny;                      // the row whose weight is varied
    splinetest::Ends ends;
    std::vector<std::string> type;    // empty: none
    bool slopes;                      // clamped ends with angles 20 and -35
    bool parametric;
};

TEST(TinyWeight, FitTendsToTheFitWithoutThatPointsPull) {
    const std::vector<TinyWeightCase> cases = {
        {"natural, middle", {0, 1, 2, 3, 4}, {0, 1, 0, 2, 0}, {1, 1, 1, 1, 1}, 2,
         splinetest::Ends::natural, {}, false, false},
        {"natural, first", {0, 1, 2, 3, 4, 5}, {3, 1, 0, 2, 0, 1}, {1, 2, 1, 1, 1, 1}, 0,
         splinetest::Ends::natural, {}, false, false},
        {"natural, last", {0, 0.5, 2, 3, 4}, {0, 1, 0, 2, 9}, {1, 1, 2, 1, 1}, 4,
         splinetest::Ends::natural, {}, false, false},
        {"clamped", {0, 1, 2, 3, 4, 5}, {0, 1, 0, 2, 0, 1}, {1, 1, 1, 1, 1, 1}, 3,
         splinetest::Ends::clamped, {}, true, false},
        {"periodic", {0, 1, 2, 3, 4, 5, 6}, {0, 1, 5, 2, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 1}, 2,
         splinetest::Ends::periodic, {"periodic"}, false, false},
        {"parametric", {0, 1, 2, 1, 0}, {0, 1, 0, -1, -2}, {1, 1, 1, 1, 1}, 2,
         splinetest::Ends::natural, {"zero", "parametric"}, false, true},
    };
    const double smooth = 1.0;
    const double tiny_weights[] = {1e-9, 1e-12, 1e-14, 1e-16, 1e-17, 1e-100, 1e-300, 5e-324};
    for (const auto& c : cases) {
        std::vector<double> limit_w = c.w;
        limit_w[c.tiny] = 0.0;
        if (c.ends == splinetest::Ends::periodic) {
            // The closing point repeats the first: one observation with the mean weight.
            limit_w[0] = (limit_w[0] + limit_w.back()) / 2;
            limit_w.back() = 0.0;
        }
        const std::vector<double> u =
            c.parametric ? splinetest::chord_lengths(c.x, c.y) : c.x;
        const double s0 = std::tan(20 * M_PI / 180), s1 = std::tan(-35 * M_PI / 180);
        const auto limit_y = splinetest::dense_spline(u, c.y, limit_w, smooth, c.ends, s0, s1);
        const auto limit_x = splinetest::dense_spline(u, c.x, limit_w, smooth, c.ends, s0, s1);
        for (double tiny : tiny_weights) {
            SCOPED_TRACE(std::string(c.name) + ", weight " + std::to_string(tiny));
            std::vector<double> w = c.w;
            w[c.tiny] = tiny;
            Options o;
            o.smooth = Matrix::scalar(smooth);
            if (!c.type.empty()) o.type = type_text(c.type);
            if (c.slopes) o.slope = splinetest::pair(20, -35);
            CallOutcome fit = kortest::clean_call("SPLINEC", spline_inputs(data_matrix(c.x, c.y, w), o));
            ASSERT_EQ(fit.code, 0) << fit.host_text;
            const Matrix& coef = fit.results.at(1);
            ASSERT_EQ(coef.rows, static_cast<int32_t>(c.x.size()));
            ASSERT_TRUE(all_finite(fit.results.at(0)));
            // Values and half curvatures at the knots, from the coefficient rows.
            const int32_t y_column = c.parametric ? 5 : 1;
            for (int32_t k = 0; k + 1 < coef.rows; ++k) {
                EXPECT_NEAR(coef.at(k, y_column), limit_y.value_at_knot(k), 1e-6) << "knot " << k;
                EXPECT_NEAR(coef.at(k, y_column + 2), limit_y.half_curvature_at_knot(k), 1e-6)
                    << "knot " << k;
                if (c.parametric) {
                    EXPECT_NEAR(coef.at(k, 1), limit_x.value_at_knot(k), 1e-6) << "knot " << k;
                }
            }
        }
    }
}

// Above the cap the fit follows the weight: it agrees with the dense solve at that
// weight, and stays between the full-weight fit and the limit.
TEST(TinyWeight, SmallWeightsAboveTheCapMatchTheDenseSolve) {
    const std::vector<double> x = {0, 1, 2, 3, 4, 5};
    const std::vector<double> y = {0, 1, 4, 2, 0, 1};
    for (double tiny : {1e-2, 1e-4, 1e-6}) {
        SCOPED_TRACE(tiny);
        std::vector<double> w = {1, 1, tiny, 1, 1, 1};
        const auto expected = splinetest::dense_spline(x, y, w, 0.5, splinetest::Ends::natural);
        Options o;
        o.smooth = Matrix::scalar(0.5);
        CallOutcome fit = kortest::clean_call("SPLINEC", spline_inputs(data_matrix(x, y, w), o));
        ASSERT_EQ(fit.code, 0) << fit.host_text;
        for (int32_t k = 0; k < 6; ++k) {
            EXPECT_NEAR(fit.results.at(1).at(k, 1), expected.value_at_knot(k), 1e-9) << k;
        }
    }
}

// ---------------------------------------------------------------------------------
// Data at the edge of the double range: code 11 after its note where the arithmetic
// cannot hold the fit (the same on every build, whose bits agree), otherwise the fit
// itself, which is a scaled copy of the fit of ordinary numbers.

struct ExtremeCase {
    const char* name;
    Inputs inputs;
    int32_t code;
    // Code 0 with u given: the data are (x_scale * u, y_scale * v); the curve must be
    // y_scale times the dense spline through (u, v) at x / x_scale.
    std::vector<double> u, v;
    double x_scale, y_scale;
    splinetest::Ends ends;
};

TEST(ExtremeData, Code11WhereTheFitLeavesTheDoublesElseTheScaledFit) {
    const double big = 1e308;
    auto inputs = [](Matrix data, Options o = {}) { return spline_inputs(data, o); };
    Options smooth1;
    smooth1.smooth = Matrix::scalar(1.0);
    Options periodic;
    periodic.type = type_text({"periodic"});
    Options curve;
    curve.type = type_text({"zero", "parametric"});
    using splinetest::Ends;
    const std::vector<ExtremeCase> cases = {
        {"x spanning the whole range", inputs(data_matrix({-big, 0, big}, {0, 1, 0})), 11, {}, {}, 0, 0, Ends::natural},
        {"x spanning the range, smoothing", inputs(data_matrix({-big, 0, big}, {0, 1, 0}), smooth1), 11, {}, {}, 0,
         0, Ends::natural},
        {"y spanning the range", inputs(data_matrix({0, 1, 2}, {-big, big, -big})), 11, {}, {}, 0, 0, Ends::natural},
        {"curve through far points", inputs(data_matrix({-big, big, 0}, {0, 1, big}), curve), 11, {}, {}, 0, 0,
         Ends::natural},
        {"tiny interval", inputs(data_matrix({0, 1e-320, 1}, {0, 1, 0})), 11, {}, {}, 0, 0, Ends::natural},
        // The cubic terms, about 1e100 / 1e450, underflow: the curve would be another one.
        {"large x, cubic terms below the doubles", inputs(data_matrix({-1e150, 0, 1e150}, {1e100, -1e100, 3e100})),
         11, {}, {}, 0, 0, Ends::natural},
        {"far x, cubic terms below the doubles, smoothing",
         inputs(data_matrix({1e150, 1.5e150, 2e150, 2.5e150}, {0.0, 1.0, -1.0, 0.5}), smooth1), 11, {}, {}, 0, 0,
         Ends::natural},
        {"tiny y, cubic terms below the doubles", inputs(data_matrix({0, 100, 200}, {0, 1e-302, 0})), 11, {}, {}, 0,
         0, Ends::natural},
        {"curve of far points: values as large as the chords", inputs(data_matrix({0, 1e150, 0}, {0, 1, 1e150}), curve),
         0, {}, {}, 0, 0, Ends::natural},
        // Just above the smallest normal cubic term: 1e-300 / (2e2)^3 is 1.25e-307.
        {"tiny y, cubic terms normal", inputs(data_matrix({-100, 0, 100}, {1e-300, -1e-300, 3e-300})), 0,
         {-1, 0, 1}, {1, -1, 3}, 100, 1e-300, Ends::natural},
        {"large, every coefficient a normal double", inputs(data_matrix({-1e90, 0, 1e90}, {1e100, -1e100, 3e100})),
         0, {-1, 0, 1}, {1, -1, 3}, 1e90, 1e100, Ends::natural},
        {"periodic large values", inputs(data_matrix({0, 1, 2, 3}, {1e300, -1e300, 5e299, 1e300}), periodic), 0,
         {0, 1, 2, 3}, {1, -1, 0.5, 1}, 1, 1e300, Ends::periodic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* routine : {"SPLINE", "SPLINEC"}) {
            CallOutcome outcome = kortest::clean_call(routine, c.inputs);
            ASSERT_EQ(outcome.code, c.code) << routine << ": " << outcome.host_text;
            if (c.code == 11) {
                EXPECT_EQ(outcome.notes,
                          std::vector<std::string>{"Note:The data are too large or too far apart to be fitted in double "
                                                   "precision."})
                    << routine;
                EXPECT_FALSE(outcome.function_result) << routine;
                continue;
            }
            for (const auto& result : outcome.results) EXPECT_TRUE(all_finite(result)) << routine;
            if (c.u.empty()) continue;
            const splinetest::Pieces f = splinetest::dense_interpolant(c.u, c.v, c.ends);
            const Matrix& fitted = outcome.results.at(0);
            ASSERT_GT(fitted.rows, 10) << routine;
            for (int32_t k = 0; k < fitted.rows; ++k) {
                const double x = fitted.at(k, 0);
                const double want = c.y_scale * f.at(x / c.x_scale);
                EXPECT_NEAR(fitted.at(k, 1) / c.y_scale, want / c.y_scale, 1e-12) << routine << " at " << x;
            }
        }
    }
}

// Smoothing values up to 1.1102230246251570e-16 interpolate, to the bit; the next
// double above it gives a smoothing fit, which no longer passes through the data.
TEST(ExtremeData, InterpolationUpToTheDocumentedSmoothValueAndSmoothingAbove) {
    const std::vector<double> x = {0, 0.5, 1.5, 2, 3.5}, y = {1, -1, 2, 0, 1};
    const double largest = 1.1102230246251570e-16;
    auto fit = [&](double smooth) {
        Options o;
        o.smooth = Matrix::scalar(smooth);
        o.nout = Matrix::scalar(29);
        return kortest::clean_call("SPLINEC", spline_inputs(data_matrix(x, y), o));
    };
    const CallOutcome interpolating = fit(0.0);
    ASSERT_EQ(interpolating.code, 0);
    for (double smooth : {1e-17, std::nextafter(largest, 0.0), largest}) {
        SCOPED_TRACE(smooth);
        const CallOutcome at = fit(smooth);
        ASSERT_EQ(at.code, 0);
        kortest::expect_same_results(at, interpolating);
    }
    const CallOutcome above = fit(std::nextafter(largest, 1.0));
    ASSERT_EQ(above.code, 0);
    const Matrix& coef = above.results.at(1);
    const splinetest::Pieces smooth = splinetest::dense_spline(x, y, std::vector<double>(x.size(), 1.0),
                                                               std::nextafter(largest, 1.0), splinetest::Ends::natural);
    double largest_change = 0;
    for (int32_t k = 0; k < coef.rows; ++k) {
        EXPECT_NEAR(coef.at(k, 1), smooth.value_at_knot(k), 1e-12) << "knot " << k;
        largest_change = std::max(largest_change, std::fabs(coef.at(k, 1) - y[k]));
    }
    EXPECT_GT(largest_change, 0.0) << "a smoothing fit moves off the data";
}

// End angles of a parametric fit are directions: an angle too large to convert to
// radians directly gives the direction of its exact remainder modulo 360.
TEST(ExtremeData, HugeSlopeAnglesOfACurveAreTakenModuloAFullTurn) {
    const Matrix data = data_matrix({0, 1, 2, 1}, {0, 1, 0, -1});
    const double huge[] = {1e308, -1e308, 3.5e200, DBL_MAX, 1e16};
    for (double angle : huge) {
        SCOPED_TRACE(angle);
        Options big;
        big.type = type_text({"zero", "parametric"});
        big.slope = splinetest::pair(angle, -angle);
        Options reduced = big;
        reduced.slope = splinetest::pair(std::fmod(angle, 360.0), std::fmod(-angle, 360.0));
        CallOutcome a = kortest::clean_call("SPLINEC", spline_inputs(data, big));
        CallOutcome b = kortest::clean_call("SPLINEC", spline_inputs(data, reduced));
        ASSERT_EQ(a.code, 0) << a.host_text;
        ASSERT_TRUE(all_finite(a.results.at(0)));
        kortest::expect_same_results(a, b);
    }
}

// ---------------------------------------------------------------------------------
// SPLINEV: a step count far outside the integer range (decreasing knots, or a range
// beyond the largest double) is never converted; the order check reports the knots.

TEST(SplinevRanges, StepCountsOutsideTheIntegerRangeAreNotConverted) {
    struct Case {
        const char* name;
        std::vector<double> knots;
        double step;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"knots falling by 1e10", {0, -1e10}, 0.5, 19},
        {"knots falling by 1e300", {1e300, -1e300}, 1e-8 * 2, 19},
        {"range beyond the largest double", {-1e308, 1e308}, 1.0, 0},
        {"count beyond 2^31", {0, 1e10}, 0.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> values;
        for (double u : c.knots) values.insert(values.end(), {u, 1, 2, 3, 4});
        const Matrix coeff = Matrix::numeric(static_cast<int32_t>(c.knots.size()), 5, values);
        CallOutcome outcome = kortest::clean_call("SPLINEV", {coeff, Matrix::scalar(c.step)});
        EXPECT_EQ(outcome.code, c.code) << outcome.host_text;
    }
}

// ---------------------------------------------------------------------------------
// The host's Euclidean norm: the plain sum of squares where it stays in range (to the
// bit), the scaled sum where squares overflow or underflow.

TEST(HostNorm, ScaledWhereSquaresLeaveTheRangeAndUnchangedElsewhere) {
    kortest::static_host();  // sets the module's host context
    struct Case {
        std::vector<double> x;
        double expected;
    };
    const std::vector<Case> cases = {
        {{3e200, 4e200}, 5e200},
        {{1e308, 1e308}, 1e308 * std::sqrt(2.0)},
        {{DBL_MAX, 0.0}, DBL_MAX},
        {{3e-200, -4e-200}, 5e-200},
        {{5e-324, 5e-324, 5e-324, 5e-324}, 2 * 5e-324},
        {{1e200, 1.0, -1e-200}, 1e200},
    };
    for (const auto& c : cases) {
        const int32_t n = static_cast<int32_t>(c.x.size());
        EXPECT_NEAR(host_norm2(n, 1, c.x.data()) / c.expected, 1.0, 1e-15) << c.expected;
        EXPECT_NEAR(host_magnitude(c.x.data(), n) / c.expected, 1.0, 1e-15) << c.expected;
    }
    // Ordinary vectors: exactly the square root of the plain sum of squares.
    const std::vector<std::vector<double>> ordinary = {
        {1, 2, 3}, {0.1, -0.7, 1e-5, 3e7}, {1e150, 2e150}, {1e-140, 3e-140}, {0, 0}};
    for (const auto& x : ordinary) {
        double sum = 0;
        for (double v : x) sum += v * v;
        EXPECT_TRUE(kortest::same_bits(host_norm2(static_cast<int32_t>(x.size()), 1, x.data()),
                                       std::sqrt(sum)));
    }
    // A stride steps over the other elements.
    const double strided[] = {3e300, 1.0, 4e300, 1.0};
    EXPECT_NEAR(host_norm2(2, 2, strided) / 5e300, 1.0, 1e-15);
}

}  // namespace
