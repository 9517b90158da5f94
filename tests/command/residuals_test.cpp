// Residuals: the residual column of --at-data, equal to y less a dense solve of the
// smoothing criterion at every row (ties and weights included); the residual plots of
// spline and tpspline (against x, each design variable, and the fitted values), valid
// SVG; the refusal of a parametric curve's residuals.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "command_support.h"
#include "cubic_spline_oracle.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::contains;

// Rows in input order (not sorted), two ties, weights.
const char kRows[] = "x,y,w\n3,2.4,1\n1,1.3,1\n2,0.7,2\n5,3.9,1\n2,1.1,1\n4,2.2,0.5\n6,4.4,3\n5,3.1,1\n"
                     "8,5.6,1\n7,4.0,1\n";

struct Row {
    double x, y, w;
};

std::vector<Row> rows_of(const std::string& text) {
    std::vector<Row> rows;
    for (const auto& r : cmdtest::parse_csv(text).rows) rows.push_back({std::stod(r[0]), std::stod(r[1]), std::stod(r[2])});
    return rows;
}

// The smoothing spline of the rows: rows on one x are one knot with their summed weight
// and weighted mean (the criterion's terms of a knot add up to that, plus a constant).
splinetest::Pieces dense_fit(const std::vector<Row>& rows, double smooth) {
    std::vector<Row> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) { return a.x < b.x; });
    std::vector<double> u, v, w;
    for (const Row& r : sorted) {
        if (!u.empty() && u.back() == r.x) {
            v.back() = (v.back() * w.back() + r.y * r.w) / (w.back() + r.w);
            w.back() += r.w;
        } else {
            u.push_back(r.x);
            v.push_back(r.y);
            w.push_back(r.w);
        }
    }
    return splinetest::dense_spline(u, v, w, smooth, splinetest::Ends::natural);
}

TEST_F(CommandTest, AtDataResidualsAreTheRowsLessTheDenseFit) {
    write("rows.csv", kRows);
    const std::vector<Row> rows = rows_of(kRows);
    const auto fit = run({"spline", "rows.csv", "--x", "x", "--y", "y", "--w", "w", "--smooth", "0.7", "--at-data"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const cmdtest::Csv table = cmdtest::parse_csv(fit.out);
    ASSERT_EQ(table.header, (std::vector<std::string>{"x", "y", "fitted", "residual"}));
    ASSERT_EQ(table.rows.size(), rows.size());
    const splinetest::Pieces dense = dense_fit(rows, 0.7);
    const std::vector<double> fitted = cmdtest::column(table, 2), residual = cmdtest::column(table, 3);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(cmdtest::column(table, 0)[i], rows[i].x) << i;  // input order
        EXPECT_NEAR(residual[i], rows[i].y - dense(rows[i].x), 1e-10) << "row " << i;
        EXPECT_EQ(residual[i], rows[i].y - fitted[i]) << "row " << i;
    }
    // An interpolating fit through the tied rows' mean leaves their spread as residuals.
    const auto through = run({"spline", "rows.csv", "--x", "x", "--y", "y", "--at-data"});
    ASSERT_EQ(through.status, 0) << through.err;
    const std::vector<double> left = cmdtest::column(cmdtest::parse_csv(through.out), 3);
    EXPECT_NEAR(left[2], (0.7 - 1.1) / 2, 1e-12);
    EXPECT_NEAR(left[4], (1.1 - 0.7) / 2, 1e-12);
    EXPECT_NEAR(left[0], 0.0, 1e-12);
    // A derivative at the data is no fitted value: no residual column.
    const auto slope = run({"spline", "rows.csv", "--x", "x", "--y", "y", "--smooth", "0.7", "--at-data", "--deriv", "1"});
    ASSERT_EQ(slope.status, 0) << slope.err;
    EXPECT_EQ(cmdtest::parse_csv(slope.out).header.size(), 3u) << slope.out;
}

TEST_F(CommandTest, SplineResidualPlotHasTwoPanels) {
    write("rows.csv", kRows);
    const auto fit = run({"splinec", "rows.csv", "--x", "x", "--y", "y", "--smooth", "gcv", "--out", "curve.csv",
                          "--residual-plot", "residuals.svg"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const std::string svg = read("residuals.svg");
    EXPECT_TRUE(contains(svg, "residuals against x")) << svg.substr(0, 2000);
    EXPECT_TRUE(contains(svg, "residuals against fitted y"));
    EXPECT_TRUE(renders(path("residuals.svg")));
    // The curve is written as without the plot.
    const auto plain = run({"splinec", "rows.csv", "--x", "x", "--y", "y", "--smooth", "gcv", "--out", "plain.csv"});
    EXPECT_EQ(read("curve.csv"), read("plain.csv"));
}

TEST_F(CommandTest, AParametricCurveHasNoResiduals) {
    write("curve.csv", cmdtest::read_text(cmdtest::example("closed_curve.csv")));
    const auto refused = run({"spline", "curve.csv", "--type", "periodic,parametric", "--smooth", "0.01",
                              "--residual-plot", "r.svg", "--out", "c.csv"});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_TRUE(contains(refused.err, "option --residual-plot")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "usage: korcurve spline")) << refused.err;
    EXPECT_FALSE(exists("r.svg"));
    EXPECT_FALSE(exists("c.csv"));
}

TEST_F(CommandTest, ThinPlateResidualPlotHasAPanelPerVariableAndOneForTheFittedValues) {
    const auto fit = run({"tpspline", cmdtest::example("surface_x.csv"), cmdtest::example("surface_y.csv"),
                          "--fitted", "f.csv", "--residual-plot", "residuals.svg"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const std::string svg = read("residuals.svg");
    for (const char* title : {"residuals against x1", "residuals against x2", "residuals against fitted y"}) {
        EXPECT_TRUE(contains(svg, title)) << title;
    }
    EXPECT_TRUE(renders(path("residuals.svg")));
}

}  // namespace
