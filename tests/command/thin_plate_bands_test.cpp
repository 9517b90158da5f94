// Standard errors and bands of tpspline --se at the data rows, against an independent
// dense solve of the thin-plate problem (tests/tps/tps_oracle.h): se^2 must be
// sigma^2 A_ii, A the n x n influence matrix and sigma^2 = RSS / tr(I - A) of that
// solve, also at replicated design points; and every refusal exits 2 and writes nothing.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "command_support.h"
#include "tps/tps_oracle.h"

namespace {

using cmdtest::column;
using cmdtest::CommandTest;
using cmdtest::contains;
using cmdtest::parse_csv;

// Two variables, 14 rows; the last two rows share their design point.
const char kData[] =
    "a,b,y\n"
    "0.2390,0.5442,0.6154\n0.3696,0.6040,0.5391\n0.1027,0.7556,0.8467\n0.8375,0.7905,1.5214\n"
    "0.6105,0.8218,1.1393\n0.5935,0.8649,1.2273\n0.2975,0.9108,0.9977\n0.4627,0.9144,1.1340\n"
    "0.0519,0.1693,0.1969\n0.6738,0.8467,1.3109\n0.9212,0.4436,1.2891\n0.7426,0.6303,1.2434\n"
    "0.5,0.5,1.0\n0.5,0.5,1.2\n";

// The value of a summary row, by its label.
double summary_value(const cmdtest::Csv& summary, const std::string& label) {
    for (const auto& row : summary.rows) {
        if (row.at(0) == label) return std::stod(row.at(1));
    }
    ADD_FAILURE() << "no summary row " << label;
    return std::nan("");
}

TEST_F(CommandTest, ThinPlateStandardErrorsMatchTheDenseInfluenceMatrix) {
    write("d.csv", kData);
    const auto data = parse_csv(kData);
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
        const double n_lambda = n * summary_value(parse_csv(read("s.csv")), "GCV Estimate of Lambda");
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

TEST_F(CommandTest, ThinPlateBandsRefusals) {
    write("d.csv", kData);
    struct Case {
        std::vector<std::string> args;
        std::string message;
        std::string usage;
    };
    const std::vector<std::string> fit = {"tpspline", "d.csv", "--x", "a,b", "--y", "y", "--fitted", "o.csv"};
    const Case cases[] = {
        {{"--se", "--at", "d.csv", "--out", "o.csv"}, "option --se gives standard errors at the data rows only",
         "tpspline"},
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
        for (const auto& row : parse_csv(kData).rows) rows += row.at(0) + "," + row.at(1) + "\n";
        return rows;
    }());
    const std::pair<std::vector<std::string>, std::string> evaluations[] = {
        {{"--se"}, "option --se gives standard errors at the data rows only"},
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
