// SPLINE and SPLINEC fits against dense solutions of the defining equations: the
// interpolation conditions, and the minimiser of the smoothing criterion.
#include <cmath>
#include <string>
#include <vector>

#include "cubic_spline_oracle.h"
#include "spline_test_util.h"

namespace {

using kortest::expect_clean;
using kortest::static_host;
using namespace splinetest;

// Fits curves through the host routines SPLINE, SPLINEC and SPLINEV and compares the results with
// independent solutions. The shared data at the top feeds the tests: one ordinary data set, an
// open curve and a closed curve, with weights for each kind. A test packs points and options with
// spline_inputs, calls a routine on static_host, and first checks that the call was clean and
// returned code 0. It then reads the results by position: the fitted curve at 0, and from SPLINEC
// also the coefficients at 1 and the end angles at 2. References come from dense_spline, a
// least-squares line, or values worked out by hand.
constexpr double kPi = 3.14159265358979323846;
double radians(double degrees) { return degrees * kPi / 180.0; }
double degrees(double radians) { return radians * 180.0 / kPi; }

// Ordinary data: uneven knots, a wavy function.
const std::vector<double> kFitX = {0, 0.7, 1.5, 2.1, 3.4, 4.0, 5.2, 6.0, 7.3, 8.1};
std::vector<double> wavy(const std::vector<double>& x) {
    std::vector<double> y;
    for (double v : x) y.push_back(std::sin(v) + 0.3 * std::cos(3 * v));
    return y;
}
// Computed during static initialisation from kFitX, so kFitX must stay defined above it in the
// same file.
const std::vector<double> kFitY = wavy(kFitX);
const std::vector<double> kFitW = {1, 2, 0.5, 3, 1, 1, 4, 0.7, 1, 2};

// An open curve that turns back on itself in x, and a closed one.
struct Curve {
    std::vector<double> x, y;
};
// Eight points. In x the curve runs left and then right again, so y is not a function of x and
// only a parametric fit suits it.
Curve open_curve() {
    Curve c;
    const double angles[] = {0, 0.5, 1.1, 1.9, 2.4, 3.3, 3.9, 4.6};
    for (double a : angles) {
        c.x.push_back(2 * std::cos(a) + 0.1 * a);
        c.y.push_back(std::sin(a) + 0.05 * a * a);
    }
    return c;
}
Curve closed_curve() {
    Curve c;
    const double angles[] = {0, 0.6, 1.3, 2.0, 2.9, 3.5, 4.4, 5.1, 5.8};
    for (double a : angles) {
        c.x.push_back(2 * std::cos(a) + 0.2 * std::cos(2 * a));
        c.y.push_back(std::sin(a));
    }
    // The first point is copied, not evaluated again at a full turn, so the closing point matches
    // it bit for bit. That makes ten points, as many as kCurveW has weights.
    c.x.push_back(c.x[0]);
    c.y.push_back(c.y[0]);
    return c;
}
const std::vector<double> kCurveW = {1, 3, 0.5, 2, 1, 1.5, 1, 2, 0.8, 1.2};

// Absolute near zero and relative for large values: 1e-9 for an expected 0, about 1e-7 for an
// expected 100.
double tolerance(double expected) { return 1e-9 * (1.0 + std::fabs(expected)); }

// Coefficient columns first .. first+3 of SPLINEC against the dense spline f.
void expect_coefficients(const Matrix& coef, int first, const Pieces& f, bool periodic) {
    const int n = static_cast<int>(f.u.size());
    // A failed ASSERT here leaves only this helper; the calling test carries on with its next
    // statement.
    ASSERT_EQ(coef.rows, n);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_NEAR(coef.at(i, 0), f.u[i], 1e-12 * (1 + std::fabs(f.u[i])));
        double expected[4];
        // With n knots there are n - 1 cubic pieces, so the last row has no piece of its own. It
        // holds the value, slope and half curvature at the last knot with a zero cubic term, or
        // four zeros for a periodic fit.
        if (i < n - 1) {
            expected[0] = f.a[i];
            expected[1] = f.b[i];
            expected[2] = f.c[i];
            expected[3] = f.d[i];
        } else if (periodic) {
            expected[0] = expected[1] = expected[2] = expected[3] = 0.0;
        } else {
            expected[0] = f.value_at_knot(i);
            expected[1] = f.slope_at_knot(i);
            expected[2] = f.half_curvature_at_knot(i);
            expected[3] = 0.0;
        }
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(coef.at(i, first + k), expected[k], tolerance(expected[k])) << "column " << first + k;
        }
    }
}

struct FitCase {
    const char* what;
    bool parametric;
    Ends ends;
    // Any value above 0 is passed on as the smoothing option and also switches the oracle to
    // weighted smoothing.
    double smooth;         // 0: interpolating
    bool weighted;
    // An ordinary fit takes these as the angle of the slope, a parametric one as the direction of
    // travel, so 200 is meaningful there.
    double slope0, slope1;  // degrees, clamped ends
    int closing;           // periodic: 1 the last point repeats the first exactly,
                           // 0 it differs, 2 only in y
};

std::vector<FitCase> fit_cases() {
    return {
        {"interpolating natural", false, Ends::natural, 0, false, 0, 0, 0},
        {"interpolating clamped", false, Ends::clamped, 0, false, 30, -20, 0},
        {"interpolating periodic", false, Ends::periodic, 0, false, 0, 0, 1},
        {"interpolating parametric natural", true, Ends::natural, 0, false, 0, 0, 0},
        {"interpolating parametric clamped", true, Ends::clamped, 0, true, 20, 200, 0},
        {"interpolating parametric periodic", true, Ends::periodic, 0, false, 0, 0, 1},
        {"smoothing natural", false, Ends::natural, 0.5, false, 0, 0, 0},
        {"smoothing natural weighted", false, Ends::natural, 2, true, 0, 0, 0},
        {"smoothing clamped weighted", false, Ends::clamped, 1, true, 30, -20, 0},
        {"smoothing periodic, ends differ", false, Ends::periodic, 0.7, true, 0, 0, 0},
        {"smoothing periodic, closing point repeated", false, Ends::periodic, 0.7, true, 0, 0, 1},
        {"smoothing parametric natural", true, Ends::natural, 0.3, true, 0, 0, 0},
        {"smoothing parametric clamped", true, Ends::clamped, 0.3, true, 20, 200, 0},
        {"smoothing parametric periodic closed", true, Ends::periodic, 0.3, true, 0, 0, 1},
        {"smoothing parametric periodic, ends differ", true, Ends::periodic, 0.3, true, 0, 0, 0},
        // Both observations of the closing point count, though x agrees.
        {"smoothing parametric periodic, y ends differ", true, Ends::periodic, 0.3, true, 0, 0, 2},
    };
}

TEST(SplineFit, CoefficientsEqualDenseSolution) {
    for (const auto& c : fit_cases()) {
        SCOPED_TRACE(c.what);
        std::vector<double> x, y;
        if (c.parametric) {
            Curve curve = c.ends == Ends::periodic ? closed_curve() : open_curve();
            x = curve.x;
            y = curve.y;
            // The closing codes act in two steps: 0 moves both coordinates of the last point, 2
            // moves only y, and 1 leaves the exact repeat from closed_curve alone.
            if (c.ends == Ends::periodic && c.closing == 0) x.back() += 0.05;
            if (c.ends == Ends::periodic && c.closing != 1) y.back() -= 0.03;
        } else {
            x = kFitX;
            y = kFitY;
            // In an ordinary periodic fit only y can close, as x spans the period. The first value
            // is 0.3, so the last becomes 0.3 for closing 1 and 0.7 otherwise.
            if (c.ends == Ends::periodic) y.back() = c.closing == 1 ? y.front() : y.front() + 0.4;
        }
        const size_t n = x.size();
        std::vector<double> w(kFitW.begin(), kFitW.end());
        // The open curve has eight points and takes only the first eight weights; w must match x
        // in length.
        if (c.parametric) w.assign(kCurveW.begin(), kCurveW.begin() + n);
        if (!c.weighted) w.assign(n, 1.0);

        Options options;
        // Left unset for an interpolating case, so the routine is called without a smoothing
        // argument.
        if (c.smooth > 0) options.smooth = Matrix::scalar(c.smooth);
        options.type = type_text({c.ends == Ends::periodic ? "periodic" : "zero",
                                  c.parametric ? "parametric" : "nonparametric"});
        // Clamped ends have no type word of their own: the type stays "zero" and the given slopes
        // make the difference.
        if (c.ends == Ends::clamped) options.slope = pair(c.slope0, c.slope1);
        const Matrix data = c.weighted ? data_matrix(x, y, w) : data_matrix(x, y);
        CallOutcome outcome = static_host().call("SPLINEC", spline_inputs(data, options));
        expect_clean(outcome);
        ASSERT_EQ(outcome.code, 0) << outcome.host_text;
        EXPECT_TRUE(outcome.messages.empty());
        const Matrix& coef = outcome.results[1];
        // One knot column plus four coefficients per fitted function: 1 + 4 = 5 for y(x), 1 + 4 +
        // 4 = 9 for x(t) and y(t).
        ASSERT_EQ(coef.columns, c.parametric ? 9 : 5);

        // The oracle's weights: a periodic fit observes its first point twice; a
        // closing point that repeats the first exactly is one observation.
        std::vector<double> oracle_w;
        // Stays empty for interpolation, even where the data carry weights, because weights must
        // not change a curve that meets every point.
        if (c.smooth > 0) {
            oracle_w = w;
            if (c.ends == Ends::periodic && c.closing == 1) {
                // Halving both ends makes the pair count as one observation with their mean
                // weight: in the ordinary data the end weights 1 and 2 enter as 0.5 and 1,
                // together 1.5.
                oracle_w.front() /= 2;
                oracle_w.back() /= 2;
            }
        }
        if (!c.parametric) {
            // The oracle wants dy/dx, so the angle goes through the tangent: 30 degrees becomes
            // about 0.577.
            const double s0 = std::tan(radians(c.slope0));
            const double s1 = std::tan(radians(c.slope1));
            expect_coefficients(coef, 1, dense_spline(x, y, oracle_w, c.smooth, c.ends, s0, s1),
                                c.ends == Ends::periodic);
        } else {
            // Both coordinates are splines over the same chord-length parameter, which is why one
            // t serves two oracle fits.
            const std::vector<double> t = chord_lengths(x, y);
            // The end direction is split into a unit tangent, cosine for dx/dt and sine for dy/dt.
            // An angle of 200 degrees gives about (-0.94, -0.34), which keeps the leftward sense
            // that a plain slope would lose.
            const Pieces fx = dense_spline(t, x, oracle_w, c.smooth, c.ends, std::cos(radians(c.slope0)),
                                              std::cos(radians(c.slope1)));
            const Pieces fy = dense_spline(t, y, oracle_w, c.smooth, c.ends, std::sin(radians(c.slope0)),
                                              std::sin(radians(c.slope1)));
            {
                SCOPED_TRACE("x(t)");
                expect_coefficients(coef, 1, fx, c.ends == Ends::periodic);
            }
            {
                SCOPED_TRACE("y(t)");
                expect_coefficients(coef, 5, fy, c.ends == Ends::periodic);
            }
        }
        if (c.smooth == 0) {
            // An interpolating curve passes through every point.
            for (size_t i = 0; i + 1 < n; ++i) {
                // Compared exactly, because the constant term of a piece is the data value itself.
                // The loop stops before the last row, which is all zeros for periodic fits.
                EXPECT_EQ(coef.at(static_cast<int32_t>(i), 1), c.parametric ? x[i] : y[i]);
                if (c.parametric) {
                    EXPECT_EQ(coef.at(static_cast<int32_t>(i), 5), y[i]);
                }
            }
        }
    }
}

// With integer knots and a step of 1 every grid point is a knot: the curve meets the
// data there.
TEST(SplineFit, InterpolatingCurvePassesThroughTheKnots) {
    const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<double> y = {0.5, -1, 2, 2.5, 0, 1, -3, 0.25};
    std::vector<double> closed = y;
    // A periodic curve can meet every point only if its end values agree, so the last value 0.25
    // is replaced by 0.5.
    closed.back() = closed.front();
    struct Case {
        const char* what;
        std::vector<double> y;
        Options options;
    };
    Options natural, clamped, periodic;
    // The knots run from 0 to 7, so a step of 1 yields the eight rows checked below.
    natural.delta = Matrix::scalar(1);
    clamped.delta = Matrix::scalar(1);
    clamped.slope = pair(60, -10);
    periodic.delta = Matrix::scalar(1);
    periodic.type = type_text({"PE"});
    const std::vector<Case> cases = {{"natural", y, natural}, {"clamped", y, clamped}, {"periodic", closed, periodic}};
    for (const char* routine : {"SPLINE", "SPLINEC"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(routine) + " " + c.what);
            CallOutcome outcome = static_host().call(routine, spline_inputs(data_matrix(x, c.y), c.options));
            expect_clean(outcome);
            ASSERT_EQ(outcome.code, 0);
            const Matrix& fitted = outcome.results[0];
            ASSERT_EQ(fitted.rows, 8);
            for (int32_t k = 0; k < 8; ++k) {
                // Sums of ones are exact in floating point, so the grid can be compared with ==;
                // the fitted values go through arithmetic and get a small tolerance.
                EXPECT_EQ(fitted.at(k, 0), x[k]);
                EXPECT_NEAR(fitted.at(k, 1), c.y[k], 1e-13);
            }
        }
    }
}

// A large smoothing parameter with natural ends leaves the weighted least-squares
// line; a tiny one the interpolating spline.
TEST(SplineFit, SmoothingLimits) {
    // The Options members are filled by position: smooth, delta, nout, type, slope. An empty brace
    // leaves that option out.
    CallOutcome line = static_host().call(
        "SPLINEC", spline_inputs(data_matrix(kFitX, kFitY, kFitW), Options{Matrix::scalar(1e9), {}, {}, {}, {}}));
    expect_clean(line);
    ASSERT_EQ(line.code, 0);
    Eigen::MatrixXd design(kFitX.size(), 2);
    Eigen::VectorXd values(kFitX.size()), root_w(kFitX.size());
    for (size_t i = 0; i < kFitX.size(); ++i) {
        // Scaling each row by the root of its weight turns weighted least squares into an ordinary
        // problem, since the squared residual then carries the weight itself. The point x = 5.2
        // with weight 4 becomes the row (2, 10.4).
        root_w(i) = std::sqrt(kFitW[i]);
        design(i, 0) = root_w(i);
        design(i, 1) = root_w(i) * kFitX[i];
        values(i) = root_w(i) * kFitY[i];
    }
    const Eigen::Vector2d beta = design.colPivHouseholderQr().solve(values);
    for (size_t i = 0; i < kFitX.size(); ++i) {
        const int32_t r = static_cast<int32_t>(i);
        // Columns 1 and 2 are value and slope at the knot. The ends are not periodic, so the last
        // row holds them too and the loop can cover every point.
        EXPECT_NEAR(line.results[1].at(r, 1), beta(0) + beta(1) * kFitX[i], 1e-6) << "point " << i;
        EXPECT_NEAR(line.results[1].at(r, 2), beta(1), 1e-6) << "point " << i;
    }

    CallOutcome tiny = static_host().call(
        "SPLINEC", spline_inputs(data_matrix(kFitX, kFitY, kFitW), Options{Matrix::scalar(1e-12), {}, {}, {}, {}}));
    // Same weighted data without a smoothing option, so the two coefficient matrices have the same
    // shape and can be compared element by element.
    CallOutcome interpolating = static_host().call("SPLINEC", spline_inputs(data_matrix(kFitX, kFitY, kFitW)));
    expect_clean(tiny);
    ASSERT_EQ(tiny.code, 0);
    ASSERT_EQ(interpolating.code, 0);
    const Matrix& a = tiny.results[1];
    const Matrix& b = interpolating.results[1];
    ASSERT_EQ(a.numbers.size(), b.numbers.size());
    for (size_t i = 0; i < a.numbers.size(); ++i) {
        EXPECT_NEAR(a.numbers[i], b.numbers[i], 1e-8 * (1 + std::fabs(b.numbers[i]))) << "element " << i;
    }
}

// SPLINEV evaluates SPLINEC's coefficients; on SPLINE's grid it gives SPLINE's curve.
TEST(SplineFit, SplinevReproducesTheFittedCurve) {
    struct Case {
        const char* what;
        Matrix data;
        Options options;
    };
    const Curve curve = open_curve();
    const Curve closed = closed_curve();
    std::vector<Case> cases;
    cases.push_back({"ordinary smoothing", data_matrix(kFitX, kFitY, kFitW), Options{Matrix::scalar(0.4), {}, {}, {}, {}}});
    cases.push_back({"ordinary clamped", data_matrix(kFitX, kFitY), Options{{}, {}, Matrix::scalar(57), {}, pair(10, 80)}});
    cases.push_back({"parametric", data_matrix(curve.x, curve.y),
                     Options{{}, Matrix::scalar(0.05), {}, type_text({"ze", "p"}), {}}});
    cases.push_back({"parametric periodic smoothing", data_matrix(closed.x, closed.y),
                     Options{Matrix::scalar(0.2), Matrix::scalar(0.07), {}, type_text({"pe", "p"}), {}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Inputs inputs = spline_inputs(c.data, c.options);
        CallOutcome spline = static_host().call("SPLINE", inputs);
        CallOutcome splinec = static_host().call("SPLINEC", inputs);
        expect_clean(spline);
        expect_clean(splinec);
        ASSERT_EQ(spline.code, 0);
        ASSERT_EQ(splinec.code, 0);
        const Matrix& fitted = spline.results[0];
        // SPLINEC's curve is SPLINE's.
        ASSERT_EQ(splinec.results[0].numbers.size(), fitted.numbers.size());
        for (size_t i = 0; i < fitted.numbers.size(); ++i) {
            // Bits are compared instead of using a tolerance: both routines must deliver the
            // identical curve, not merely a close one.
            EXPECT_TRUE(kortest::same_bits(splinec.results[0].numbers[i], fitted.numbers[i])) << "element " << i;
        }
        const Matrix& coef = splinec.results[1];
        const bool parametric = coef.columns == 9;

        // SPLINE's grid: the knot column for an ordinary fit; for a parametric one the
        // chord parameter advanced by delta.
        std::vector<double> grid;
        if (!parametric) {
            grid = column(fitted, 0);
        } else {
            // A parametric case in this table must set delta, as it is read here without a check.
            const double delta = c.options.delta->numbers[0];
            double g = 0.0;
            // The parameter is not among the columns of a parametric curve, so it is rebuilt by
            // repeated addition. Computing k * delta instead could round differently and move a
            // point across the last knot.
            for (int32_t k = 0; k < fitted.rows; ++k, g += delta) grid.push_back(g);
        }
        CallOutcome evaluated = static_host().call("SPLINEV", {coef, Matrix::column(grid)});
        expect_clean(evaluated);
        ASSERT_EQ(evaluated.code, 0);
        const Matrix& values = evaluated.results[0];
        ASSERT_EQ(values.rows, fitted.rows);
        int missing = 0;
        for (int32_t k = 0; k < fitted.rows; ++k) {
            // For an ordinary fit column 0 is the grid itself, so only column 1 is compared; a
            // parametric fit has x and y to check.
            for (int32_t j = parametric ? 0 : 1; j < 2; ++j) {
                if (korhost::is_missing_value(values.at(k, j))) {
                    ++missing;  // a grid point a rounding beyond the last knot
                    continue;
                }
                EXPECT_NEAR(values.at(k, j), fitted.at(k, j), 1e-12 * (1 + std::fabs(fitted.at(k, j))))
                    << "point " << k << " column " << j;
            }
        }
        // Values are counted, not points: one parametric grid point past the end is missing in
        // both x and y and so counts 2.
        EXPECT_LE(missing, 2);
    }
}

// Two points give the chord whatever the ends; one output point is the first point.
TEST(SplineFit, TwoPointsGiveTheChord) {
    const Matrix data = data_matrix({1, 3}, {2, 5});
    // Variant 0 keeps the defaults; the others add smoothing, end slopes or a single output point,
    // and none may change the coefficients.
    std::vector<Options> variants(4);
    variants[1].smooth = Matrix::scalar(10);
    variants[2].slope = pair(80, -30);
    variants[3].nout = Matrix::scalar(1);
    for (size_t v = 0; v < variants.size(); ++v) {
        SCOPED_TRACE("variant " + std::to_string(v));
        CallOutcome outcome = static_host().call("SPLINEC", spline_inputs(data, variants[v]));
        expect_clean(outcome);
        ASSERT_EQ(outcome.code, 0);
        // Two rows of knot, value, slope and two zeros. The slope is (5 - 2) / (3 - 1) = 1.5, and
        // the second row repeats it at the last knot.
        EXPECT_EQ(outcome.results[1].numbers, (std::vector<double>{1, 2, 1.5, 0, 0, 3, 5, 1.5, 0, 0}));
        const Matrix& fitted = outcome.results[0];
        EXPECT_EQ(fitted.at(0, 0), 1.0);
        EXPECT_EQ(fitted.at(0, 1), 2.0);
        // The accumulated grid ends at the last knot up to rounding.
        if (fitted.rows > 1) {
            EXPECT_NEAR(fitted.at(fitted.rows - 1, 0), 3.0, 1e-13);
            EXPECT_NEAR(fitted.at(fitted.rows - 1, 1), 5.0, 1e-13);
        }
    }
}

// A periodic smoothing fit of two distinct points closes: the last point is folded into
// the first, and the curve is the constant weighted mean of their values.
TEST(SplineFit, TwoPeriodicSmoothingPointsClose) {
    Options options;
    options.smooth = Matrix::scalar(1);
    options.nout = Matrix::scalar(3);
    options.type = Matrix::text(1, 1, {"PE"});
    // Stored row by row as x, y, weight: the point (0, 0) with weight 1 and the point (1, 2) with
    // weight 3.
    const Matrix data = Matrix::numeric(2, 3, {0, 0, 1, 1, 2, 3});
    CallOutcome outcome = static_host().call("SPLINEC", spline_inputs(data, options));
    expect_clean(outcome);
    ASSERT_EQ(outcome.code, 0) << outcome.host_text;
    const Matrix& fitted = outcome.results[0];
    ASSERT_EQ(fitted.rows, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fitted.at(i, 1), 1.5) << i;  // (1*0 + 3*2) / 4
    // A constant curve is level at both ends, so both angles are exactly 0.
    EXPECT_EQ(outcome.results[2].numbers, (std::vector<double>{0.0, 0.0}));
}

// End directions in degrees.
TEST(SplineFit, EndAngles) {
    struct Case {
        const char* what;
        Matrix data;
        Options options;
        double first, last;
    };
    const std::vector<double> x = {0, 1, 2.5, 3, 4};
    const std::vector<double> line = {1, 3, 6, 7, 9};
    const std::vector<double> wave = {0, 1, -0.5, 0.5, 0.2};
    const Curve curve = open_curve();
    // An ordinary fit reports the angle of a slope, so angles that differ by 180 degrees coincide:
    // 135 comes back as -45, -200 as -20 and 180 as 0. A parametric fit knows its direction of
    // travel and returns 180 unchanged. The straight line rises 2 per unit of x, giving atan(2),
    // about 63.4 degrees.
    std::vector<Case> cases = {
        {"straight line", data_matrix(x, line), {}, degrees(std::atan(2.0)), degrees(std::atan(2.0))},
        {"slopes 45 and -45", data_matrix(x, wave), Options{{}, {}, {}, {}, pair(45, -45)}, 45, -45},
        {"slopes 135 and -200", data_matrix(x, wave), Options{{}, {}, {}, {}, pair(135, -200)}, -45, -20},
        {"slopes 0 and 180", data_matrix(x, wave), Options{{}, {}, {}, {}, pair(0, 180)}, 0, 0},
        {"smoothing with slopes", data_matrix(x, wave), Options{Matrix::scalar(3), {}, {}, {}, pair(10, -70)}, 10, -70},
        {"parametric upward, back along -x", data_matrix(curve.x, curve.y),
         Options{{}, {}, {}, type_text({"ze", "p"}), pair(90, 180)}, 90, 180},
        {"parametric 0 and -90", data_matrix(curve.x, curve.y),
         Options{Matrix::scalar(0.5), {}, {}, type_text({"ze", "p"}), pair(0, -90)}, 0, -90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CallOutcome outcome = static_host().call("SPLINEC", spline_inputs(c.data, c.options));
        expect_clean(outcome);
        ASSERT_EQ(outcome.code, 0);
        const Matrix& angles = outcome.results[2];
        ASSERT_EQ(angles.rows, 1);
        ASSERT_EQ(angles.columns, 2);
        // The difference is taken without wrapping, so -180 would not pass for an expected 180.
        EXPECT_NEAR(angles.at(0, 0), c.first, 1e-9);
        EXPECT_NEAR(angles.at(0, 1), c.last, 1e-9);
    }
}

// Natural ends: the angles are the directions of the dense spline at its ends, and a
// periodic curve leaves its first point in the direction it arrives.
TEST(SplineFit, EndAnglesFollowTheCurve) {
    const Curve curve = open_curve();
    CallOutcome open = static_host().call(
        "SPLINEC", spline_inputs(data_matrix(curve.x, curve.y), Options{{}, {}, {}, type_text({"ze", "p"}), {}}));
    expect_clean(open);
    ASSERT_EQ(open.code, 0);
    const std::vector<double> t = chord_lengths(curve.x, curve.y);
    // Empty weights and a smoothing value of 0 ask the oracle for plain interpolation, matching
    // the call above, which sets only the type.
    const Pieces fx = dense_spline(t, curve.x, {}, 0, Ends::natural);
    const Pieces fy = dense_spline(t, curve.y, {}, 0, Ends::natural);
    const int last = static_cast<int>(t.size()) - 1;
    // The two derivatives by t form the tangent vector, and atan2 takes its angle in the correct
    // quadrant even where x decreases.
    EXPECT_NEAR(open.results[2].at(0, 0), degrees(std::atan2(fy.slope_at_knot(0), fx.slope_at_knot(0))), 1e-8);
    EXPECT_NEAR(open.results[2].at(0, 1), degrees(std::atan2(fy.slope_at_knot(last), fx.slope_at_knot(last))), 1e-8);

    const Curve closed = closed_curve();
    CallOutcome periodic = static_host().call(
        "SPLINEC", spline_inputs(data_matrix(closed.x, closed.y), Options{{}, {}, {}, type_text({"pe", "p"}), {}}));
    expect_clean(periodic);
    ASSERT_EQ(periodic.code, 0);
    // No oracle is needed: a closed smooth curve has one tangent at the shared point. It heads
    // roughly upward there, near 90 degrees, far from the jump between 180 and -180 that would
    // upset a plain comparison.
    EXPECT_NEAR(periodic.results[2].at(0, 0), periodic.results[2].at(0, 1), 1e-9);
}

}  // namespace
