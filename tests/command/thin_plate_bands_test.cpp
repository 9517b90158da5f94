// Standard errors and bands of tpspline --se at the data rows, against an independent
// dense solve of the thin-plate problem (tests/tps/tps_oracle.h): se^2 must be
// sigma^2 A_ii, A the n x n influence matrix and sigma^2 = RSS / tr(I - A) of that
// solve, also at replicated design points; at new points se^2 must be sigma^2 a(x0),
// a(x0) from the dense bordered kriging system of the same fit; and every refusal exits
// 2 and writes nothing.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "command/smoothing/thin_plate_variance.h"
#include "command_support.h"
#include "tps/tps_oracle.h"

namespace {

using cmdtest::column;
using cmdtest::CommandTest;
using cmdtest::contains;
using cmdtest::parse_csv;

// Two variables, 14 rows; the last two rows share their design point.
const char kSurfaceData[] =
    "a,b,y\n"
    "0.2390,0.5442,0.6154\n0.3696,0.6040,0.5391\n0.1027,0.7556,0.8467\n0.8375,0.7905,1.5214\n"
    "0.6105,0.8218,1.1393\n0.5935,0.8649,1.2273\n0.2975,0.9108,0.9977\n0.4627,0.9144,1.1340\n"
    "0.0519,0.1693,0.1969\n0.6738,0.8467,1.3109\n0.9212,0.4436,1.2891\n0.7426,0.6303,1.2434\n"
    "0.5,0.5,1.0\n0.5,0.5,1.2\n";

tpsoracle::VectorXd points_row(double a, double b) {
    tpsoracle::VectorXd p(2);
    p << a, b;
    return p;
}

// The value of a summary row, by its label.
double summary_csv_value(const cmdtest::Csv& summary, const std::string& label) {
    for (const auto& row : summary.rows) {
        if (row.at(0) == label) return std::stod(row.at(1));
    }
    ADD_FAILURE() << "no summary row " << label;
    return std::nan("");
}

TEST_F(CommandTest, ThinPlateStandardErrorsMatchTheDenseInfluenceMatrix) {
    write("d.csv", kSurfaceData);
    const auto data = parse_csv(kSurfaceData);
    const std::vector<double> a = column(data, 0), b = column(data, 1), y = column(data, 2);
    const int n = static_cast<int>(y.size());
    tpsoracle::MatrixXd x(n, 2);
    tpsoracle::VectorXd response(n);
    for (int i = 0; i < n; ++i) {
        x(i, 0) = a[i];
        x(i, 1) = b[i];
        response(i) = y[i];
    }
    struct Case {
        std::vector<std::string> args;
        double z;
    };
    const Case cases[] = {
        {{"--lambda", "-2"}, 1.959963984540054},           // lambda given
        {{"--level", "0.9"}, 1.6448536269514722},          // GCV's lambda
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"tpspline", "d.csv",      "--x",       "a,b",  "--y",
                                         "y",        "--se",       "--fitted", "o.csv", "--summary", "s.csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto csv = parse_csv(read("o.csv"));
        ASSERT_EQ(csv.header, (std::vector<std::string>{"fitted", "se", "lower", "upper", "leverage"}));
        const double n_lambda = n * summary_csv_value(parse_csv(read("s.csv")), "GCV Estimate of Lambda");
        const tpsoracle::DenseFit dense = tpsoracle::dense_fit(x, response, n_lambda);
        const double sigma2 = dense.rss / dense.trace;
        const auto fitted = column(csv, 0), se = column(csv, 1), lower = column(csv, 2), upper = column(csv, 3),
                   leverage = column(csv, 4);
        ASSERT_EQ(se.size(), static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double variance = sigma2 * dense.leverages(i);
            EXPECT_NEAR(se[i] * se[i], variance, 1e-8 * variance) << i;
            EXPECT_NEAR(leverage[i], dense.leverages(i), 1e-8 * dense.leverages(i)) << i;
            EXPECT_NEAR(lower[i], fitted[i] - c.z * se[i], 1e-12 + 1e-8 * se[i]) << i;
            EXPECT_NEAR(upper[i], fitted[i] + c.z * se[i], 1e-12 + 1e-8 * se[i]) << i;
        }
        // Each of the two rows at one point has half the merged point's influence.
        EXPECT_EQ(se[n - 1], se[n - 2]);
    }
}

tpsoracle::MatrixXd design_of(const cmdtest::Csv& data, int d) {
    tpsoracle::MatrixXd x(static_cast<int>(data.rows.size()), d);
    for (int j = 0; j < d; ++j) {
        const std::vector<double> values = column(data, j);
        for (int i = 0; i < x.rows(); ++i) x(i, j) = values[static_cast<size_t>(i)];
    }
    return x;
}

// Points at which a(x0) is checked: every design point (where it must be the row's
// leverage), points between design points, 1e-3 from one (inside the kernel's cut-off
// of 1e-4 it is the design point itself), and points beyond the hull, near and far.
std::vector<tpsoracle::VectorXd> probe_points(const tpsoracle::MatrixXd& x) {
    std::vector<tpsoracle::VectorXd> points;
    const int n = static_cast<int>(x.rows());
    for (int i = 0; i < n; ++i) points.push_back(x.row(i).transpose());
    for (int i = 0; i + 1 < n; i += 3) points.push_back(0.5 * (x.row(i) + x.row(i + 1)).transpose());
    tpsoracle::VectorXd near = x.row(0).transpose();
    near(0) += 1e-3;
    points.push_back(near);
    const tpsoracle::VectorXd low = x.colwise().minCoeff().transpose(), high = x.colwise().maxCoeff().transpose();
    points.push_back(high + 0.1 * (high - low));
    points.push_back(low - 2.0 * (high - low));
    tpsoracle::VectorXd far = 0.5 * (low + high);
    far(0) = high(0) + 10.0 * (high(0) - low(0));
    points.push_back(far);
    return points;
}

// a(x0) against the dense bordered solve, in one, two and three variables with repeated
// design points, from heavy smoothing to near interpolation; at the design points it
// also equals the dense influence matrix's leverage per row.
TEST(ThinPlateVariance, MatchesTheDenseKrigingSolveAndTheLeverages) {
    const char kLine[] = "x\n0.05\n0.12\n0.31\n0.31\n0.44\n0.58\n0.71\n0.93\n";
    const char kSolid[] =
        "a,b,c\n0.11,0.52,0.93\n0.84,0.21,0.35\n0.42,0.77,0.18\n0.63,0.36,0.71\n0.27,0.14,0.46\n"
        "0.95,0.68,0.82\n0.39,0.91,0.57\n0.72,0.49,0.06\n0.18,0.33,0.27\n0.56,0.62,0.44\n0.56,0.62,0.44\n"
        "0.81,0.88,0.61\n";
    // The last design's final row lies 1e-16 from the one before it: TPSPLINE merges the
    // two (relative squared distance below 100 eps) and fits the exact repeat; the
    // posterior variance must be the exact repeat's too.
    const std::string near_repeat = std::string(kSurfaceData).replace(std::string(kSurfaceData).rfind("0.5,0.5,"), 8,
                                                                "0.5,0.5000000000000001,");
    struct Design {
        std::string text, merged;
        int d;
    };
    const Design designs[] = {{kLine, kLine, 1}, {kSurfaceData, kSurfaceData, 2}, {kSolid, kSolid, 3}, {near_repeat, kSurfaceData, 2}};
    for (const auto& [text, merged, d] : designs) {
        const tpsoracle::MatrixXd given = design_of(parse_csv(text), d);
        const tpsoracle::MatrixXd x = design_of(parse_csv(merged), d);
        const int n = static_cast<int>(x.rows());
        for (double log_n_lambda : {-5.0, -2.0, 0.5}) {
            const double n_lambda = std::pow(10.0, log_n_lambda);
            SCOPED_TRACE("d = " + std::to_string(d) + ", log10(n lambda) = " + std::to_string(log_n_lambda));
            korcmd::ThinPlateVariance fit;
            const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> rows = given;
            ASSERT_EQ(korcmd::prepare_thin_plate_variance(rows.data(), n, d, n_lambda, &fit), 0);
            const tpsoracle::VectorXd y = tpsoracle::VectorXd::Zero(n);
            const tpsoracle::VectorXd leverage = tpsoracle::dense_fit(x, y, n_lambda).leverages;
            const std::vector<tpsoracle::VectorXd> points = probe_points(x);
            for (size_t p = 0; p < points.size(); ++p) {
                const double ours = korcmd::thin_plate_variance_factor(fit, points[p].data());
                const double dense = tpsoracle::variance_factor(x, n_lambda, points[p]);
                EXPECT_NEAR(ours, dense, 1e-9 * dense) << "point " << p;
                if (p < static_cast<size_t>(n)) {
                    EXPECT_NEAR(ours, leverage(static_cast<int>(p)), 1e-9 * ours) << "design point " << p;
                }
            }
        }
    }
}

TEST_F(CommandTest, ThinPlateStandardErrorsAtNewPoints) {
    write("d.csv", kSurfaceData);
    write("new.csv", "a,b\n0.5,0.5\n0.45,0.7\n0.2390,0.5442\n1.3,-0.2\n0.05,0.95\n");
    const auto data = parse_csv(kSurfaceData);
    const tpsoracle::MatrixXd x = design_of(data, 2);
    const std::vector<double> y = column(data, 2);
    const tpsoracle::VectorXd response = Eigen::Map<const tpsoracle::VectorXd>(y.data(), static_cast<int>(y.size()));
    const tpsoracle::MatrixXd points = design_of(parse_csv(read("new.csv")), 2);
    for (const std::vector<std::string>& lambda : {std::vector<std::string>{"--lambda", "-2.5"},
                                                   std::vector<std::string>{}}) {
        std::vector<std::string> args = {"tpspline", "d.csv", "--x", "a,b", "--y", "y", "--se", "--at", "new.csv",
                                         "--out", "o.csv", "--fitted", "f.csv", "--summary", "s.csv"};
        args.insert(args.end(), lambda.begin(), lambda.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto csv = parse_csv(read("o.csv"));
        ASSERT_EQ(csv.header, (std::vector<std::string>{"a", "b", "y", "se", "lower", "upper"}));
        const double n_lambda = x.rows() * summary_csv_value(parse_csv(read("s.csv")), "GCV Estimate of Lambda");
        const tpsoracle::DenseFit dense = tpsoracle::dense_fit(x, response, n_lambda);
        const double sigma2 = dense.rss / dense.trace;
        const auto value = column(csv, 2), se = column(csv, 3), lower = column(csv, 4), upper = column(csv, 5);
        ASSERT_EQ(se.size(), static_cast<size_t>(points.rows()));
        for (int i = 0; i < points.rows(); ++i) {
            const double variance = sigma2 * tpsoracle::variance_factor(x, n_lambda, points.row(i).transpose());
            EXPECT_NEAR(se[i] * se[i], variance, 1e-8 * variance) << i;
            EXPECT_NEAR(lower[i], value[i] - 1.959963984540054 * se[i], 1e-12 + 1e-8 * se[i]) << i;
            EXPECT_NEAR(upper[i], value[i] + 1.959963984540054 * se[i], 1e-12 + 1e-8 * se[i]) << i;
        }
        // The first and third new points are design points (rows 13-14 and 1): the
        // same se as the data rows' band.
        const auto fitted = parse_csv(read("f.csv"));
        EXPECT_NEAR(se[0], column(fitted, 1)[13], 1e-9 * se[0]);
        EXPECT_NEAR(se[2], column(fitted, 1)[0], 1e-9 * se[2]);
    }
}

// Near interpolation (a tiny lambda) a(x0) at a design point is a difference of terms over
// n lambda that rounds away: the se was 0 from log10(n lambda) = -18 (2 % off at -16).  A
// design point now takes its row's leverage (the se of the --fitted table, which the
// dense influence matrix checks above), and a point elsewhere still matches the dense
// kriging solve.  A point 5e-5 from a design point lies within the kernel's cut-off
// (TPSPLINE takes the kernel as 0 below a squared distance of 1e-8), where a(x0) is no
// variance (a 60-digit bordered solve with that kernel gives -0.92 at -10, -191 at -12):
// it gets no se, with a note.
TEST_F(CommandTest, ThinPlateStandardErrorsNearInterpolation) {
    write("d.csv", kSurfaceData);
    write("new.csv", "a,b\n0.5,0.5\n0.2390,0.5442\n0.45,0.7\n0.2390,0.54425\n");
    const tpsoracle::MatrixXd x = design_of(parse_csv(kSurfaceData), 2);
    const std::vector<double> y = column(parse_csv(kSurfaceData), 2);
    const tpsoracle::VectorXd response = Eigen::Map<const tpsoracle::VectorXd>(y.data(), static_cast<int>(y.size()));
    for (const char* lambda : {"-4", "-14", "-18"}) {
        SCOPED_TRACE(std::string("log10(n lambda) = ") + lambda);
        const auto result = run({"tpspline", "d.csv", "--x", "a,b", "--y", "y", "--se", "--at", "new.csv", "--lambda",
                                 lambda, "--out", "o.csv", "--fitted", "f.csv", "--summary", "s.csv"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(contains(result.err, "korcurve: note: no standard error at 1 of the 4 new points: they lie closer "
                                         "to a design point than 1e-4"))
            << result.err;
        const auto csv = parse_csv(read("o.csv"));
        const auto fitted = parse_csv(read("f.csv"));
        ASSERT_EQ(csv.rows.size(), 4u);
        const double design_se[2] = {column(fitted, 1)[13], column(fitted, 1)[0]};
        for (int i = 0; i < 2; ++i) {
            EXPECT_GT(design_se[i], 0.05);
            EXPECT_NEAR(std::stod(csv.rows[i][3]), design_se[i], 1e-9 * design_se[i]) << i;
        }
        const double n_lambda = x.rows() * summary_csv_value(parse_csv(read("s.csv")), "GCV Estimate of Lambda");
        const tpsoracle::DenseFit dense = tpsoracle::dense_fit(x, response, n_lambda);
        const tpsoracle::VectorXd away = points_row(0.45, 0.7);
        const double variance = dense.rss / dense.trace * tpsoracle::variance_factor(x, n_lambda, away);
        const double se = std::stod(csv.rows[2][3]);
        EXPECT_NEAR(se * se, variance, 1e-6 * variance);
        for (int j = 3; j < 6; ++j) EXPECT_EQ(csv.rows[3][j], ".") << j;
    }
}

TEST_F(CommandTest, ThinPlateBandsRefusals) {
    write("d.csv", kSurfaceData);
    struct Case {
        std::vector<std::string> args;
        std::string message;
        std::string usage;
    };
    const std::vector<std::string> fit = {"tpspline", "d.csv", "--x", "a,b", "--y", "y", "--fitted", "o.csv"};
    write("text.csv", "a,b\n0.5,x\n");
    write("gap.csv", "a,b\n0.5,\n");
    const Case cases[] = {
        {{"--se", "--at", "text.csv", "--out", "v.csv"},
         "option --at text.csv: line 2: column 2 (b) is not a number: \"x\"; the points must be numbers", "tpspline"},
        {{"--se", "--at", "gap.csv", "--out", "v.csv"},
         "option --at gap.csv: line 2: column 2 (b) is missing; every point needs a value", "tpspline"},
        {{"--se", "--level", "1.5"}, "option --level 1.5: give the band's level", "tpspline"},
        {{"--se", "--level", "0"}, "option --level 0: give the band's level", "tpspline"},
        {{"--level", "0.9"}, "option --level goes with --se", "tpspline"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = fit;
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(contains(result.err, "korcurve: " + c.message)) << result.err;
        EXPECT_TRUE(contains(result.err, "usage: korcurve " + c.usage)) << result.err;
        EXPECT_FALSE(exists("o.csv"));
    }
    ASSERT_EQ(run({"tpspline", "d.csv", "--x", "a,b", "--y", "y", "--coef", "c.csv", "--fitted", "f.csv"}).status, 0);
    write("x.csv", "a,b\n0.3,0.4\n");
    write("design.csv", "a,b\n" + [&] {
        std::string rows;
        for (const auto& row : parse_csv(kSurfaceData).rows) rows += row.at(0) + "," + row.at(1) + "\n";
        return rows;
    }());
    const std::pair<std::vector<std::string>, std::string> evaluations[] = {
        {{"--se"}, "option --se is not taken by tpsplnev: the coefficients hold neither the responses"},
        {{"--level", "0.9"}, "option --level goes with --se"},
    };
    for (const auto& [extra, message] : evaluations) {
        std::vector<std::string> args = {"tpsplnev", "x.csv", "design.csv", "c.csv", "--x", "a,b", "--out", "o.csv"};
        args.insert(args.end(), extra.begin(), extra.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(contains(result.err, "korcurve: " + message)) << result.err;
        EXPECT_TRUE(contains(result.err, "usage: korcurve tpsplnev")) << result.err;
        EXPECT_FALSE(exists("o.csv"));
    }
    // The same call without them evaluates.
    EXPECT_EQ(run({"tpsplnev", "x.csv", "design.csv", "c.csv", "--x", "a,b", "--out", "o.csv"}).status, 0);
    EXPECT_TRUE(exists("o.csv"));
}

}  // namespace
