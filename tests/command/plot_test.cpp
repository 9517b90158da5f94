// Plots of every kind, rendered with a real SVG renderer, and the built-in demo.
#include "command_support.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::contains;
using cmdtest::count_of;
using cmdtest::example;

// Each case asserts the exit status first, since a failed run may leave no plot to read. Substring
// counts then pin what was drawn, and renders() catches a file that holds the right fragments but
// is not a valid picture.
TEST_F(CommandTest, SplinePlotsRender) {
    auto open = run({"spline", example("noisy.csv"), "--smooth", "0.3", "--plot", "open.svg", "--out", "f.csv"});
    ASSERT_EQ(open.status, 0) << open.err;
    std::string svg = read("open.svg");
    EXPECT_TRUE(contains(svg, "<polyline")) << "the curve";
    // The count is exact, so a dropped or doubled data point fails, as would a curve drawn with
    // circle markers.
    EXPECT_EQ(count_of(svg, "<circle"), 41u + 1u) << "41 data points and the legend's mark";
    EXPECT_TRUE(contains(svg, "SPLINE fit of noisy.csv"));
    // A path whose data ends in Z joins its last point to its first, so an open fit must have none
    // and the closed one below exactly one.
    EXPECT_FALSE(contains(svg, "Z\"/>"));
    EXPECT_TRUE(renders(path("open.svg")));

    // A periodic parametric fit is drawn as one closed path.
    auto closed = run({"splinec", example("closed_curve.csv"), "--type", "periodic,parametric", "--plot", "closed.svg",
                       "--out", "f.csv"});
    ASSERT_EQ(closed.status, 0) << closed.err;
    EXPECT_EQ(count_of(read("closed.svg"), "Z\"/>"), 1u);
    EXPECT_TRUE(renders(path("closed.svg")));
}

TEST_F(CommandTest, ThinPlatePlotsRender) {
    // One variable: the fitted curve through the data.
    auto data = cmdtest::parse_csv(cmdtest::read_text(example("noisy.csv")));
    // The two columns go into separate files, one for the design and one for the response. Values
    // are copied as text, so nothing is rounded, and row k of one file belongs to row k of the
    // other.
    std::string x = "x\n", y = "y\n";
    for (const auto& row : data.rows) {
        x += row[0] + "\n";
        y += row[1] + "\n";
    }
    write("x1.csv", x);
    write("y1.csv", y);
    auto one = run({"tpspline", "x1.csv", "y1.csv", "--plot", "one.svg", "--fitted", "f.csv"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(contains(read("one.svg"), "thin-plate fit"));
    EXPECT_TRUE(renders(path("one.svg")));

    // Two variables with a lambda grid: the shaded surface and the GCV panel.
    auto two = run({"tpspline", example("surface_x.csv"), example("surface_y.csv"), "--lambda", "-4,-3,-2,-1,0",
                    "--plot", "two.svg", "--fitted", "f.csv"});
    ASSERT_EQ(two.status, 0) << two.err;
    std::string svg = read("two.svg");
    // 48 x 48 cells make 2304 rectangles; the check is a lower bound because any other rectangle
    // in the picture is counted too.
    EXPECT_GE(count_of(svg, "<rect"), 48u * 48u) << "the shaded cells";
    EXPECT_TRUE(contains(svg, "GCV score"));
    EXPECT_TRUE(contains(svg, "log10(n lambda)"));
    EXPECT_TRUE(contains(svg, "stroke-dasharray")) << "the chosen lambda";
    EXPECT_TRUE(renders(path("two.svg")));

    // Without a grid there is no GCV panel.
    auto plain = run({"tpspline", example("surface_x.csv"), example("surface_y.csv"), "--plot", "plain.svg",
                      "--fitted", "f.csv"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(contains(read("plain.svg"), "GCV score"));
    EXPECT_TRUE(renders(path("plain.svg")));

    // Three variables cannot be drawn: said before anything is fitted.
    write("x3.csv", "0,0,0\n1,0,0\n0,1,0\n0,0,1\n1,1,1\n");
    write("y3.csv", "0\n1\n2\n3\n4\n");
    auto three = run({"tpspline", "x3.csv", "y3.csv", "--plot", "three.svg"});
    EXPECT_EQ(three.status, 1);
    // Comparing the whole of stderr, not a part, shows that no note or fit output came before the
    // refusal.
    EXPECT_EQ(three.err, "korcurve: --plot draws fits of one or two variables; the design has 3 columns\n");
    EXPECT_EQ(three.out, "");
    EXPECT_FALSE(exists("three.svg"));
}

TEST_F(CommandTest, ScriptPlotsRender) {
    // The angles are k/40 of a full turn for k = 0 to 40, so curve has 41 rows, from (1, 0) round
    // to (1, 0) again. In double precision the last sine is about -2e-16, so the ends agree only
    // to rounding. The point ". 2" has a missing x, and a doubled quote inside a script string
    // stands for one.
    write("p.kor", R"(
a = (0:40) / 40 * 6.283185307179586;
curve = t(cos(a) // sin(a) * 0.5);
plot("both.svg", {0 0, 1 1, . 2}, curve, "Title with <markup> & ""quotes""");
plot("curve_only.svg", {}, curve);
plot("points_only.svg", {0 0, 1 1, 2 0.5});
)");
    auto result = run({"run", "p.kor"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Unescaped, "<markup>" would open an element that is never closed and the SVG would not
    // parse.
    EXPECT_TRUE(contains(read("both.svg"), "Title with &lt;markup&gt; &amp; &quot;quotes&quot;"));
    EXPECT_EQ(count_of(read("curve_only.svg"), "Z\"/>"), 1u) << "the circle is closed";
    for (const char* svg : {"both.svg", "curve_only.svg", "points_only.svg"}) EXPECT_TRUE(renders(path(svg))) << svg;

    // Commas separate rows, so {1, 2, 3} is a 3 x 1 column; the error position 1:1 is the start of
    // the call, not of the argument.
    write("bad.kor", "plot(\"x.svg\", {1, 2, 3});\n");
    auto bad = run({"run", "bad.kor"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "bad.kor:1:1: error: plot: argument 2 must have two columns (x, y), not 3 x 1\n");
}

TEST_F(CommandTest, DemoRunsOnTheShippedExamples) {
    // No subcommand is given, only an option, and the demo still runs; the last case names it
    // explicitly.
    auto result = run({"--plots", "plots"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* part : {"1. Smoothing spline of noisy data", "2. Closed periodic parametric curve",
                             "3. Thin-plate surface with GCV", "Summary of Tpspline Call", "Number of Observations",
                             "GCV Estimate of Lambda",
                             "Plots written to plots: smoothing.svg closed_curve.svg surface.svg"}) {
        EXPECT_TRUE(contains(result.out, part)) << part << "\n" << result.out;
    }
    for (const char* svg : {"plots/smoothing.svg", "plots/closed_curve.svg", "plots/surface.svg"}) {
        EXPECT_TRUE(renders(path(svg))) << svg;
    }
    // The default folder, named in the output.
    auto plain = run({});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(contains(plain.out, "Plots written to korcurve-demo:"));
    EXPECT_TRUE(exists("korcurve-demo/surface.svg"));

    // Without its sample data every part fails, and says why.
    auto missing = run({"demo", "--examples", path("nothing"), "--plots", "p2"});
    EXPECT_EQ(missing.status, 1);
    // Three messages, one for each part, show that a part that fails does not stop the ones after
    // it, while the exit status still reports the failure.
    EXPECT_EQ(count_of(missing.err, "korcurve: cannot read "), 3u) << missing.err;
}

}  // namespace
