// Values and derivatives at any points (--at, --deriv, --extrapolate) against the dense
// spline of the tests' oracle: inside the data, beyond them (the straight line with the
// end's value and slope), periodic wrap, parametric curves, points unsorted and
// repeated; the thin-plate surface at new points against TPSPLNEV; and every refusal.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "command_support.h"
#include "cubic_spline_oracle.h"

namespace {

using cmdtest::column;
using cmdtest::CommandTest;
using cmdtest::contains;
using cmdtest::parse_csv;
using splinetest::Ends;
using splinetest::Pieces;

// A number as text that reads back to the same double.
std::string field(double value) {
    // The longest result of %.17g for a finite double has 24 characters (sign, 17 digits, point,
    // e-308), so 32 bytes hold it with its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Strictly ascending with uneven steps. The range 0 to 7 is written out in expected notes, in
// point lists and as the period 7 below, so changing an end means changing those too.
const std::vector<double> kValuesX = {0.0, 0.7, 1.5, 2.0, 3.1, 4.0, 4.4, 5.6, 6.3, 7.0};
// The first and last values are equal, so the same data can also be closed for a periodic fit.
const std::vector<double> kValuesY = {1.0, 1.9, 2.2, 1.4, 0.3, 0.8, 1.7, 2.9, 2.1, 1.0};

// Goes by the length of x, so y must be at least as long. Through field the command reads exactly
// the doubles that the oracle is given.
std::string table_text(const std::string& header, const std::vector<double>& x, const std::vector<double>& y) {
    std::string text = header + "\n";
    for (size_t i = 0; i < x.size(); ++i) text += field(x[i]) + "," + field(y[i]) + "\n";
    return text;
}

// Builds the comma list for --at. The comma goes before each point but the first, since an empty
// item at the end would not be a number.
std::string list_of(const std::vector<double>& points) {
    std::string text;
    for (double p : points) text += (text.empty() ? "" : ",") + field(p);
    return text;
}

// The oracle's value, slope or second derivative at x, continued beyond the knots as
// the straight line with the end's value and slope.
double oracle_at(const Pieces& f, double x, int deriv) {
    const double first = f.u.front(), last = f.u.back();
    // Strict comparisons: a point exactly on an end knot is inside and goes through the pieces
    // below.
    if (x < first || x > last) {
        // A knot index, not an interval index: the last knot's index equals the number of
        // intervals, and the at_knot methods then evaluate the last piece at its right end.
        const int32_t end = x < first ? 0 : f.intervals();
        const double at = x < first ? first : last;
        // For x = 9.5 with the last knot at 7 this is f(7) + 2.5 f'(7).
        if (deriv == 0) return f.value_at_knot(end) + f.slope_at_knot(end) * (x - at);
        return deriv == 1 ? f.slope_at_knot(end) : 0.0;
    }
    const int32_t i = f.locate(x);
    const double s = x - f.u[static_cast<size_t>(i)];
    if (deriv == 0) return f.value(i, s);
    // The oracle stores half the second derivative, c + 3ds, hence the factor 2.
    return deriv == 1 ? f.slope(i, s) : 2.0 * f.half_curvature(i, s);
}

// The tolerance is absolute for small values and relative for large ones: with 1e-9 and a wanted
// value of 3 the difference may reach 4e-9.
void expect_near_all(const std::vector<double>& got, const std::vector<double>& points, const Pieces& f, int deriv,
                     double tolerance) {
    // Guards the indexing below. A failed ASSERT leaves only this function, not the test that
    // called it.
    ASSERT_EQ(got.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const double want = oracle_at(f, points[i], deriv);
        EXPECT_NEAR(got[i], want, tolerance * (1.0 + std::fabs(want))) << "x = " << points[i] << ", deriv " << deriv;
    }
}

// Unsorted, repeated, on knots, between them and beyond both ends.
const std::vector<double> kPoints = {3.3, -1.0, 0.0, 7.0, 2.0, 2.0, 9.5, 0.25, 6.3, 5.0, -0.5};

// Crosses three kinds of fit with derivatives 0 to 2 and compares each run with an oracle built
// from the same data and end conditions.
TEST_F(CommandTest, ValuesAndDerivativesAtAnyPointsFollowTheDenseSpline) {
    write("d.csv", table_text("pos,height", kValuesX, kValuesY));
    const std::vector<double> ones(kValuesX.size(), 1.0);
    struct Case {
        std::vector<std::string> fit;
        Pieces oracle;
    };
    // Each row pairs the options of a fit with the spline they should give: the natural
    // interpolant, the natural smoothing spline with unit weights, and the interpolant with end
    // slopes 0.5 and -2. Option and oracle must be changed together.
    const std::vector<Case> cases = {
        {{}, splinetest::dense_interpolant(kValuesX, kValuesY, Ends::natural)},
        {{"--smooth", "2.5"}, splinetest::dense_spline(kValuesX, kValuesY, ones, 2.5, Ends::natural)},
        {{"--end-derivatives", "0.5,-2"}, splinetest::dense_interpolant(kValuesX, kValuesY, Ends::clamped, 0.5, -2.0)},
    };
    // Indexed by deriv. The names come from the header pos,height, so the test also sees that the
    // file's own names are used.
    const char* names[] = {"height", "dheight/dpos", "d2height/dpos2"};
    for (const Case& c : cases) {
        for (int deriv = 0; deriv <= 2; ++deriv) {
            std::vector<std::string> args = {"splinec", "d.csv", "--at", list_of(kPoints), "--deriv",
                                             std::to_string(deriv)};
            args.insert(args.end(), c.fit.begin(), c.fit.end());
            SCOPED_TRACE(::testing::PrintToString(args));
            auto result = run(args);
            ASSERT_EQ(result.status, 0) << result.err;
            auto csv = parse_csv(result.out);
            ASSERT_EQ(csv.header, (std::vector<std::string>{"pos", names[deriv]}));
            // Exact equality: the points must come back in the given order, with the repeated 2
            // kept, and with enough digits to read back to the same doubles.
            EXPECT_EQ(column(csv, 0), kPoints);
            expect_near_all(column(csv, 1), kPoints, c.oracle, deriv, 1e-9);
            // The three are -1, 9.5 and -0.5. The points 0 and 7 lie on the ends and are not
            // counted.
            EXPECT_TRUE(contains(result.err, "note: 3 of the 11 points of --at lie outside the range of pos of the rows the fit uses, 0 to 7"))
                << result.err;
        }
    }
}

TEST_F(CommandTest, ExtrapolateMissingLeavesThePointsBeyondTheDataMissing) {
    write("d.csv", table_text("x,y", kValuesX, kValuesY));
    // With --out the values go to a file, so they are read from there, while the note is still
    // expected on standard error.
    auto result = run({"spline", "d.csv", "--at", list_of(kPoints), "--extrapolate", "missing", "--out", "v.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Pieces f = splinetest::dense_interpolant(kValuesX, kValuesY, Ends::natural);
    auto csv = parse_csv(read("v.csv"));
    const std::vector<double> values = column(csv, 1);
    for (size_t i = 0; i < kPoints.size(); ++i) {
        // The same strict bounds as in oracle_at: at 0 and 7 there must be a number, not a dot.
        if (kPoints[i] < 0.0 || kPoints[i] > 7.0) {
            EXPECT_EQ(csv.rows[i][1], ".") << kPoints[i];
        } else {
            EXPECT_NEAR(values[i], f(kPoints[i]), 1e-9) << kPoints[i];
        }
    }
    EXPECT_TRUE(contains(result.err, "3 of the 11 points of --at lie outside") && contains(result.err, "missing"))
        << result.err;
}

// Rows left out of the fit for their weight may lie beyond the rows it uses: --at-data
// gives them the straight continuation (as --at does, against the dense spline of the
// rows used) with a note, or with --extrapolate missing no value.
TEST_F(CommandTest, RowsLeftOutBeyondTheFittedRangeAreNotedAtTheData) {
    // Weight 0 here and weight -1 in the last row both leave a row out of the fit. Their x values,
    // -1.5 and 9, are beyond either end of the rows used.
    std::string text = "x,y,w\n-1.5,4,0\n";
    for (size_t i = 0; i < kValuesX.size(); ++i) text += field(kValuesX[i]) + "," + field(kValuesY[i]) + ",1\n";
    text += "9,2,-1\n";
    write("d.csv", text);
    const std::vector<double> ones(kValuesX.size(), 1.0);
    // The oracle sees only the ten rows with weight 1. If the command let one of the outer rows
    // into the fit, its continuation would differ from this one.
    const Pieces f = splinetest::dense_spline(kValuesX, kValuesY, ones, 2.5, Ends::natural);
    for (const char* extrapolate : {"linear", "missing"}) {
        SCOPED_TRACE(extrapolate);
        auto result = run({"spline", "d.csv", "--smooth", "2.5", "--at-data", "--extrapolate", extrapolate, "--out",
                           "v.csv"});
        ASSERT_EQ(result.status, 0) << result.err;
        // Ten rows used and two left out make "2 of the 12 rows".
        EXPECT_TRUE(contains(result.err, "note: 2 of the " + std::to_string(kValuesX.size() + 2) +
                                             " rows lie outside the range of x of the rows the fit uses, 0 to 7"))
            << result.err;
        const auto csv = parse_csv(read("v.csv"));
        ASSERT_EQ(csv.rows.size(), kValuesX.size() + 2);
        // The first and last rows are the two left out. In the output of --at-data the fitted
        // value is the third column, after x and the observed y.
        for (size_t row : {size_t{0}, csv.rows.size() - 1}) {
            if (std::string(extrapolate) == "missing") {
                EXPECT_EQ(csv.rows[row][2], ".") << row;
            } else {
                const double x = std::stod(csv.rows[row][0]);
                EXPECT_NEAR(std::stod(csv.rows[row][2]), oracle_at(f, x, 0), 1e-9) << row;
            }
        }
    }
}

// Inside the data the values are SPLINEV's to the bit: --at against splinev --grid on the
// same coefficients, and --at-data against --at at the data's x.
TEST_F(CommandTest, ValuesInsideTheDataAreTheBitsOfSplinev) {
    write("d.csv", table_text("x,y", kValuesX, kValuesY));
    // Holds both ends, several knots and points between them, but nothing outside, where splinev
    // gives no value.
    const std::vector<double> grid = {0.0, 0.1, 0.7, 1.0, 2.0, 2.45, 3.1, 4.39, 6.3, 6.99, 7.0};
    // Reversed, so that --at gets descending points while splinev reads the ascending grid; the
    // order must not change a single bit.
    std::vector<double> shuffled(grid.rbegin(), grid.rend());
    std::string grid_file = "x\n";
    for (double g : grid) grid_file += field(g) + "\n";
    write("grid.csv", grid_file);
    // One run gives both the values on standard output and the coefficients in c.csv, so the two
    // evaluations start from the same fit.
    auto at = run({"splinec", "d.csv", "--smooth", "1", "--at", list_of(shuffled), "--coeff", "c.csv"});
    ASSERT_EQ(at.status, 0) << at.err;
    auto splinev = run({"splinev", "c.csv", "--grid", "grid.csv"});
    ASSERT_EQ(splinev.status, 0) << splinev.err;
    auto a = parse_csv(at.out), v = parse_csv(splinev.out);
    ASSERT_EQ(a.rows.size(), grid.size());
    // Compares the printed text, which is stricter than any tolerance. Row i of the grid is row 10
    // - i of the reversed list: grid point 0 is found in the last row.
    for (size_t i = 0; i < grid.size(); ++i) EXPECT_EQ(a.rows[grid.size() - 1 - i][1], v.rows[i][1]) << grid[i];
    auto data = run({"spline", "d.csv", "--smooth", "1", "--at-data"});
    auto at_x = run({"spline", "d.csv", "--smooth", "1", "--at", list_of(kValuesX)});
    ASSERT_EQ(data.status, 0) << data.err;
    ASSERT_EQ(at_x.status, 0) << at_x.err;
    auto d = parse_csv(data.out), x = parse_csv(at_x.out);
    // Column 2 against column 1, because --at-data has the observed y between x and the fitted
    // value.
    for (size_t i = 0; i < kValuesX.size(); ++i) EXPECT_EQ(d.rows[i][2], x.rows[i][1]) << kValuesX[i];
}

// SPLINEV gives no value outside the knots: splinev --grid writes "." there, with a note
// that counts them (they were left missing without a word).
TEST_F(CommandTest, SplinevGridPointsOutsideTheKnotsAreNoted) {
    write("d.csv", table_text("x,y", kValuesX, kValuesY));
    ASSERT_EQ(run({"splinec", "d.csv", "--coeff", "c.csv", "--out", "f.csv"}).status, 0);
    // One point before the first knot, one inside, one exactly on the last knot and one just past
    // it: 7 must have a value and 7.0000001 must not.
    write("grid.csv", "x\n-0.5\n1\n7\n7.0000001\n");
    const auto result = run({"splinev", "c.csv", "--grid", "grid.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto csv = parse_csv(result.out);
    ASSERT_EQ(csv.rows.size(), 4u);
    EXPECT_EQ(csv.rows[0][1], ".");
    EXPECT_EQ(csv.rows[3][1], ".");
    // The fit interpolates, so at the last knot the value is the last observed y up to rounding.
    EXPECT_NEAR(std::stod(csv.rows[2][1]), kValuesY.back(), 1e-12);
    EXPECT_TRUE(contains(result.err, "korcurve: note: 2 of the 4 points of --grid lie outside the knots, 0 to 7"))
        << result.err;
    // Points spread by --nout stay within the knots, so no note may appear.
    const auto inside = run({"splinev", "c.csv", "--nout", "5"});
    EXPECT_FALSE(contains(inside.err, "note")) << inside.err;
}

// The grid keeps its points; --deriv gives the slope there.  --at-data gives the slope at
// every row, its observed y beside it.
TEST_F(CommandTest, DerivativesOnTheGridAndAtTheData) {
    write("d.csv", table_text("x,y", kValuesX, kValuesY));
    const Pieces f = splinetest::dense_interpolant(kValuesX, kValuesY, Ends::natural);
    auto plain = run({"spline", "d.csv", "--nout", "15"});
    auto slope = run({"spline", "d.csv", "--nout", "15", "--deriv", "1"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(slope.status, 0) << slope.err;
    auto p = parse_csv(plain.out), s = parse_csv(slope.out);
    ASSERT_EQ(s.header, (std::vector<std::string>{"x", "dy/dx"}));
    ASSERT_EQ(s.rows.size(), p.rows.size());
    // Compared as text: asking for a derivative must not move the grid by even the last digit.
    for (size_t i = 0; i < p.rows.size(); ++i) EXPECT_EQ(s.rows[i][0], p.rows[i][0]);
    expect_near_all(column(s, 1), column(p, 0), f, 1, 1e-9);
    auto data = run({"spline", "d.csv", "--at-data", "--deriv", "2"});
    ASSERT_EQ(data.status, 0) << data.err;
    auto d = parse_csv(data.out);
    ASSERT_EQ(d.header, (std::vector<std::string>{"x", "y", "d2y/dx2"}));
    EXPECT_EQ(column(d, 1), kValuesY);
    // The second derivative is given a tolerance ten times wider than the slope above.
    expect_near_all(column(d, 2), kValuesX, f, 2, 1e-8);
}

// A periodic fit takes every point modulo its period: one period on, two back.
TEST_F(CommandTest, PeriodicFitsTakeThePointsModuloThePeriod) {
    std::vector<double> y = kValuesY;
    // A periodic spline needs its last value to equal the first; setting it here keeps the test
    // valid if the shared data changes.
    y.back() = y.front();
    write("d.csv", table_text("x,y", kValuesX, y));
    const Pieces f = splinetest::dense_interpolant(kValuesX, y, Ends::periodic);
    const std::vector<double> inside = {0.0, 0.3, 2.0, 3.7, 6.9};
    std::vector<double> points;
    for (double p : inside) {
        // Each inside point gives two neighbours in the list, one period ahead and two periods
        // back, so entries 2k and 2k + 1 both stand for inside[k].
        points.push_back(p + 7.0);
        points.push_back(p - 14.0);
    }
    for (int deriv = 0; deriv <= 1; ++deriv) {
        auto result = run({"spline", "d.csv", "--type", "periodic", "--at", list_of(points), "--deriv",
                           std::to_string(deriv)});
        ASSERT_EQ(result.status, 0) << result.err;
        // Points beyond the data are ordinary points for a periodic fit, so the note about the
        // range must not appear.
        EXPECT_FALSE(contains(result.err, "outside")) << result.err;
        const std::vector<double> got = column(parse_csv(result.out), 1);
        for (size_t i = 0; i < points.size(); ++i) {
            // The oracle is asked at the point before shifting, since oracle_at would continue a
            // straight line beyond the knots. Example: i = 5 is the point 2 - 14 = -12, and
            // inside[5 / 2] is 2.
            const double want = oracle_at(f, inside[i / 2], deriv);
            EXPECT_NEAR(got[i], want, 1e-9 * (1.0 + std::fabs(want))) << points[i] << ", deriv " << deriv;
        }
    }
}

// A parametric curve takes its parameter, the chord length t, and gives x(t) and y(t).
TEST_F(CommandTest, ParametricFitsTakeTheChordLength) {
    // The curve turns back after 1.5, so x alone could not order the rows; the chord length always
    // grows here.
    const std::vector<double> x = {0.0, 1.0, 1.5, 1.0, 0.0, -0.5};
    const std::vector<double> y = {0.0, 0.2, 1.0, 1.8, 2.0, 1.0};
    write("d.csv", table_text("east,north", x, y));
    const std::vector<double> t = splinetest::chord_lengths(x, y);
    // A parametric fit is two separate splines, x and y, over the same knots t, so each coordinate
    // gets an oracle of its own.
    const Pieces fx = splinetest::dense_interpolant(t, x, Ends::natural);
    const Pieces fy = splinetest::dense_interpolant(t, y, Ends::natural);
    // Unsorted and with a repeat. The point one unit past the end checks the straight continuation
    // in both coordinates.
    const std::vector<double> points = {2.0, 0.0, 0.5, t.back(), t.back() + 1.0, 2.0};
    for (int deriv = 0; deriv <= 1; ++deriv) {
        auto result = run({"splinec", "d.csv", "--type", "parametric", "--at", list_of(points), "--deriv",
                           std::to_string(deriv)});
        ASSERT_EQ(result.status, 0) << result.err;
        auto csv = parse_csv(result.out);
        EXPECT_EQ(csv.header, deriv == 0 ? (std::vector<std::string>{"t", "east", "north"})
                                         : (std::vector<std::string>{"t", "deast/dt", "dnorth/dt"}));
        expect_near_all(column(csv, 1), points, fx, deriv, 1e-9);
        expect_near_all(column(csv, 2), points, fy, deriv, 1e-9);
    }
    // On the grid, --deriv writes t beside the derivatives: the routine's own grid of t.
    auto curve = run({"spline", "d.csv", "--type", "parametric", "--nout", "9"});
    auto slopes = run({"spline", "d.csv", "--type", "parametric", "--nout", "9", "--deriv", "1"});
    ASSERT_EQ(curve.status, 0) << curve.err;
    ASSERT_EQ(slopes.status, 0) << slopes.err;
    auto c = parse_csv(curve.out), s = parse_csv(slopes.out);
    ASSERT_EQ(s.header, (std::vector<std::string>{"t", "deast/dt", "dnorth/dt"}));
    const std::vector<double> grid = column(s, 0);
    ASSERT_EQ(grid.size(), 9u);
    for (size_t k = 0; k < grid.size(); ++k) {
        // Nine points make eight equal steps from 0 to the full chord length.
        EXPECT_NEAR(grid[k], t.back() * static_cast<double>(k) / 8.0, 1e-12 * t.back());
        // The plain curve has only the columns x and y. Row k is matched with the t that the run
        // with --deriv wrote for the same row, which shows that both use one grid.
        EXPECT_NEAR(column(c, 0)[k], fx(grid[k]), 1e-9) << "t = " << grid[k];
        EXPECT_NEAR(column(c, 1)[k], fy(grid[k]), 1e-9) << "t = " << grid[k];
    }
    expect_near_all(column(s, 1), grid, fx, 1, 1e-9);
    expect_near_all(column(s, 2), grid, fy, 1, 1e-9);
}

// A file of points: the column named as x, in the file's order, other columns may hold text.
TEST_F(CommandTest, PointsFromAFileAreTakenFromTheColumnNamedAsX) {
    write("d.csv", table_text("x,y", kValuesX, kValuesY));
    // The points are in the second column behind a column of text, unsorted, with a repeat, and
    // with 8 beyond the data, which is checked against the straight continuation.
    write("new.csv", "label,x\nfar,8\nmid,3.5\nmid,3.5\nstart,0\n");
    auto result = run({"spline", "d.csv", "--at", "new.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    auto csv = parse_csv(result.out);
    EXPECT_EQ(column(csv, 0), (std::vector<double>{8.0, 3.5, 3.5, 0.0}));
    expect_near_all(column(csv, 1), column(csv, 0), splinetest::dense_interpolant(kValuesX, kValuesY, Ends::natural), 0, 1e-9);
}

// A list of points longer than a file name may be is still a list (the check for a file
// of that name must not fail).
TEST_F(CommandTest, ALongListOfPointsIsReadAsNumbers) {
    write("d.csv", table_text("x,y", kValuesX, kValuesY));
    std::vector<double> points;
    std::string list;
    for (int i = 0; i < 500; ++i) {
        // Dividing by 499, the last index, puts the last point exactly on 7, so none lies outside
        // the data.
        points.push_back(7.0 * i / 499.0);
        list += (i == 0 ? "" : ",") + std::to_string(points.back());
    }
    // Keeps the test meaningful: six decimals give 8 characters a point, and with 499 commas that
    // is 4499. A shorter list might pass without reaching the long name case.
    ASSERT_GT(list.size(), 4096u);
    auto result = run({"spline", "d.csv", "--at", list});
    ASSERT_EQ(result.status, 0) << result.err.substr(0, 300);
    auto csv = parse_csv(result.out);
    ASSERT_EQ(column(csv, 0).size(), points.size());
    // The oracle is evaluated at the x the command returned, not at points, because to_string
    // rounded the list to six decimals.
    expect_near_all(column(csv, 1), column(csv, 0), splinetest::dense_interpolant(kValuesX, kValuesY, Ends::natural), 0, 1e-9);
}

// The surface at new points in one step equals TPSPLNEV on the fit's coefficients; the
// new points' columns are found by name in a wider file, in any order.
TEST_F(CommandTest, ThinPlateValuesAtNewPointsInOneStep) {
    std::string data = "a,b,z\n";
    for (int i = 0; i < 25; ++i) {
        // A 5 by 5 grid, with i % 5 as the column and the integer quotient i / 5 as the row; the
        // small shifts that grow with i take the points off the exact grid.
        const double a = (i % 5) * 0.25 + 0.01 * i, b = (i / 5) * 0.25 - 0.007 * i;
        data += field(a) + "," + field(b) + "," +
                field(a * a - b + 0.05 * std::sin(7.0 * i)) + "\n";
    }
    write("s.csv", data);
    // Column b comes before a and text columns lie around them, so only a lookup by name finds the
    // points. The rows p and r are the same point, which must be kept twice.
    write("new.csv", "name,b,extra,a\np,0.5,x,0.5\nq,0.1,y,0.9\nr,0.5,z,0.5\n");
    auto fit = run({"tpspline", "s.csv", "--x", "a,b", "--y", "z", "--at", "new.csv", "--coef", "coef.csv",
                    "--fitted", "f.csv"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    auto at = parse_csv(fit.out);
    ASSERT_EQ(at.header, (std::vector<std::string>{"a", "b", "z"}));
    // Column a in the file's order: taking the columns by position would give 0.5, 0.1, 0.5 from
    // column b instead.
    EXPECT_EQ(column(at, 0), (std::vector<double>{0.5, 0.9, 0.5}));
    EXPECT_TRUE(exists("f.csv"));
    std::string design = "a,b\n";
    // Copies the fields as text, so tpsplnev gets exactly the same design points as the fit. The
    // response z is left out, since X.csv holds only the variables.
    for (const auto& row : parse_csv(data).rows) design += row[0] + "," + row[1] + "\n";
    write("x.csv", design);
    auto ev = run({"tpsplnev", "new.csv", "x.csv", "coef.csv", "--x", "a,b"});
    ASSERT_EQ(ev.status, 0) << ev.err;
    auto v = parse_csv(ev.out);
    ASSERT_EQ(v.header, (std::vector<std::string>{"a", "b", "value"}));
    ASSERT_EQ(v.rows.size(), 3u);
    // Equal as printed text, which holds only if the one step and the two steps give the same
    // values and print them alike.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(at.rows[i][2], v.rows[i][2]);
}

// Bad points count as usage errors, status 2, even when the fault is inside the file named by
// --at. Each run also names an output file, which must not appear.
TEST_F(CommandTest, BadPointsAndDerivativesAreUsageErrorsWithoutOutput) {
    write("d.csv", table_text("x,y", kValuesX, kValuesY));
    write("text.csv", "x\n1\nabc\n");
    write("missing.csv", "x\n1\n.\n");
    write("two.csv", "u,v\n1,2\n");
    // Sound data for the surface, so that only the --at file can be the cause of the failure.
    write("s.csv", "a,b,z\n0,0,1\n1,0,2\n0,1,3\n1,1,5\n0.5,0.5,2\n0.2,0.7,1\n");
    write("stext.csv", "a,b\n0.5,0.5\n0.1,abc\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The messages lack the leading "korcurve: ", which is added at the check, and several are
    // only the beginning of the line. The file text.csv serves twice: its word abc is the fault
    // for spline, its single column the fault for a fit with 2 variables.
    const std::vector<Case> cases = {
        {{"spline", "d.csv", "--at", "text.csv"}, "option --at text.csv: line 3: column 1 (x) is not a number: \"abc\""},
        {{"spline", "d.csv", "--at", "missing.csv"}, "option --at missing.csv: line 3: column 1 (x) is missing"},
        {{"spline", "d.csv", "--at", "two.csv"}, "option --at two.csv: 2 columns and none named \"x\""},
        {{"spline", "d.csv", "--at", "1,NA,3"}, "option --at 1,NA,3: a point is missing"},
        {{"spline", "d.csv", "--at", "1,b"}, "option --at 1,b: neither a file nor numbers"},
        {{"spline", "d.csv", "--deriv", "3"}, "option --deriv 3: give 0 (the value), 1 (the slope) or 2"},
        {{"splinec", "d.csv", "--deriv", "one"}, "option --deriv one: give 0"},
        {{"spline", "d.csv", "--at", "1", "--extrapolate", "quadratic"}, "option --extrapolate quadratic: give linear"},
        {{"spline", "d.csv", "--extrapolate", "missing"}, "option --extrapolate goes with --at or --at-data"},
        {{"spline", "d.csv", "--at", "1", "--at-data"}, "options --at and --at-data"},
        {{"tpspline", "s.csv", "--x", "a,b", "--y", "z", "--at", "stext.csv"},
         "option --at stext.csv: line 3: column 2 (b) is not a number"},
        {{"tpspline", "s.csv", "--x", "a,b", "--y", "z", "--at", "text.csv"}, "option --at text.csv: the fit has 2 variables"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The two subcommand families name their output option differently: tpspline gets
        // --fitted, the others --out.
        args.push_back(args[0] == "tpspline" ? "--fitted" : "--out");
        args.push_back("o.csv");
        SCOPED_TRACE(::testing::PrintToString(args));
        auto result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(contains(result.err, "korcurve: " + c.message)) << result.err;
        EXPECT_TRUE(contains(result.err, "usage: korcurve " + args[0])) << result.err;
        // A faulty call must leave no output behind. The name is shared by all the cases, so a
        // file left by one would make the later ones fail as well.
        EXPECT_FALSE(exists("o.csv"));
    }
}

}  // namespace
