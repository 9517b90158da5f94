// SPLINEV against closed forms: coefficient rows of known cubics, evaluated on the
// three kinds of grid, plus every argument error; SPLINEV and SPLINE's curve between
// the knots against the dense spline, whose cubic differs from interval to interval.
#include <algorithm>
#include <cmath>

#include "cubic_spline_oracle.h"
#include "kor_test_support.h"

namespace {

using kortest::expect_clean;
using kortest::Inputs;
using kortest::same_bits;
using korhost::Matrix;

// A cubic and its derivatives, so a coefficient row at knot u is its Taylor expansion.
struct Cubic {
    // Coefficients in ascending powers of x, p3 belonging to the cube; value() and slope() nest
    // the multiplications from p3 outwards.
    double p0, p1, p2, p3;
    double value(double x) const { return p0 + x * (p1 + x * (p2 + x * p3)); }
    double slope(double x) const { return p1 + x * (2 * p2 + x * 3 * p3); }
    // The second derivative is 2 p2 + 6 p3 x; its half is the Taylor coefficient of the square,
    // which is the form the c column of a row takes.
    double half_curvature(double x) const { return p2 + 3 * p3 * x; }
};

// Since the rows built from kF expand one and the same cubic at every knot, each of them gives the
// same curve. Tests on kF therefore check the grid and the arithmetic but cannot tell which
// interval was used; the jump test and the wiggly data below do that.
const Cubic kF{1.0, 2.0, -1.0, 0.5};
const Cubic kG{-0.5, 0.25, 3.0, -1.25};

// Rows (u, a, b, c, d) of f expanded at each knot; with g also (a, b, c, d) of g.
Matrix coefficients(const std::vector<double>& knots, const Cubic& f, const Cubic* g = nullptr) {
    // One column for the knot and four for each cubic. For kF at knot 0.25 the row is 0.25,
    // 1.4453125, 1.59375, -0.625, 0.5.
    const int columns = g != nullptr ? 9 : 5;
    std::vector<double> values;
    for (double u : knots) {
        values.push_back(u);
        for (const Cubic* c : {&f, g}) {
            if (c == nullptr) continue;
            // The cube coefficient goes in unchanged at every knot, because shifting the origin of
            // a cubic alters only the lower ones.
            values.insert(values.end(), {c->value(u), c->slope(u), c->half_curvature(u), c->p3});
        }
    }
    return Matrix::numeric(static_cast<int32_t>(knots.size()), columns, values);
}

// All calls made through this helper, those expected to fail included, also pass expect_clean, so
// a test need only check its own results.
korhost::CallOutcome splinev(const Inputs& inputs) {
    korhost::CallOutcome outcome = kortest::static_host().call("SPLINEV", inputs);
    expect_clean(outcome);
    return outcome;
}

// Unevenly spaced on [0, 1]; the tests below write these ends as the literals 0.0 and 1.0, so a
// change here has to be carried into them.
const std::vector<double> kKnots = {0.0, 0.25, 0.6, 1.0};

TEST(Splinev, DefaultGridHas200PointsEndingOnTheLastKnot) {
    auto outcome = splinev({coefficients(kKnots, kF)});
    ASSERT_EQ(outcome.code, 0) << outcome.host_text;
    EXPECT_TRUE(outcome.function_result);
    EXPECT_TRUE(outcome.function_end);
    const Matrix& points = outcome.results.at(0);
    ASSERT_EQ(points.rows, 200);
    ASSERT_EQ(points.columns, 2);
    // The expected grid is summed step by step because the comparison is bitwise: i / 199.0 may
    // round differently from i additions of 1.0 / 199.0. A sum within 1e-12 of the last knot
    // becomes that knot, and the last point must be exactly 1.0.
    double g = 0.0;
    for (int i = 0; i < 200; ++i) {
        if (i > 0) g += 1.0 / 199.0;
        if (std::fabs(g - 1.0) < 1e-12) g = 1.0;
        EXPECT_TRUE(same_bits(points.at(i, 0), i == 199 ? 1.0 : g)) << i;
        EXPECT_NEAR(points.at(i, 1), kF.value(points.at(i, 0)), 1e-13) << i;
    }
    EXPECT_EQ(points.at(199, 0), 1.0);
}

TEST(Splinev, GridModes) {
    struct Case {
        const char* what;
        // Arguments after the coefficients, in call order: delta, then nout. std::nullopt leaves
        // delta out so that nout can be given alone.
        Inputs extra;
        // Expected first column; left empty it stands for the default grid of 200 points.
        std::vector<double> grid;
    };
    const double missing = korhost::missing_value();
    // A step that does not divide the range stops short of the last knot: 0.3 gives 0, 0.3, 0.6,
    // 0.9 and no point at 1. A fractional nout rounds with halves upwards, 5.5 to 6 points and 2.5
    // to 3. A delta without elements counts as not given, whatever its shape, and one with several
    // elements is the list of points itself.
    std::vector<Case> cases = {
        {"step dividing the range", {Matrix::scalar(0.25)}, {0, 0.25, 0.5, 0.75, 1.0}},
        {"step not dividing the range", {Matrix::scalar(0.3)}, {0, 0.3, 0.3 + 0.3, 0.3 + 0.3 + 0.3}},
        {"nout", {std::nullopt, Matrix::scalar(5.5)}, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        {"nout rounds", {std::nullopt, Matrix::scalar(2.5)}, {0, 0.5, 1.0}},
        {"empty delta", {Matrix::numeric(0, 0, {})}, {}},
        {"0 x 3 delta", {Matrix::numeric(0, 3, {})}, {}},
        {"1 x 0 delta with nout", {Matrix::numeric(1, 0, {}), Matrix::scalar(3)}, {0, 0.5, 1.0}},
        {"list", {Matrix::column({-1.0, 0.0, 0.25, 0.5, 0.6, 1.0, 2.0})},
         {-1.0, 0.0, 0.25, 0.5, 0.6, 1.0, 2.0}},
        {"list with empty nout", {Matrix::row({0.1, 0.9}), Matrix::numeric(0, 0, {})}, {0.1, 0.9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Inputs inputs = {coefficients(kKnots, kF)};
        inputs.insert(inputs.end(), c.extra.begin(), c.extra.end());
        auto outcome = splinev(inputs);
        ASSERT_EQ(outcome.code, 0) << outcome.host_text;
        const Matrix& points = outcome.results.at(0);
        const size_t expected_rows = c.grid.empty() ? 200 : c.grid.size();
        ASSERT_EQ(points.rows, static_cast<int32_t>(expected_rows));
        for (size_t i = 0; i < c.grid.size(); ++i) {
            EXPECT_NEAR(points.at(i, 0), c.grid[i], 1e-15) << i;
            const double g = c.grid[i];
            // A listed point outside the knots keeps its row and its abscissa; only the value is
            // replaced by the missing value, so rows still match the list one to one.
            if (g < 0.0 || g > 1.0) {
                EXPECT_TRUE(same_bits(points.at(i, 1), missing)) << i;
            } else {
                EXPECT_NEAR(points.at(i, 1), kF.value(g), 1e-13) << i;
            }
        }
        // This comparison is exact, unlike the one in the loop, which is why the 0.3 case writes
        // its grid as sums: 0.3 + 0.3 + 0.3 is not the same double as 0.9.
        EXPECT_EQ(points.at(points.rows - 1, 0), c.grid.empty() ? 1.0 : c.grid.back());
    }
}

TEST(Splinev, AccumulatedStepsAreNotRecomputed) {
    auto outcome = splinev({coefficients(kKnots, kF), Matrix::scalar(0.1)});
    ASSERT_EQ(outcome.code, 0);
    const Matrix& points = outcome.results.at(0);
    ASSERT_EQ(points.rows, 11);
    double g = 0.0;
    for (int i = 1; i < 11; ++i) {
        g += 0.1;
        // Adding 0.1 eight times gives 0.7999999999999999 where 8 * 0.1 gives 0.8, so the bitwise
        // check tells summing from multiplying. The tenth sum falls just below 1 and is expected
        // as exactly 1.
        if (std::fabs(g - 1.0) < 1e-12) g = 1.0;
        EXPECT_TRUE(same_bits(points.at(i, 0), g)) << i;
    }
}

TEST(Splinev, ParametricRowsGiveBothCoordinates) {
    const double missing = korhost::missing_value();
    auto outcome = splinev({coefficients(kKnots, kF, &kG), Matrix::column({-0.5, 0.0, 0.3, 0.6, 1.0, 1.5})});
    ASSERT_EQ(outcome.code, 0) << outcome.host_text;
    const Matrix& points = outcome.results.at(0);
    ASSERT_EQ(points.rows, 6);
    const double t[] = {-0.5, 0.0, 0.3, 0.6, 1.0, 1.5};
    for (int i = 0; i < 6; ++i) {
        // Both columns are evaluated coordinates here and the parameter is not returned, so
        // outside the knots both are missing, whereas a five-column table keeps the abscissa.
        if (t[i] < 0.0 || t[i] > 1.0) {
            EXPECT_TRUE(same_bits(points.at(i, 0), missing)) << i;
            EXPECT_TRUE(same_bits(points.at(i, 1), missing)) << i;
        } else {
            EXPECT_NEAR(points.at(i, 0), kF.value(t[i]), 1e-13) << i;
            EXPECT_NEAR(points.at(i, 1), kG.value(t[i]), 1e-13) << i;
        }
    }
}

TEST(Splinev, KnotBelongsToTheIntervalOnItsLeft) {
    // Two different cubics meet with a jump at 1: the knot takes the left piece's value.
    Matrix coeff = Matrix::numeric(3, 5, {0, 0, 1, 0, 0,   // y = x on [0, 1]
                                          1, 5, 0, 0, 0,   // y = 5 on [1, 2]
                                          2, 0, 0, 0, 0});
    auto outcome = splinev({coeff, Matrix::row({0.5, 1.0, 1.5, 2.0})});
    ASSERT_EQ(outcome.code, 0);
    const Matrix& points = outcome.results.at(0);
    EXPECT_EQ(points.at(0, 1), 0.5);
    // Row 0 gives 0 + 1 * 1 = 1 at this point and row 1 would give 5, so the value shows which row
    // was used.
    EXPECT_EQ(points.at(1, 1), 1.0);
    EXPECT_EQ(points.at(2, 1), 5.0);
    EXPECT_EQ(points.at(3, 1), 5.0);  // the last knot: last interval, its row supplies only u
}

// A single knot bounds no interval, so even the grid point 0.5, equal to that knot, has no value;
// the call still succeeds.
TEST(Splinev, OneRowGivesOnlyMissingValues) {
    const double missing = korhost::missing_value();
    auto outcome = splinev({Matrix::numeric(1, 5, {0.5, 1, 2, 3, 4}), Matrix::row({0.0, 0.5, 1.0})});
    ASSERT_EQ(outcome.code, 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(outcome.results.at(0).at(i, 1), missing));
}

// Knots 0, 0, 1 with constant rows 1, 2, 3: the point 0.5 lies in the interval that starts at the
// second knot, so the value is 2. Order is checked without demanding a strict increase, and a
// repeated grid point gets a row of its own.
TEST(Splinev, EqualKnotsAndEqualGridPointsAreAccepted) {
    Matrix coeff = Matrix::numeric(3, 5, {0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 1, 3, 0, 0, 0});
    auto outcome = splinev({coeff, Matrix::row({0.5, 0.5})});
    ASSERT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.results.at(0).at(0, 1), 2.0);
    EXPECT_EQ(outcome.results.at(0).at(1, 1), 2.0);
}

// Data whose spline bends the other way on every interval, so that evaluating a point
// with the cubic of a neighbouring interval gives a clearly different value.
const std::vector<double> kWigglyX = {0.0, 0.7, 1.1, 2.0, 2.3, 3.4, 4.0, 4.6, 5.9};
const std::vector<double> kWigglyY = {1.0, -2.0, 3.5, 0.5, -1.5, 2.5, -0.5, 4.0, 0.0};

// Rows (u, a, b, c, d) of the pieces; the last knot's row supplies only u.
Matrix coefficients_of(const splinetest::Pieces& f) {
    std::vector<double> values;
    for (int32_t i = 0; i <= f.intervals(); ++i) {
        // There is one more knot than there are pieces, so the last knot borrows the cube
        // coefficient of the last piece; f.d[i] would run past the end there. With the 9 wiggly
        // knots, i = 8 uses piece 7.
        const int32_t piece = std::min(i, f.intervals() - 1);
        values.insert(values.end(), {f.u[i], f.value_at_knot(i), f.slope_at_knot(i), f.half_curvature_at_knot(i),
                                     f.d[piece]});
    }
    return Matrix::numeric(f.intervals() + 1, 5, values);
}

// Points inside every interval, near both ends and in the middle.
std::vector<double> points_between_knots(const std::vector<double>& knots) {
    std::vector<double> points;
    for (size_t i = 0; i + 1 < knots.size(); ++i) {
        // The shares stay clear of 0 and 1 because neighbouring pieces agree at a shared knot and
        // would hide a wrong choice. They ascend within each interval, so the whole list is
        // sorted, as SPLINEV demands of a list.
        for (double share : {0.001, 0.37, 0.81, 0.999}) points.push_back(knots[i] + share * (knots[i + 1] - knots[i]));
    }
    return points;
}

// The fixture shows a wrong interval: each piece, carried into the next interval,
// misses the spline there by far more than any tolerance below.
void expect_distinct_pieces(const splinetest::Pieces& f) {
    // Starts at 1 because the first interval has no piece on its left to carry over.
    for (int32_t i = 1; i < f.intervals(); ++i) {
        const double mid = f.u[i] + 0.5 * f.h(i);
        // The carried piece is evaluated from its own left knot, hence the offset mid - u[i - 1].
        // The gap of 1e-3 stands far above the 1e-12 and 1e-11 allowed in the tests that rely on
        // it.
        EXPECT_GT(std::fabs(f.value(i - 1, mid - f.u[i - 1]) - f.at(mid)), 1e-3) << "interval " << i;
    }
}

TEST(Splinev, PointsBetweenKnotsTakeTheirIntervalsCubic) {
    // SPLINEV receives the dense spline's own coefficients, so a difference can only come from
    // choosing the interval or evaluating the cubic, not from solving for the spline.
    const splinetest::Pieces f = splinetest::dense_interpolant(kWigglyX, kWigglyY, splinetest::Ends::natural);
    expect_distinct_pieces(f);
    const std::vector<double> points = points_between_knots(kWigglyX);
    auto outcome = splinev({coefficients_of(f), Matrix::column(points)});
    ASSERT_EQ(outcome.code, 0) << outcome.host_text;
    const Matrix& curve = outcome.results.at(0);
    ASSERT_EQ(curve.rows, static_cast<int32_t>(points.size()));
    for (int32_t k = 0; k < curve.rows; ++k) {
        EXPECT_EQ(curve.at(k, 0), points[k]);
        EXPECT_NEAR(curve.at(k, 1), f.at(points[k]), 1e-12) << "x " << points[k];
    }
}

// SPLINE's curve on its output grid, interpolating and smoothing: every point against
// the dense spline's own piece for that point.
TEST(Splinev, SplineCurveBetweenKnotsFollowsTheDenseSpline) {
    std::vector<double> data;
    for (size_t i = 0; i < kWigglyX.size(); ++i) data.insert(data.end(), {kWigglyX[i], kWigglyY[i]});
    const Matrix table = Matrix::numeric(static_cast<int32_t>(kWigglyX.size()), 2, data);
    const Matrix type = Matrix::text(1, 2, {"zero", "nonparametric"});
    // Smoothing 0 asks the dense spline for interpolation and passes it no weights; 0.01 smooths
    // with a weight of 1 at each point.
    for (double smooth : {0.0, 0.01}) {
        SCOPED_TRACE("smooth " + std::to_string(smooth));
        const std::vector<double> ones(kWigglyX.size(), 1.0);
        const splinetest::Pieces f = splinetest::dense_spline(kWigglyX, kWigglyY, smooth > 0 ? ones : std::vector<double>{},
                                                              smooth, splinetest::Ends::natural);
        expect_distinct_pieces(f);
        korhost::CallOutcome outcome = kortest::static_host().call(
            "SPLINE", {table, Matrix::scalar(smooth), std::nullopt, Matrix::scalar(97), type});
        expect_clean(outcome);
        ASSERT_EQ(outcome.code, 0) << outcome.host_text;
        const Matrix& curve = outcome.results.at(0);
        ASSERT_EQ(curve.rows, 97);
        int32_t strictly_inside = 0;
        for (int32_t k = 0; k < curve.rows; ++k) {
            // The abscissa is taken from SPLINE's own output, so this loop checks the curve and
            // not the spacing of the grid.
            const double x = curve.at(k, 0);
            EXPECT_NEAR(curve.at(k, 1), f.at(x), 1e-11) << "x " << x;
            // Points that coincide with a knot say nothing about the choice of piece; the count
            // makes sure that nearly all of the 97 rows do.
            if (std::find(kWigglyX.begin(), kWigglyX.end(), x) == kWigglyX.end()) ++strictly_inside;
        }
        EXPECT_GT(strictly_inside, 90);
    }
}

TEST(Splinev, ArgumentErrors) {
    const double missing = korhost::missing_value();
    Matrix coeff = coefficients(kKnots, kF);
    Matrix text = Matrix::text(1, 1, {"abc"});
    Matrix decreasing = Matrix::numeric(2, 5, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Matrix coeff_missing = coeff;
    // Changed in a copy, so that coeff stays complete for the other cases that share it.
    coeff_missing.numbers[7] = missing;
    struct Case {
        const char* what;
        Inputs inputs;
        int32_t code;
        std::vector<std::string> notes;
        // Positions of the arguments reported as wrong, counted from 1: coefficients, delta, nout.
        std::vector<int32_t> argument_errors;
    };
    // An nout of 1.9 is refused although it would round to 2, so the lower limit applies before
    // rounding. A missing scalar delta names no argument, while a missing value in a list names
    // argument 2. Delta and nout exclude each other only when both hold a value; the grid cases
    // above accept an empty one beside the other.
    std::vector<Case> cases = {
        {"nout not numeric", {coeff, std::nullopt, text}, 13, {" NOUT must be numeric "}, {}},
        {"delta not numeric", {coeff, text}, 13, {" DELTA must be numeric "}, {}},
        {"coeff not numeric", {text}, 13, {" COEFF must be numeric "}, {}},
        {"nout 1 x 2", {coeff, std::nullopt, Matrix::row({3, 4})}, 15, {}, {}},
        {"nout missing", {coeff, std::nullopt, Matrix::scalar(missing)}, 17, {}, {}},
        {"nout below 2", {coeff, std::nullopt, Matrix::scalar(1.9)}, 19, {}, {3}},
        {"nout too large", {coeff, std::nullopt, Matrix::scalar(2147483647.0)}, 18, {}, {}},
        {"delta and nout", {coeff, Matrix::scalar(0.1), Matrix::scalar(5)}, 5, {}, {}},
        {"delta missing", {coeff, Matrix::scalar(missing)}, 17,
         {"The second argument contains missing values"}, {}},
        {"delta too small", {coeff, Matrix::scalar(1.053671212772351e-08)}, 19, {}, {2}},
        {"delta negative", {coeff, Matrix::scalar(-1.0)}, 19, {}, {2}},
        {"coeff 4 columns", {Matrix::numeric(2, 4, {0, 0, 0, 0, 1, 0, 0, 0})}, 11, {}, {}},
        {"coeff no rows", {Matrix::numeric(0, 5, {})}, 19, {}, {1}},
        {"coeff missing", {coeff_missing}, 17, {"The first argument contains missing values"}, {1}},
        {"coeff decreasing", {decreasing}, 19,
         {"The first column of the first argument ", "must be sorted in ascending order."}, {1}},
        {"coeff decreasing with step", {decreasing, Matrix::scalar(0.5)}, 19,
         {"The first column of the first argument ", "must be sorted in ascending order."}, {1}},
        {"list missing", {coeff, Matrix::row({0.1, missing})}, 17,
         {"The second argument contains missing values"}, {2}},
        {"list decreasing", {coeff, Matrix::row({0.5, 0.1})}, 19,
         {"The second argument must be sorted in ascending order."}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto outcome = splinev(c.inputs);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.notes, c.notes);
        EXPECT_EQ(outcome.argument_errors, c.argument_errors);
        // Each refusal has to show up as a code and host text with no function result, and must
        // leave the messages empty.
        EXPECT_TRUE(outcome.messages.empty());
        EXPECT_FALSE(outcome.function_result);
        EXPECT_FALSE(outcome.host_text.empty());
    }
}

TEST(Splinev, RefusedAllocationsAndMovingMemory) {
    // Three shapes of call are covered: the default grid, two coordinates on a list of points, and
    // a fixed step.
    auto& host = kortest::static_host();
    kortest::check_allocation_paths(host, "SPLINEV", {coefficients(kKnots, kF)});
    kortest::check_allocation_paths(host, "SPLINEV",
                                    {coefficients(kKnots, kF, &kG), Matrix::row({0.0, 0.5, 1.0})});
    kortest::check_allocation_paths(host, "SPLINEV", {coefficients(kKnots, kF), Matrix::scalar(0.2)});
}

// Repeats one simple call through loaded_host() instead of static_host(). The step 0.25 is exact
// in binary, so 0.25 * i equals the summed grid point.
TEST(Splinev, ThroughTheLoadedModule) {
    auto outcome = kortest::loaded_host().call("SPLINEV", {coefficients(kKnots, kF), Matrix::scalar(0.25)});
    expect_clean(outcome);
    ASSERT_EQ(outcome.code, 0);
    ASSERT_EQ(outcome.results.at(0).rows, 5);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(outcome.results.at(0).at(i, 1), kF.value(0.25 * i), 1e-13);
}

}  // namespace
