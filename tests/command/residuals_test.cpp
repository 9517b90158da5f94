// Residuals: the residual plot of tpspline (against each design variable and the fitted
// values), drawn from y - fitted of the routine's own results, and a valid SVG.
#include <string>
#include <vector>

#include "command_support.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::contains;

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
