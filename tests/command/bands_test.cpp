// Standard errors and bands (--se, --level) through the command: at the data they must
// agree with what the smoothing line reports by its own computation (the leverages sum
// to df, se^2 = sigma^2 A_ii / w with sigma^2 = RSS / (n - df)), the bands are the fit
// -+ z se at the level's quantile, the values at any points agree with those at the
// data on the same x, the plot draws the band, and every refusal exits 2 and writes
// nothing.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "command_support.h"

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
