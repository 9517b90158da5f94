// Plots of scatter fits: the curve over the points, large data thinned with the legend
// saying so, and the title giving S and df to 4 significant digits.
#include <cmath>
#include <cstdio>
#include <string>

#include "command_support.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::contains;
using cmdtest::count_of;

TEST_F(CommandTest, TheCurveIsDrawnOverThePointsAndLargeDataAreThinned) {
    std::string text = "x,y\n";
    const int rows = 50000;
    // The second sine moves on 7.3 radians a row, so it acts as repeatable noise about the slow
    // first one.
    for (int i = 0; i < rows; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%d,%.6f\n", i, std::sin(i * 1e-4) + 0.1 * std::sin(i * 7.3));
        text += line;
    }
    write("big.csv", text);
    auto fit = run({"spline", "big.csv", "--smooth", "1e6", "--plot", "big.svg", "--out", "f.csv"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const std::string svg = read("big.svg");
    // 50,000 rows in steps of 3: 16,667 points and the legend's mark.
    EXPECT_EQ(count_of(svg, "<circle"), 16667u + 1u);
    EXPECT_TRUE(contains(svg, "data: 1 row in 3 of 50000")) << "the legend says the points are a subset";
    const size_t curve = svg.find("<polyline");
    ASSERT_NE(curve, std::string::npos);
    // SVG paints in document order, so a later polyline lies on top of the circles. With no circle
    // at all, find gives npos, the largest size_t, and this check fails as well.
    EXPECT_GT(curve, svg.find("<circle")) << "the curve comes after the points";
    EXPECT_LT(svg.size(), 3000000u);
    EXPECT_TRUE(renders(path("big.svg")));
}

TEST_F(CommandTest, ThePlotTitleGivesSmoothAndDfToFourDigits) {
    auto fit = run({"spline", cmdtest::example("noisy.csv"), "--smooth", "0.3", "--plot", "fit.svg", "--out", "f.csv"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const size_t at = fit.err.find(" df=");
    ASSERT_NE(at, std::string::npos) << fit.err;
    char df[32];
    // The expected text comes from the df printed on standard error, rounded here, so title and
    // message must agree and no df is fixed in the test. The 4 skips " df=", and stod stops at the
    // first character after the number.
    std::snprintf(df, sizeof df, "%.4g", std::stod(fit.err.substr(at + 4)));
    EXPECT_TRUE(contains(read("fit.svg"), std::string("smooth = 0.3, df = ") + df)) << df;
    auto chosen = run({"spline", cmdtest::example("noisy.csv"), "--smooth", "gcv", "--plot", "gcv.svg", "--out",
                       "f.csv"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    const size_t s_at = chosen.err.find("smooth=");
    char smooth[32];
    std::snprintf(smooth, sizeof smooth, "%.4g", std::stod(chosen.err.substr(s_at + 7)));
    // S is compared digit for digit here; for df just the label is checked, since the fixed-S run
    // above has compared its value.
    EXPECT_TRUE(contains(read("gcv.svg"), std::string("GCV smooth = ") + smooth + ", df = ")) << smooth;
}

}  // namespace
