// Scatter data the way R writes them: rows out of order with ties, missing values,
// text columns, row names.  Every fit is checked against the dense spline of the
// tests' oracle on the data sorted, merged and cleaned by hand.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "cubic_spline_oracle.h"
#include "command_support.h"
#include "test_random.h"

namespace {

using cmdtest::column;
using cmdtest::CommandTest;
using cmdtest::contains;
using cmdtest::number_after;
using cmdtest::parse_csv;

// Unsorted, with x = 2 three times and x = 5 twice.
const char kTies[] =
    "x,y\n"
    "5,2.0\n3,1.5\n2,0.5\n7,3.0\n2,1.1\n1,0.2\n5,2.6\n2,0.8\n4,1.0\n6,2.2\n";

// The rows of kTies merged by hand: each x once, y the mean, w the count.
struct Merged {
    std::vector<double> x, y, w;
};
Merged merged_ties() {
    return {{1, 2, 3, 4, 5, 6, 7},
            {0.2, (0.5 + 1.1 + 0.8) / 3, 1.5, 1.0, (2.0 + 2.6) / 2, 2.2, 3.0},
            {1, 3, 1, 1, 2, 1, 1}};
}

// SPLINEC's coefficient table: the knots and the values there.
void expect_knot_values(const cmdtest::Csv& coeff, const std::vector<double>& knots, const splinetest::Pieces& want,
                        double tolerance) {
    ASSERT_EQ(coeff.rows.size(), knots.size());
    const std::vector<double> knot = column(coeff, 0), value = column(coeff, 1), slope = column(coeff, 2);
    for (size_t k = 0; k < knots.size(); ++k) {
        EXPECT_EQ(knot[k], knots[k]) << "knot " << k;
        EXPECT_NEAR(value[k], want.value_at_knot(static_cast<int32_t>(k)), tolerance) << "value at knot " << k;
        EXPECT_NEAR(slope[k], want.slope_at_knot(static_cast<int32_t>(k)), tolerance) << "slope at knot " << k;
    }
}

TEST_F(CommandTest, UnsortedRowsWithTiesAreFittedAsAFunctionOfX) {
    write("ties.csv", kTies);
    const Merged m = merged_ties();
    // Smoothing: the rows on one x weigh as many as they are, at their mean.
    auto smooth = run({"splinec", "ties.csv", "--smooth", "0.7", "--coeff", "c.csv"});
    ASSERT_EQ(smooth.status, 0) << smooth.err;
    EXPECT_FALSE(contains(smooth.err, "parametric")) << smooth.err;
    expect_knot_values(parse_csv(read("c.csv")), m.x,
                       splinetest::dense_spline(m.x, m.y, m.w, 0.7, splinetest::Ends::natural), 1e-10);
    // Interpolation: through the mean y on each x, with a note giving the count.
    auto interp = run({"splinec", "ties.csv", "--coeff", "c.csv", "--nout", "7"});
    ASSERT_EQ(interp.status, 0) << interp.err;
    EXPECT_TRUE(contains(interp.err, "korcurve: note: 2 values of x repeat in ties.csv; the curve interpolates the "
                                     "mean y at each (3 rows merged"))
        << interp.err;
    const splinetest::Pieces through = splinetest::dense_spline(m.x, m.y, {}, 0.0, splinetest::Ends::natural);
    expect_knot_values(parse_csv(read("c.csv")), m.x, through, 1e-12);
    auto curve = parse_csv(interp.out);
    ASSERT_EQ(curve.rows.size(), 7u);
    for (double x : {1.0, 4.0, 7.0}) {
        EXPECT_NEAR(column(curve, 1)[static_cast<size_t>(x) - 1], through(x), 1e-12) << x;
    }
}

// Rows out of order over six decades of either sign, x = -0 beside x = 0 (equal), and
// half the x values three times with y = 1e16, 1, -1e16, whose mean depends on the order
// the rows are added in: the command's sort must give the fit of the same rows put in
// order by a stable sort, bit for bit, for interpolation (rows merged by the command)
// and smoothing (merged by the routine).
TEST_F(CommandTest, RowsOutOfOrderAreSortedStablyEqualXInTheirOrder) {
    kortest::Lcg random(20261217);
    std::vector<std::pair<double, std::string>> rows;
    const auto text_of = [](double x) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", x);
        return std::string(buffer);
    };
    for (int k = 0; k < 3000; ++k) {
        const double magnitude = std::pow(10.0, -3.0 + 6.0 * random.uniform());
        const double x = random.uniform() < 0.5 ? -magnitude : magnitude;
        if (k % 2 == 0) {
            rows.emplace_back(x, text_of(x) + "," + text_of(random.uniform()));
        } else {
            for (const char* y : {"1e16", "1", "-1e16"}) rows.emplace_back(x, text_of(x) + "," + y);
        }
    }
    for (const char* y : {"1e16", "1", "-1e16"}) {
        rows.emplace_back(-0.0, std::string("-0,") + y);
        rows.emplace_back(0.0, std::string("0,") + y);
    }
    for (size_t i = rows.size() - 1; i > 0; --i) {
        std::swap(rows[i], rows[static_cast<size_t>(random.uniform() * static_cast<double>(i + 1))]);
    }
    std::string loose = "x,y\n";
    for (const auto& row : rows) loose += row.second + "\n";
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string tidy = "x,y\n";
    for (const auto& row : rows) tidy += row.second + "\n";
    ASSERT_NE(loose, tidy);
    for (const std::vector<std::string>& fit : {std::vector<std::string>{}, std::vector<std::string>{"--smooth", "1"}}) {
        SCOPED_TRACE(fit.empty() ? "interpolating" : "smoothing");
        std::vector<std::string> arguments = {"spline", "d.csv", "--nout", "400"};
        arguments.insert(arguments.end(), fit.begin(), fit.end());
        write("d.csv", loose);
        const auto from_loose = run(arguments);
        write("d.csv", tidy);
        const auto from_tidy = run(arguments);
        ASSERT_EQ(from_loose.status, 0) << from_loose.err;
        ASSERT_EQ(from_tidy.status, 0) << from_tidy.err;
        EXPECT_EQ(from_loose.out, from_tidy.out);
        EXPECT_EQ(from_loose.err, from_tidy.err);
    }
}

TEST_F(CommandTest, AutomaticSmoothingSeesTheSortedRows) {
    // The same rows in x order give the same choice and the same curve.
    write("ties.csv", kTies);
    std::string sorted = "x,y\n";
    {
        std::vector<std::pair<double, std::string>> rows;
        auto table = parse_csv(kTies);
        for (const auto& row : table.rows) rows.emplace_back(std::stod(row[0]), row[0] + "," + row[1]);
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& row : rows) sorted += row.second + "\n";
    }
    write("sorted.csv", sorted);
    for (const std::string how : {"gcv", "df=4"}) {
        SCOPED_TRACE(how);
        auto loose = run({"splinec", "ties.csv", "--smooth", how, "--coeff", "c1.csv"});
        auto tidy = run({"splinec", "sorted.csv", "--smooth", how, "--coeff", "c2.csv"});
        ASSERT_EQ(loose.status, 0) << loose.err;
        ASSERT_EQ(tidy.status, 0) << tidy.err;
        EXPECT_EQ(loose.err, tidy.err);
        EXPECT_EQ(read("c1.csv"), read("c2.csv"));
        EXPECT_EQ(loose.out, tidy.out);
        EXPECT_TRUE(contains(loose.err, "smoothing: smooth=")) << loose.err;
    }
    // df=4 means 4 degrees of freedom of the 7 distinct points: well below 7.
    auto chosen = run({"spline", "ties.csv", "--smooth", "df=4"});
    const size_t at = chosen.err.find(" df=");
    ASSERT_NE(at, std::string::npos) << chosen.err;
    EXPECT_NEAR(std::stod(chosen.err.substr(at + 4)), 4.0, 1e-6) << chosen.err;
}

TEST_F(CommandTest, AParametricCurveOnlyWhenAskedFor) {
    write("ties.csv", kTies);
    auto curve = run({"splinec", "ties.csv", "--type", "parametric", "--smooth", "0.5", "--coeff", "c.csv"});
    ASSERT_EQ(curve.status, 0) << curve.err;
    auto coeff = parse_csv(read("c.csv"));
    ASSERT_FALSE(coeff.rows.empty());
    EXPECT_EQ(coeff.rows[0].size(), 9u);  // t, x(t) and y(t)
    // --type ordinary sorts as well.
    auto ordinary = run({"splinec", "ties.csv", "--type", "natural,ordinary", "--smooth", "0.7", "--coeff", "d.csv"});
    ASSERT_EQ(ordinary.status, 0) << ordinary.err;
    const Merged m = merged_ties();
    expect_knot_values(parse_csv(read("d.csv")), m.x,
                       splinetest::dense_spline(m.x, m.y, m.w, 0.7, splinetest::Ends::natural), 1e-10);
}

TEST_F(CommandTest, ValuesAtTheDataFollowTheInputRows) {
    write("ties.csv", kTies);
    const Merged m = merged_ties();
    const splinetest::Pieces fit = splinetest::dense_spline(m.x, m.y, m.w, 0.7, splinetest::Ends::natural);
    auto at = run({"spline", "ties.csv", "--smooth", "0.7", "--at-data"});
    ASSERT_EQ(at.status, 0) << at.err;
    auto input = parse_csv(kTies);
    auto table = parse_csv(at.out);
    ASSERT_EQ(table.rows.size(), input.rows.size());
    for (size_t i = 0; i < input.rows.size(); ++i) {
        EXPECT_EQ(column(table, 0)[i], column(input, 0)[i]);
        EXPECT_EQ(column(table, 1)[i], column(input, 1)[i]);
        EXPECT_NEAR(column(table, 2)[i], fit(std::stod(input.rows[i][0])), 1e-10) << "row " << i;
    }
}

TEST_F(CommandTest, TheSmoothingLineGivesRsLambda) {
    // R 4.2: smooth.spline(x, y, [w = w,] lambda = 0.01, all.knots = TRUE) on the rows
    // of kTies, predicted at 1 .. 7, and its df.  lambda = S n+ / (2 r^3 sum w) with
    // r = 6: S = 4.32 without weights, 4.32 * 14 / 10 with the weights below.
    struct Case {
        std::string file, smooth;
        std::vector<double> r_fit;
        double r_df;
    };
    std::string weighted = "x,y,w\n";
    const double weights[] = {1, 2, 1, 1, 3, 1, 1, 1, 2, 1};
    auto rows = parse_csv(kTies).rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        weighted += rows[i][0] + "," + rows[i][1] + "," + std::to_string(static_cast<int>(weights[i])) + "\n";
    }
    write("ties.csv", kTies);
    write("weighted.csv", weighted);
    const std::vector<Case> cases = {
        {"ties.csv", "4.32",
         {0.299899745973661, 0.768783330018550, 1.198628685068279, 1.602538055655519, 2.047535618937065,
          2.476580190891835, 2.920932094480888},
         3.08734163817569},
        {"weighted.csv", "6.048",
         {0.435790084218113, 0.859360722095648, 1.221635581017571, 1.558850334135219, 1.985298351939840,
          2.433861381588918, 2.901976389529443},
         3.03014961278641},
    };
    write("grid.csv", "1\n2\n3\n4\n5\n6\n7\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {"splinec", c.file, "--smooth", c.smooth, "--coeff", "c.csv"};
        if (c.file == "weighted.csv") args.insert(args.end(), {"--x", "x", "--y", "y", "--w", "w"});
        auto fit = run(args);
        ASSERT_EQ(fit.status, 0) << fit.err;
        EXPECT_NEAR(number_after(fit.err, "lambda="), 0.01, 1e-15) << fit.err;
        // R's fit is its own numerical solution: it agrees to about 1e-5.
        EXPECT_NEAR(number_after(fit.err, " df="), c.r_df, 1e-3) << fit.err;
        auto values = run({"splinev", "c.csv", "--grid", "grid.csv"});
        ASSERT_EQ(values.status, 0) << values.err;
        const std::vector<double> y = column(parse_csv(values.out), 1);
        ASSERT_EQ(y.size(), c.r_fit.size());
        for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], c.r_fit[i], 1e-4) << "x = " << i + 1;
    }
}

TEST_F(CommandTest, AFixedSmoothValueReportsItsFit) {
    // df, RSS and V of the fit with S = 0.7 from the oracle's dense spline: RSS over the
    // rows, df the trace of the influence matrix found column by column (a row of a
    // merged group moves its knot's mean by 1/count, so the trace over the rows is the
    // trace over the knots).
    write("ties.csv", kTies);
    const Merged m = merged_ties();
    auto fit = run({"spline", "ties.csv", "--smooth", "0.7", "--nout", "2"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const splinetest::Pieces pieces = splinetest::dense_spline(m.x, m.y, m.w, 0.7, splinetest::Ends::natural);
    double rss = 0.0;
    for (const auto& row : parse_csv(kTies).rows) {
        const double r = std::stod(row[1]) - pieces(std::stod(row[0]));
        rss += r * r;
    }
    double df = 0.0;
    for (size_t k = 0; k < m.x.size(); ++k) {
        std::vector<double> unit(m.x.size(), 0.0);
        unit[k] = 1.0;
        df += splinetest::dense_spline(m.x, unit, m.w, 0.7, splinetest::Ends::natural)(m.x[k]);
    }
    const double rows = 10.0;
    EXPECT_NEAR(number_after(fit.err, " rss="), rss, 1e-10) << fit.err;
    EXPECT_NEAR(number_after(fit.err, " df="), df, 1e-9) << fit.err;
    EXPECT_NEAR(number_after(fit.err, " gcv="), rows * rss / ((rows - df) * (rows - df)), 1e-9) << fit.err;
    EXPECT_NEAR(number_after(fit.err, "lambda="), 0.7 / (2 * 216.0), 1e-15) << fit.err;
}

// Two usable rows: the smoothing spline is their line whatever S, and no smoothing line
// can be printed; a note says so (the run was silent).
TEST_F(CommandTest, ASmoothingFitThroughTwoPointsIsNoted) {
    write("two.csv", "x,y\n1,2\n2,NA\n3,1\n");
    const auto fit = run({"spline", "two.csv", "--smooth", "1", "--nout", "3"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const auto csv = parse_csv(fit.out);
    ASSERT_EQ(csv.rows.size(), 3u);
    EXPECT_NEAR(std::stod(csv.rows[1][1]), 1.5, 1e-12);
    EXPECT_TRUE(contains(fit.err, "korcurve: note: the rows make fewer than 3 distinct points, too few for the "
                                  "smoothing criterion: SPLINE's fit is the same for every smooth value"))
        << fit.err;
    EXPECT_FALSE(contains(fit.err, "smoothing: ")) << fit.err;
}

TEST_F(CommandTest, AGcvChoiceAtTheEndOfItsRangeIsNoted) {
    // Points on a line with a little noise: V falls all the way to the least-squares line.
    write("line.csv", "x,y\n0,0.01\n1,0.99\n2,2.02\n3,2.98\n4,4.01\n5,5\n6,5.99\n7,7.01\n");
    auto fit = run({"spline", "line.csv", "--smooth", "gcv", "--nout", "2"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const double df = number_after(fit.err, " df=");
    EXPECT_NEAR(df, 2.0, 1e-3) << fit.err;
    EXPECT_NEAR(number_after(fit.err, "polynomial limit of its range (df="), df, 1e-5) << fit.err;
    EXPECT_TRUE(contains(fit.err, "the fit is close to the least-squares line")) << fit.err;
    // A slow wave under noise over 5000 points: GCV keeps some 20 df, far from both ends,
    // and no note is written (a margin of 1 % of the points would call it the line).
    std::string wave = "x,y\n";
    for (int i = 0; i < 5000; ++i) {
        const double x = i / 50.0;
        const double noise = std::sin(i * 12.9898) * 43758.5453;
        wave += std::to_string(x) + "," + std::to_string(std::sin(x / 5) + 0.6 * (noise - std::floor(noise) - 0.5)) + "\n";
    }
    write("wave.csv", wave);
    auto middle = run({"spline", "wave.csv", "--smooth", "gcv", "--nout", "2"});
    ASSERT_EQ(middle.status, 0) << middle.err;
    const double middle_df = number_after(middle.err, " df=");
    EXPECT_GT(middle_df, 5.0) << middle.err;
    EXPECT_LT(middle_df, 100.0) << middle.err;
    EXPECT_FALSE(contains(middle.err, "note: the GCV choice lies")) << middle.err;
    // sin(x) to two digits: nothing to smooth away, V falls towards interpolation.
    write("sine.csv", "x,y\n0,0\n1,0.84\n2,0.91\n3,0.14\n4,-0.76\n5,-0.96\n6,-0.28\n7,0.66\n8,0.99\n9,0.41\n");
    auto rough = run({"spline", "sine.csv", "--smooth", "gcv", "--nout", "2"});
    ASSERT_EQ(rough.status, 0) << rough.err;
    const double rough_df = number_after(rough.err, " df=");
    EXPECT_GT(rough_df, 9.9) << rough.err;
    EXPECT_NEAR(number_after(rough.err, "interpolating end of its range (df="), rough_df, 1e-4) << rough.err;
    EXPECT_TRUE(contains(rough.err, " of 10 points)")) << rough.err;
    // A choice inside the range gets no note.
    write("ties.csv", kTies);
    auto inner = run({"spline", "ties.csv", "--smooth", "df=4", "--nout", "2"});
    EXPECT_FALSE(contains(inner.err, "note:")) << inner.err;
}

}  // namespace
