// Standard errors and bands (--se, --level) through the command: at the data they must
// agree with what the smoothing line reports by its own computation (the leverages sum
// to df, se^2 = sigma^2 A_ii / w with sigma^2 = RSS / (n - df)), the bands are the fit
// -+ z se at the level's quantile, the values at any points agree with those at the
// data on the same x, the plot draws the band, and every refusal exits 2 and writes
// nothing.
#include <algorithm>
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

// Weighted rows with a tie (x = 2.0 twice).
const char kData[] =
    "pos,height,wt\n"
    "0,1.0,1\n0.7,1.9,2\n1.5,2.2,1\n2.0,1.4,0.5\n2.0,1.1,1.5\n3.1,0.3,1\n4.0,0.8,3\n"
    "4.4,1.7,1\n5.6,2.9,1\n6.3,2.1,2\n7.0,1.0,1\n7.8,0.4,1\n8.5,1.2,1\n";

using splinetest::Ends;

std::string text_of(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// a(x) of the dense smoothing spline over knots u with weights w: at knot k, A_kk / w_k
// from the fit to the unit vector e_k; elsewhere the same for an observation of weight
// 1e-9 added at x (the limit of a vanishing weight, to about 1e-9).
double dense_factor(std::vector<double> u, std::vector<double> w, double smooth, Ends ends, double x) {
    auto at = std::lower_bound(u.begin(), u.end(), x);
    size_t k = static_cast<size_t>(at - u.begin());
    if (at == u.end() || *at != x) {
        u.insert(at, x);
        w.insert(w.begin() + static_cast<std::ptrdiff_t>(k), 1e-9);
    }
    std::vector<double> unit(u.size(), 0.0);
    unit[k] = 1.0;
    const splinetest::Pieces f = splinetest::dense_spline(u, unit, w, smooth, ends);
    return f.value_at_knot(static_cast<int32_t>(k)) / w[k];
}

// Residual df and RSS of the dense fit of v (rows at the knots u, weights w).
struct DenseScale {
    double residual_df = 0.0;
    double rss = 0.0;
};

DenseScale dense_scale(const std::vector<double>& u, const std::vector<double>& v, const std::vector<double>& w,
                       double smooth, Ends ends) {
    DenseScale scale;
    scale.residual_df = static_cast<double>(std::count_if(w.begin(), w.end(), [](double x) { return x > 0.0; }));
    const splinetest::Pieces f = splinetest::dense_spline(u, v, w, smooth, ends);
    for (size_t k = 0; k < u.size(); ++k) {
        const double r = v[k] - f.value_at_knot(static_cast<int32_t>(k));
        scale.rss += w[k] * r * r;
        if (w[k] > 0.0) scale.residual_df -= w[k] * dense_factor(u, w, smooth, ends, u[k]);
    }
    return scale;
}

// A number after `key=` on the smoothing line.
double reported(const std::string& err, const std::string& key) {
    const size_t at = err.find(" " + key + "=");
    EXPECT_NE(at, std::string::npos) << err;
    return at == std::string::npos ? std::nan("") : std::stod(err.substr(at + key.size() + 2));
}

TEST_F(CommandTest, StandardErrorsAtTheDataAgreeWithTheSmoothingLine) {
    write("d.csv", kData);
    struct Case {
        std::vector<std::string> level;
        double z;
    };
    for (const Case& c : {Case{{}, 1.959963984540054}, Case{{"--level", "0.9"}, 1.6448536269514722}}) {
        std::vector<std::string> args = {"spline", "d.csv", "--w", "wt", "--x", "pos", "--y", "height",
                                         "--smooth", "2", "--at-data", "--se", "--out", "o.csv"};
        args.insert(args.end(), c.level.begin(), c.level.end());
        const auto result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto csv = parse_csv(read("o.csv"));
        ASSERT_EQ(csv.header, (std::vector<std::string>{"pos", "height", "fitted", "residual", "se", "lower", "upper", "leverage"}));
        const double df = reported(result.err, "df");
        const double rss = reported(result.err, "rss");
        const std::vector<double> w = {1, 2, 1, 0.5, 1.5, 1, 3, 1, 1, 2, 1, 1, 1};
        const double sigma2 = rss / (static_cast<double>(w.size()) - df);
        const auto fitted = column(csv, 2), se = column(csv, 4), lower = column(csv, 5), upper = column(csv, 6),
                   leverage = column(csv, 7);
        ASSERT_EQ(se.size(), w.size());
        double trace = 0.0;
        for (size_t i = 0; i < w.size(); ++i) {
            trace += leverage[i];
            EXPECT_NEAR(se[i] * se[i], sigma2 * leverage[i] / w[i], 1e-9 * se[i] * se[i]) << i;
            EXPECT_NEAR(lower[i], fitted[i] - c.z * se[i], 1e-8 * se[i]) << i;
            EXPECT_NEAR(upper[i], fitted[i] + c.z * se[i], 1e-8 * se[i]) << i;
        }
        EXPECT_NEAR(trace, df, 1e-9 * df);
        // The tied rows share their knot's standard error.
        EXPECT_DOUBLE_EQ(se[3], se[4]);
    }
}

// Near interpolation rows - df and the residuals are tiny, and the sum of the leverages
// and the residuals of the fitted values keep only an absolute accuracy: sigma came out
// 2.7 % low at S = 1e-15, and at some S the bands were refused for want of residual
// degrees of freedom.  The oracle is the first-order expansion in lambda = S/2 of the
// natural spline's defining form g = (I + lambda K)^-1 y, K = Q R^-1 Q' (unit weights):
// y - g = lambda K y and n - tr A = lambda tr K to a relative lambda |K|, so that
// sigma^2 = lambda |K y|^2 / tr K, with nothing cancelled.  se = sigma sqrt(leverage).
double first_order_sigma(const std::vector<double>& x, const std::vector<double>& y, double smooth) {
    const int n = static_cast<int>(x.size());
    Eigen::MatrixXd q = Eigen::MatrixXd::Zero(n, n - 2), r = Eigen::MatrixXd::Zero(n - 2, n - 2);
    for (int j = 1; j + 1 < n; ++j) {
        const double before = x[j] - x[j - 1], after = x[j + 1] - x[j];
        q(j - 1, j - 1) = 1.0 / before;
        q(j, j - 1) = -1.0 / before - 1.0 / after;
        q(j + 1, j - 1) = 1.0 / after;
        r(j - 1, j - 1) = (before + after) / 3.0;
        if (j + 2 < n) r(j - 1, j) = r(j, j - 1) = after / 6.0;
    }
    const Eigen::MatrixXd k = q * r.inverse() * q.transpose();
    const Eigen::VectorXd ky = k * Eigen::Map<const Eigen::VectorXd>(y.data(), n);
    return std::sqrt(0.5 * smooth * ky.squaredNorm() / k.trace());
}

TEST_F(CommandTest, StandardErrorsNearInterpolationFollowTheFirstOrderExpansion) {
    const std::vector<double> y = {2, 3, 1, 5, 4};
    struct Case {
        double spacing;
        const char* smooth;
    };
    for (const Case& c : {Case{1.0, "1e-15"}, Case{1.0, "1e-12"}, Case{1.0, "1e-9"}, Case{10.0, "2e-16"},
                          Case{10.0, "7e-16"}, Case{10.0, "5e-15"}}) {
        std::vector<double> x;
        std::string text = "x,y\n";
        for (size_t i = 0; i < y.size(); ++i) {
            x.push_back(c.spacing * static_cast<double>(i + 1));
            text += std::to_string(x.back()) + "," + std::to_string(y[i]) + "\n";
        }
        write("five.csv", text);
        const auto result = run({"spline", "five.csv", "--smooth", c.smooth, "--at-data", "--se", "--out", "o.csv"});
        ASSERT_EQ(result.status, 0) << c.smooth << " " << result.err;
        const double sigma = first_order_sigma(x, y, std::stod(c.smooth));
        const auto csv = parse_csv(read("o.csv"));
        const auto se = column(csv, 4), leverage = column(csv, 7);
        ASSERT_EQ(se.size(), y.size());
        for (size_t i = 0; i < se.size(); ++i) {
            EXPECT_NEAR(se[i], sigma * std::sqrt(leverage[i]), 1e-6 * se[i])
                << "spacing " << c.spacing << ", S " << c.smooth << ", row " << i;
        }
    }
}

// Rows that SPLINE leaves out for their weight (0, negative or missing: counted as 0)
// have leverage 0, and the leverages of all rows still sum to df.
TEST_F(CommandTest, RowsLeftOutForTheirWeightHaveNoLeverage) {
    write("t.csv", "x,y,w\n1,0.9,1\n2,1.2,1\n3,0.0,0\n3.5,-0.6,-1\n4,-0.7,1\n5,-1.0,1\n6,0.1,1\n7,0.6,NA\n"
                   "8,1.1,1\n9,0.4,2\n");
    const auto result = run({"spline", "t.csv", "--smooth", "2", "--se", "--at-data", "--out", "o.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto csv = parse_csv(read("o.csv"));
    ASSERT_EQ(csv.header.back(), "leverage");
    const auto se = column(csv, 4), leverage = column(csv, 7);
    ASSERT_EQ(leverage.size(), 10u);
    double trace = 0.0;
    for (size_t i = 0; i < leverage.size(); ++i) {
        trace += leverage[i];
        if (i == 2 || i == 3 || i == 7) {
            EXPECT_EQ(leverage[i], 0.0) << "row " << i;
            EXPECT_GT(se[i], 0.0) << "row " << i;  // the curve's error there is still known
        } else {
            EXPECT_GT(leverage[i], 0.0) << "row " << i;
        }
    }
    EXPECT_NEAR(trace, reported(result.err, "df"), 1e-9);
}

TEST_F(CommandTest, StandardErrorsAtAnyPointsMatchThoseAtTheDataAndGrowBeyondThem) {
    write("d.csv", kData);
    const std::vector<std::string> fit = {"spline", "d.csv", "--w", "wt", "--x", "pos", "--y", "height",
                                          "--smooth", "gcv", "--se"};
    std::vector<std::string> at_data = fit;
    at_data.insert(at_data.end(), {"--at-data", "--out", "a.csv"});
    std::vector<std::string> at = fit;
    at.insert(at.end(), {"--at", "4.4,0.7,-1,9.5,-3", "--out", "b.csv"});
    ASSERT_EQ(run(at_data).status, 0);
    ASSERT_EQ(run(at).status, 0);
    const auto data_se = column(parse_csv(read("a.csv")), 4);
    const auto csv = parse_csv(read("b.csv"));
    ASSERT_EQ(csv.header, (std::vector<std::string>{"pos", "height", "se", "lower", "upper"}));
    const auto se = column(csv, 2);
    EXPECT_DOUBLE_EQ(se[0], data_se[7]);
    EXPECT_DOUBLE_EQ(se[1], data_se[1]);
    // Beyond the ends the uncertainty of the straight continuation grows with distance.
    EXPECT_GT(se[2], data_se[0]);
    EXPECT_GT(se[4], se[2]);
    EXPECT_GT(se[3], data_se.back());
    // Where --extrapolate missing leaves the value out, its error and band are left out too.
    std::vector<std::string> missing = fit;
    missing.insert(missing.end(), {"--at", "0.7,-1", "--extrapolate", "missing", "--out", "c.csv"});
    ASSERT_EQ(run(missing).status, 0);
    const auto cut = parse_csv(read("c.csv"));
    EXPECT_EQ(column(cut, 2)[0], se[1]);
    for (size_t k = 1; k < 5; ++k) EXPECT_TRUE(std::isnan(column(cut, k)[1])) << k;
}

// Periodic ends: the closing row is the first point's second observation (--type
// periodic) or a repeat of it (--period, whose closing knot adds no observation).  se at
// the data and at points wrapped by whole periods against the dense posterior.
TEST_F(CommandTest, StandardErrorsOfPeriodicFitsEqualTheDensePosterior) {
    std::vector<double> x, y, w;
    for (int i = 0; i <= 24; ++i) {
        x.push_back(0.5 * i + (i % 3 == 1 ? 0.17 : 0.0));
        y.push_back(std::sin(2.0 * M_PI * x.back() / 12.0) + 0.3 * std::cos(1.7 * i));
        w.push_back(i % 4 == 0 ? 2.0 : 1.0);
    }
    struct Case {
        std::string name;
        std::vector<std::string> ends;
        size_t rows;      // rows of the file
        double closing_weight;  // weight of the closing knot's own observation
    };
    const double period = x.back() - x.front();
    for (const Case& c : {Case{"type periodic", {"--type", "periodic"}, 25, w.back()},
                          Case{"period", {"--type", "periodic", "--period", text_of(period)}, 24, 0.0}}) {
        SCOPED_TRACE(c.name);
        std::string rows = "month,sales,wt\n";
        for (size_t i = 0; i < c.rows; ++i) {
            rows += text_of(x[i]) + "," + text_of(y[i]) + "," + text_of(w[i]) + "\n";
        }
        write("d.csv", rows);
        std::vector<double> dense_y = y, dense_w = w;
        if (c.rows == 24) dense_y.back() = y.front();
        dense_w.back() = c.closing_weight;
        for (double smooth : {0.05, 1.0, 40.0}) {
            std::vector<std::string> args = {"spline", "d.csv", "--smooth", text_of(smooth), "--se"};
            args.insert(args.end(), c.ends.begin(), c.ends.end());
            std::vector<std::string> at_data = args;
            at_data.insert(at_data.end(), {"--at-data", "--out", "a.csv"});
            const auto result = run(at_data);
            ASSERT_EQ(result.status, 0) << result.err;
            const DenseScale scale = dense_scale(x, dense_y, dense_w, smooth, Ends::periodic);
            const double sigma2 = scale.rss / scale.residual_df;
            EXPECT_NEAR(reported(result.err, "df"), static_cast<double>(c.rows) - scale.residual_df, 1e-8);
            const auto csv = parse_csv(read("a.csv"));
            const auto se = column(csv, 4), leverage = column(csv, 7);
            double trace = 0.0;
            for (size_t i = 0; i < c.rows; ++i) {
                const double a = dense_factor(x, dense_w, smooth, Ends::periodic, x[i]);
                EXPECT_NEAR(se[i], std::sqrt(sigma2 * a), 1e-7 * se[i]) << "S=" << smooth << " row " << i;
                trace += leverage[i];
            }
            EXPECT_NEAR(trace, reported(result.err, "df"), 1e-9 * trace);
            // Inside intervals, and the same points a period on and two back.
            const std::vector<double> inside = {0.3, 2.71, 5.93, 11.9};
            std::vector<double> points = inside;
            for (double p : inside) points.push_back(p + period);
            for (double p : inside) points.push_back(p - 2.0 * period);
            std::string list;
            for (double p : points) list += (list.empty() ? "" : ",") + text_of(p);
            std::vector<std::string> at = args;
            at.insert(at.end(), {"--at", list, "--out", "b.csv"});
            ASSERT_EQ(run(at).status, 0);
            const auto at_se = column(parse_csv(read("b.csv")), 2);
            for (size_t i = 0; i < inside.size(); ++i) {
                const double a = dense_factor(x, dense_w, smooth, Ends::periodic, inside[i]);
                EXPECT_NEAR(at_se[i], std::sqrt(sigma2 * a), 1e-7 * at_se[i]) << "S=" << smooth << " x=" << inside[i];
                EXPECT_NEAR(at_se[i + inside.size()], at_se[i], 1e-12 * at_se[i]);
                EXPECT_NEAR(at_se[i + 2 * inside.size()], at_se[i], 1e-12 * at_se[i]);
            }
        }
    }
}

// A parametric curve: one set of columns per coordinate, named after it, each with its
// own sigma over the shared a(t) of the chord-length parameter t.
TEST_F(CommandTest, StandardErrorsOfParametricCurvesEqualTheDensePosterior) {
    std::vector<double> px, py, w;
    std::string rows = "px,py,wt\n";
    for (int i = 0; i < 30; ++i) {
        const double a = 0.2 * i;
        px.push_back(2.0 * std::cos(a) + 0.05 * std::sin(7.1 * i));
        py.push_back(std::sin(a) + 0.08 * std::cos(5.3 * i));
        w.push_back(i % 5 == 2 ? 3.0 : 1.0);
        rows += text_of(px.back()) + "," + text_of(py.back()) + "," + text_of(w.back()) + "\n";
    }
    write("c.csv", rows);
    const std::vector<double> t = splinetest::chord_lengths(px, py);
    const std::vector<double> points = {0.0, 0.77, 2.5, t[13], t.back()};
    std::string list;
    for (double p : points) list += (list.empty() ? "" : ",") + text_of(p);
    for (double smooth : {0.1, 3.0}) {
        const auto result = run({"spline", "c.csv", "--type", "natural,parametric", "--smooth", text_of(smooth),
                                 "--se", "--level", "0.9", "--at", list, "--out", "o.csv"});
        ASSERT_EQ(result.status, 0) << result.err;
        const auto csv = parse_csv(read("o.csv"));
        ASSERT_EQ(csv.header, (std::vector<std::string>{"t", "px", "py", "se_px", "lower_px", "upper_px", "se_py",
                                                        "lower_py", "upper_py"}));
        const DenseScale x_scale = dense_scale(t, px, w, smooth, Ends::natural);
        const DenseScale y_scale = dense_scale(t, py, w, smooth, Ends::natural);
        for (size_t i = 0; i < points.size(); ++i) {
            const double a = dense_factor(t, w, smooth, Ends::natural, points[i]);
            for (int c = 0; c < 2; ++c) {
                const DenseScale& scale = c == 0 ? x_scale : y_scale;
                const double se = column(csv, 3 + 3 * c)[i];
                const double value = column(csv, 1 + c)[i];
                EXPECT_NEAR(se, std::sqrt(scale.rss / scale.residual_df * a), 1e-7 * se) << "S=" << smooth << " t=" << points[i];
                EXPECT_NEAR(column(csv, 4 + 3 * c)[i], value - 1.6448536269514722 * se, 1e-8 * se);
                EXPECT_NEAR(column(csv, 5 + 3 * c)[i], value + 1.6448536269514722 * se, 1e-8 * se);
            }
        }
        // The grid carries the same columns.
        ASSERT_EQ(run({"spline", "c.csv", "--type", "natural,parametric", "--smooth", text_of(smooth), "--se",
                       "--nout", "7", "--out", "g.csv"}).status, 0);
        const auto grid = parse_csv(read("g.csv"));
        ASSERT_EQ(grid.header, (std::vector<std::string>{"px", "py", "se_px", "lower_px", "upper_px", "se_py",
                                                         "lower_py", "upper_py"}));
        EXPECT_NEAR(column(grid, 2)[0], column(csv, 3)[0], 1e-12 * column(csv, 3)[0]);
        EXPECT_NEAR(column(grid, 5).back(), column(csv, 6).back(), 1e-12 * column(csv, 6).back());
    }
}

TEST_F(CommandTest, PlotWithStandardErrorsDrawsTheBand) {
    write("d.csv", kData);
    const auto result = run({"spline", "d.csv", "--smooth", "1", "--se", "--level", "0.8", "--plot", "p.svg"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string svg = read("p.svg");
    EXPECT_TRUE(contains(svg, "80% band")) << svg.substr(0, 400);
    EXPECT_TRUE(renders(path("p.svg")));
}

TEST_F(CommandTest, StandardErrorRefusalsNameTheOption) {
    write("d.csv", kData);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--smooth", "1", "--se", "--level", "0"}, "option --level 0: give the band's level as a number between 0 and 1"},
        {{"--smooth", "1", "--se", "--level", "1"}, "option --level 1: give the band's level"},
        {{"--smooth", "1", "--se", "--level", "95"}, "option --level 95: give the band's level"},
        {{"--smooth", "1", "--se", "--level", "high"}, "option --level high: give the band's level"},
        {{"--smooth", "1", "--level", "0.9"}, "option --level goes with --se"},
        {{"--se"}, "option --se needs a smoothing fit"},
        {{"--smooth", "0", "--se"}, "option --se needs a smoothing fit"},
        {{"--smooth", "1e-20", "--se"},
         "option --se needs a smoothing fit (--smooth S with S above 1.110223024625157e-16, at or below which "
         "SPLINE interpolates"},
        {{"--smooth", "1", "--se", "--deriv", "1"}, "option --se gives the standard errors of the fitted values"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"spline", "d.csv", "--x", "pos", "--y", "height"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--out", "o.csv"});
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(contains(result.err, "korcurve: " + c.message)) << result.err;
        EXPECT_TRUE(contains(result.err, "usage: korcurve spline")) << result.err;
        EXPECT_FALSE(exists("o.csv"));
    }
}

}  // namespace
