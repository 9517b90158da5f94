// End-to-end runs of the subcommands on the shipped examples: outputs against stored
// expectations, against facts they must satisfy, and against direct calls of the
// module with the matrices the options stand for.
#include <cmath>

#include "command_support.h"
#include "kor_test_support.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::column;
using cmdtest::contains;
using cmdtest::example;
using cmdtest::expected;
using cmdtest::parse_csv;
using cmdtest::same_csv;
using korhost::Matrix;

// Eleven values, so the gcv table of a run on this grid must have 11 rows. The stored tpspline
// expectations belong to this grid and hold only as long as it stays the same.
const char kLambdaGrid[] = "-4,-3.5,-3,-2.5,-2,-1.5,-1,-0.5,0,0.5,1";

// Reads numbers written by the command back into a host matrix.
Matrix matrix_of(const cmdtest::Csv& csv) {
    std::vector<double> values;
    // The width comes from the first row, so every row must have as many fields as that one. A
    // table without rows gives a 0 by 0 matrix.
    int32_t columns = csv.rows.empty() ? 0 : static_cast<int32_t>(csv.rows[0].size());
    for (const auto& row : csv.rows) {
        for (const auto& field : row) {
            // The field counts as missing until a number is read over it; "." is not parsed at all
            // and so stays missing.
            double v = korhost::missing_value();
            if (field != ".") cmdtest::is_number(field, &v);
            values.push_back(v);
        }
    }
    // The values lie row after row: two rows of three fields give six numbers, the first three
    // being row one.
    return Matrix::numeric(static_cast<int32_t>(csv.rows.size()), columns, values);
}

// Takes a full path. Files a test has written itself need path("c.csv"), while example() already
// gives one that can be read as it is.
Matrix read_matrix(const std::string& path) { return matrix_of(parse_csv(cmdtest::read_text(path))); }

// Compares without any tolerance, so it passes only if the digits in the CSV bring back the very
// double the module returned. A wrong shape ends this helper but not the calling test, which goes
// on to its next check.
void expect_same_bits(const Matrix& command, const Matrix& direct, const std::string& what) {
    ASSERT_EQ(command.rows, direct.rows) << what;
    ASSERT_EQ(command.columns, direct.columns) << what;
    for (size_t k = 0; k < direct.numbers.size(); ++k) {
        // A missing value goes through the file as ".", which keeps nothing of its bits, so two
        // missing values match by being missing and not by their pattern.
        EXPECT_TRUE(kortest::same_bits(command.numbers[k], direct.numbers[k]) ||
                    (korhost::is_missing_value(command.numbers[k]) && korhost::is_missing_value(direct.numbers[k])))
            << what << " element " << k << ": " << command.numbers[k] << " vs " << direct.numbers[k];
    }
}

// Each case runs one command line and compares every table it produces with a stored file. A new
// output of a command is covered by adding its pair to the case, with no change to the loop.
TEST_F(CommandTest, OutputsMatchTheStoredExpectations) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> outputs;  // produced ("-": stdout), expected
    };
    // The evaluating commands, splinev and tpsplnev, read the stored coefficients and not those an
    // earlier case wrote, so a change in a fit shows up in the fit's own case alone. The lambda
    // grid begins with a minus sign and is joined to its option by "=" here; the agreement test
    // below passes it as a separate argument, so both spellings are exercised.
    const std::vector<Case> cases = {
        {{"spline", example("noisy.csv"), "--smooth", "0.3", "--nout", "101"}, {{"-", "spline_smooth.csv"}}},
        {{"spline", example("noisy.csv"), "--delta", "0.25"}, {{"-", "spline_interp.csv"}}},
        {{"splinec", example("closed_curve.csv"), "--type", "periodic,parametric", "--nout", "200", "--out", "f.csv",
          "--coeff", "c.csv", "--ends", "e.csv"},
         {{"f.csv", "splinec_closed_fitted.csv"},
          {"c.csv", "splinec_closed_coeff.csv"},
          {"e.csv", "splinec_closed_ends.csv"}}},
        {{"splinev", expected("splinec_closed_coeff.csv"), "--nout", "9"}, {{"-", "splinev_closed.csv"}}},
        {{"tpspline", example("surface_x.csv"), example("surface_y.csv"), std::string("--lambda=") + kLambdaGrid,
          "--coef", "coef.csv", "--leverage", "leverage.csv", "--gcv", "gcv.csv", "--summary", "summary.csv"},
         {{"-", "tpspline_surface_fitted.csv"},
          {"coef.csv", "tpspline_surface_coef.csv"},
          {"leverage.csv", "tpspline_surface_leverage.csv"},
          {"gcv.csv", "tpspline_surface_gcv.csv"},
          {"summary.csv", "tpspline_surface_summary.csv"}}},
        {{"tpsplnev", example("surface_x.csv"), example("surface_x.csv"), expected("tpspline_surface_coef.csv")},
         {{"-", "tpsplnev_surface.csv"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        auto result = run(c.args);
        // A failed run ends the whole test, since its outputs may not be there to compare; a table
        // that differs is only recorded and the remaining ones are still checked.
        ASSERT_EQ(result.status, 0) << result.err;
        for (const auto& [produced, want] : c.outputs) {
            std::string text = produced == "-" ? result.out : read(produced);
            EXPECT_TRUE(same_csv(text, expected(want)));
        }
    }
}

TEST_F(CommandTest, InterpolatingSplinePassesThroughTheData) {
    // Without --smooth the spline interpolates. The step of 0.25 has to be the spacing of the
    // data's x, so that output row i falls on data row i and the two files can be compared row by
    // row.
    auto result = run({"spline", example("noisy.csv"), "--delta", "0.25"});
    ASSERT_EQ(result.status, 0) << result.err;
    auto fitted = parse_csv(result.out);
    auto data = parse_csv(cmdtest::read_text(example("noisy.csv")));
    EXPECT_EQ(fitted.header, (std::vector<std::string>{"x", "y"}));
    ASSERT_EQ(fitted.rows.size(), data.rows.size());
    auto x = column(fitted, 0), y = column(fitted, 1);
    auto data_x = column(data, 0), data_y = column(data, 1);
    for (size_t i = 0; i < x.size(); ++i) {
        // x is compared exactly: 0.25 is a power of two, so stepping by it brings no rounding
        // here. Only y, which comes out of the solve, gets a tolerance.
        EXPECT_EQ(x[i], data_x[i]) << i;
        EXPECT_NEAR(y[i], data_y[i], 1e-12 * 4) << i;
    }
}

TEST_F(CommandTest, SmoothingSplineOfCollinearPointsIsTheLine) {
    // Unevenly spaced points on y = 2 - 0.5 x: the line has no curvature and no
    // residual, so every smoothing parameter returns it.
    write("line.csv", "x,y\n0,2\n0.5,1.75\n1.5,1.25\n2,1\n3.5,0.25\n4,0\n6,-1\n");
    // From interpolation (0) to heavy smoothing (50). A parameter that wrongly pulled the fit away
    // from the data would show at 50 first.
    for (const char* smooth : {"0", "0.7", "50"}) {
        auto result = run({"spline", "line.csv", "--smooth", smooth, "--nout", "13"});
        ASSERT_EQ(result.status, 0) << result.err;
        auto fitted = parse_csv(result.out);
        ASSERT_EQ(fitted.rows.size(), 13u);
        auto x = column(fitted, 0), y = column(fitted, 1);
        for (size_t i = 0; i < x.size(); ++i) {
            // Thirteen points over 0 to 6 lie 6 / 12 = 0.5 apart, so point 12 is x = 6, where the
            // line gives 2 - 3 = -1, the last data row.
            EXPECT_NEAR(x[i], 0.5 * static_cast<double>(i), 1e-12) << smooth;
            EXPECT_NEAR(y[i], 2 - 0.5 * x[i], 1e-12) << smooth << " at " << x[i];
        }
    }
}

TEST_F(CommandTest, ClosedCurveComesBackToItsStartAndPassesThroughThePoints) {
    auto result = run({"splinec", example("closed_curve.csv"), "--type", "periodic,parametric", "--nout", "50",
                       "--coeff", "c.csv", "--ends", "e.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    auto curve = parse_csv(result.out);
    ASSERT_EQ(curve.rows.size(), 50u);
    auto cx = column(curve, 0), cy = column(curve, 1);
    // The first and last of the 50 points must both be (1.25, 0): the output covers the full
    // period and includes the closing point.
    EXPECT_NEAR(cx.front(), 1.25, 1e-12);
    EXPECT_NEAR(cy.front(), 0.0, 1e-12);
    EXPECT_NEAR(cx.back(), 1.25, 1e-12);
    EXPECT_NEAR(cy.back(), 0.0, 1e-12);
    // The curve is symmetric about the x axis and leaves (1.25, 0) straight upward.
    auto ends = column(parse_csv(read("e.csv")), 0);
    // The first entry of the ends table is the direction at the start as an angle in degrees, so
    // straight upward is 90 and not an infinite slope.
    EXPECT_NEAR(ends[0], 90.0, 1e-9);

    // Evaluated at its knots (the chord-length parameter), the curve gives the data.
    auto coeff = parse_csv(read("c.csv"));
    // One knot column and four cubic coefficients for each of the two coordinates: 1 + 2 * 4 = 9.
    // A plain y against x table has five.
    ASSERT_EQ(coeff.header.size(), 9u);
    std::string grid = "t\n";
    // The knots are copied as text, not parsed and printed again, so splinev gets exactly the
    // values that stand in c.csv and no end knot can slip outside the range.
    for (const auto& row : coeff.rows) grid += row[0] + "\n";
    write("knots.csv", grid);
    auto at_knots = run({"splinev", "c.csv", "--grid", "knots.csv"});
    ASSERT_EQ(at_knots.status, 0) << at_knots.err;
    auto points = parse_csv(at_knots.out);
    auto data = parse_csv(cmdtest::read_text(example("closed_curve.csv")));
    // One knot per data row, in the order of the data; the comparison by index below relies on it.
    ASSERT_EQ(points.rows.size(), data.rows.size());
    auto px = column(points, 0), py = column(points, 1), dx = column(data, 0), dy = column(data, 1);
    for (size_t i = 0; i < px.size(); ++i) {
        EXPECT_NEAR(px[i], dx[i], 1e-12) << i;
        EXPECT_NEAR(py[i], dy[i], 1e-12) << i;
    }
}

TEST_F(CommandTest, SplinevEvaluatesAGivenCubic) {
    // S(s) = 1 + 2s + 3s^2 + 4s^3 on [0, 1]; the last row gives the knot only.
    write("cubic.csv", "knot,a,b,c,d\n0,1,2,3,4\n1,0,0,0,0\n");
    // Nested form of the same cubic. At s = 0.5: 3 + 2 = 5, 2 + 2.5 = 4.5, 1 + 2.25 = 3.25, the
    // value the grid checks below expect.
    auto cubic = [](double s) { return 1 + s * (2 + s * (3 + s * 4)); };
    // Five points over [0, 1] and steps of 0.25 are the same grid, so both options must give the
    // same rows.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--nout", "5"}, {"--delta", "0.25"}}) {
        std::vector<std::string> line = {"splinev", "cubic.csv"};
        line.insert(line.end(), args.begin(), args.end());
        auto result = run(line);
        ASSERT_EQ(result.status, 0) << result.err;
        auto points = parse_csv(result.out);
        ASSERT_EQ(points.rows.size(), 5u) << args[0];
        auto x = column(points, 0), y = column(points, 1);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(x[i], 0.25 * static_cast<double>(i));
            // At x = 1 the expected value is 10, the end of the first row's cubic. The zeros in
            // the last row must not be taken for the value there.
            EXPECT_NEAR(y[i], cubic(x[i]), 1e-13);
        }
    }
    // A given grid: points outside the knots come back missing.
    write("grid.csv", "-1\n0.5\n2\n");
    auto result = run({"splinev", "cubic.csv", "--grid", "grid.csv", "--out", "points.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    // With --out the table goes to the file alone and standard output stays empty.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read("points.csv"), "x,y\n-1,.\n0.5,3.25\n2,.\n");
    // A grid with more columns: R's row names are no points, a column named x holds them;
    // two columns and neither named x are refused.  Each was read cell by cell before
    // (a row name and a point in turn).
    const std::pair<const char*, const char*> grids[] = {
        {"\"\",\"x\"\n\"1\",-1\n\"2\",0.5\n\"3\",2\n", nullptr},
        {"\"\",\"t\"\n\"a\",-1\n\"b\",0.5\n\"c\",2\n", nullptr},
        {"t,x\n7,-1\n8,0.5\n9,2\n", nullptr},
        {"a,b\n-1,0\n0.5,1\n2,2\n", "option --grid wide.csv: 2 columns and none named \"x\""},
    };
    for (const auto& grid : grids) {
        SCOPED_TRACE(grid.first);
        write("wide.csv", grid.first);
        auto wide = run({"splinev", "cubic.csv", "--grid", "wide.csv"});
        // A null message marks a grid that must be accepted. All three of those hold the points
        // -1, 0.5 and 2 in their second column, so one expected text serves them; a row name or
        // the t column read as a point would add or change rows.
        if (grid.second == nullptr) {
            ASSERT_EQ(wide.status, 0) << wide.err;
            EXPECT_EQ(wide.out, "x,y\n-1,.\n0.5,3.25\n2,.\n");
        } else {
            // Status 2 is for a choice on the command line that cannot be followed; faults in the
            // data or in a routine end with 1.
            EXPECT_EQ(wide.status, 2);
            EXPECT_TRUE(contains(wide.err, grid.second)) << wide.err;
        }
    }
}

TEST_F(CommandTest, ThinPlateResultsAgreeWithEachOther) {
    auto result = run({"tpspline", example("surface_x.csv"), example("surface_y.csv"), "--lambda", kLambdaGrid,
                       "--coef", "coef.csv", "--leverage", "leverage.csv", "--gcv", "gcv.csv", "--summary",
                       "summary.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The summary table goes to standard error too.
    EXPECT_TRUE(contains(result.err, "Summary of Tpspline Call")) << result.err;
    EXPECT_TRUE(contains(result.err, "Number of Observations")) << result.err;
    auto summary = parse_csv(read("summary.csv"));
    EXPECT_EQ(summary.header, (std::vector<std::string>{"label", "value"}));
    // Looks a value up by its label, so the order of the summary's rows does not matter. A label
    // that is absent or has no number records a failure and gives NaN, which then fails the
    // caller's comparison as well.
    auto value_of = [&](const std::string& label) {
        for (const auto& row : summary.rows) {
            double v;
            if (row[0] == label && cmdtest::is_number(row[1], &v)) return v;
        }
        ADD_FAILURE() << "no row " << label;
        return std::nan("");
    };
    EXPECT_EQ(value_of("Number of Observations"), 60);
    // One coefficient for each of the 60 design points and three for the plane under them
    // (constant, x1, x2): 60 + 3 = 63. The coefficient file must hold all of them.
    EXPECT_EQ(value_of("Number of Parameters"), 63);
    auto fitted = column(parse_csv(result.out), 0);
    auto leverage = column(parse_csv(read("leverage.csv")), 0);
    ASSERT_EQ(fitted.size(), 60u);
    EXPECT_EQ(column(parse_csv(read("coef.csv")), 0).size(), 63u);
    // One score for each value of kLambdaGrid, not just for the one chosen.
    EXPECT_EQ(column(parse_csv(read("gcv.csv")), 0).size(), 11u);
    // The leverages are the diagonal of the influence matrix A: they sum to tr(A).
    double trace = 0;
    for (double h : leverage) {
        EXPECT_GT(h, 0.0);
        EXPECT_LE(h, 1.0);
        trace += h;
    }
    // tr(I - A) = n - tr(A), so with 60 observations the summary's trace and the sum of the
    // leverages must add up to 60. This ties two separately written files together.
    EXPECT_NEAR(trace, 60 - value_of("Trace of (I-A)"), 1e-9);
    // Evaluating the fit at its own design points gives the fitted values.
    auto again = run({"tpsplnev", example("surface_x.csv"), example("surface_x.csv"), "coef.csv"});
    ASSERT_EQ(again.status, 0) << again.err;
    // The new points' coordinates come first, then the values.
    auto evaluated = parse_csv(again.out);
    EXPECT_EQ(evaluated.header, (std::vector<std::string>{"x1", "x2", "value"}));
    auto values = column(evaluated, 2);
    ASSERT_EQ(values.size(), fitted.size());
    // Not bit for bit: the values are summed anew from the coefficients, so rounding may differ
    // from the fit's own.
    for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], fitted[i], 1e-10) << i;
}

TEST_F(CommandTest, OptionsReachTheirArgumentPositions) {
    // What the command writes must be what the module returns for the matrices the
    // options stand for, bit for bit.
    korhost::Host& host = kortest::loaded_host();
    // The direct calls get their data from the same files the command reads, so a difference in
    // the results can only come from how the options are passed or the output is written.
    Matrix noisy = read_matrix(example("noisy.csv"));
    Matrix closed = read_matrix(example("closed_curve.csv"));
    {
        auto result = run({"spline", example("noisy.csv"), "--smooth", "0.3", "--delta", "0.5", "--type", "zero",
                           "--slope", "30,-20"});
        ASSERT_EQ(result.status, 0) << result.err;
        // The arguments go by position: data, smooth, delta, nout, type, slope. The nullopt keeps
        // the place of nout; without it "zero" would land fourth and the slopes fifth.
        auto direct = host.call("SPLINE", {noisy, Matrix::scalar(0.3), Matrix::scalar(0.5),
                                           std::nullopt, Matrix::text(1, 1, {"zero"}), Matrix::row({30, -20})});
        ASSERT_EQ(direct.code, 0);
        expect_same_bits(matrix_of(parse_csv(result.out)), direct.results[0], "spline");
        // The slope overrides the type: the module's note reaches standard error.
        EXPECT_TRUE(contains(result.err, "Note:The slope parameter will override the type paramter")) << result.err;
    }
    {
        auto result = run({"splinec", example("closed_curve.csv"), "--smooth", "0.01", "--nout", "40", "--type",
                           "periodic,parametric", "--coeff", "c.csv", "--ends", "e.csv"});
        ASSERT_EQ(result.status, 0) << result.err;
        // The command's words "periodic,parametric" must act like the module's short forms PE and
        // P, given as a row of two texts. Here delta is the one left out and 40 stands in fourth
        // place as nout.
        auto direct = host.call("SPLINEC", {closed, Matrix::scalar(0.01), std::nullopt, Matrix::scalar(40),
                                            Matrix::text(1, 2, {"PE", "P"})});
        ASSERT_EQ(direct.code, 0);
        // Without --out the fitted points are on standard output. The module returns fitted, coeff
        // and ends in this order, so mixing up two output options would fail here.
        expect_same_bits(matrix_of(parse_csv(result.out)), direct.results[0], "fitted");
        expect_same_bits(read_matrix(path("c.csv")), direct.results[1], "coeff");
        expect_same_bits(read_matrix(path("e.csv")), direct.results[2], "ends");
    }
    {
        auto result = run({"tpspline", example("surface_x.csv"), example("surface_y.csv"), "--lambda", "-2.5",
                           "--coef", "coef.csv", "--leverage", "lev.csv", "--gcv", "gcv.csv"});
        ASSERT_EQ(result.status, 0) << result.err;
        // A single lambda is still passed as a column, here with one row, the form a list of them
        // would have.
        auto direct = host.call("TPSPLINE", {read_matrix(example("surface_x.csv")),
                                             read_matrix(example("surface_y.csv")), Matrix::column({-2.5})});
        ASSERT_EQ(direct.code, 0);
        expect_same_bits(matrix_of(parse_csv(result.out)), direct.results[0], "fitted");
        expect_same_bits(read_matrix(path("coef.csv")), direct.results[1], "coef");
        expect_same_bits(read_matrix(path("lev.csv")), direct.results[2], "leverage");
        // The scores beside the log10(n*lambda) they were computed for.
        Matrix gcv = read_matrix(path("gcv.csv"));
        ASSERT_EQ(gcv.columns, 2);
        EXPECT_EQ(gcv.numbers[0], -2.5);
        // The command adds the lambda column itself; the module returns the scores alone. With one
        // lambda, numbers[0] is the lambda and numbers[1] its score.
        expect_same_bits(Matrix::column({gcv.numbers[1]}), direct.results[3], "gcv");
    }
}

TEST_F(CommandTest, MissingValuesFromCsvReachTheModule) {
    // A missing y, written as "." or as an empty field, with --na fail: message 98, exit
    // status 1.
    for (const char* row : {"2,.", "2,"}) {
        // Both spellings must end in the same refusal. The bad row is neither first nor last, so
        // it cannot be confused with a header or the end of the file.
        write("data.csv", std::string("x,y\n0,1\n1,2\n") + row + "\n3,1\n");
        auto result = run({"spline", "data.csv", "--na", "fail"});
        EXPECT_EQ(result.status, 1) << row;
        EXPECT_TRUE(contains(result.err, "SPLINE: missing values are not allowed here.")) << result.err;
        EXPECT_TRUE(contains(result.err, "SPLINE failed with return code 101")) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // A missing weight counts as weight 0: the row is dropped, as if it were not there.
    write("weighted.csv", "x,y,w\n0,1,1\n1,2,.\n2,0,1\n3,1,\n4,3,1\n5,2,1\n");
    write("kept.csv", "x,y,w\n0,1,1\n2,0,1\n4,3,1\n5,2,1\n");
    auto weighted = run({"spline", "weighted.csv", "--smooth", "0.5", "--nout", "11"});
    auto kept = run({"spline", "kept.csv", "--smooth", "0.5", "--nout", "11"});
    ASSERT_EQ(weighted.status, 0) << weighted.err;
    ASSERT_EQ(kept.status, 0) << kept.err;
    // The rows at x = 1 and x = 3 drop out, which leaves those of kept.csv. Both lie inside the
    // range, so each run spans 0 to 5 and its 11 points are 0.5 apart; the outputs can then be
    // compared as text.
    EXPECT_EQ(weighted.out, kept.out);
    // A missing grid point for SPLINEV.
    write("cubic.csv", "0,1,2,3,4\n1,0,0,0,0\n");
    write("grid.csv", "x\n0\n.\n1\n");
    auto grid = run({"splinev", "cubic.csv", "--grid", "grid.csv"});
    // A missing grid point is an error of the whole call, unlike a point outside the knots, which
    // only comes back as ".".
    EXPECT_EQ(grid.status, 1);
    EXPECT_TRUE(contains(grid.err, "The second argument contains missing values")) << grid.err;
    EXPECT_TRUE(contains(grid.err, "SPLINEV failed with return code 17")) << grid.err;
    // A missing response for TPSPLINE.
    write("x.csv", "0\n1\n2\n3\n4\n");
    write("y.csv", "1\n2\n\n1\n0\n");
    // The empty third line of y.csv has to count as a row with a missing value. If it were
    // skipped, four responses would face five design points and the message would be the one about
    // the number of rows.
    auto thin = run({"tpspline", "x.csv", "y.csv"});
    EXPECT_EQ(thin.status, 1);
    EXPECT_TRUE(contains(thin.err, "TPSPLINE: missing values are not allowed here.")) << thin.err;
}

TEST_F(CommandTest, RoutineErrorsGiveTheRoutineCodeAndText) {
    write("one.csv", "1\n5\n");
    write("cubic.csv", "0,1,2,3,4\n1,0,0,0,0\n");
    write("x.csv", "0\n1\n2\n3\n");
    write("y3.csv", "0\n1\n2\n");
    write("coef.csv", "1\n2\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> err;  // lines expected on standard error
    };
    // Each line breaks one rule of a routine: one column where two are needed, a slope without its
    // partner, three responses for four design rows, two coefficients for four design points. The
    // routine's own return code appears only in the text; the exit status is 1 for all of them.
    const std::vector<Case> cases = {
        {{"spline", "one.csv", "--out", "never.csv"},
         {"SPLINE: the data matrix one must have 2 or 3 columns (x, y and an optional weight).",
          "korcurve: SPLINE failed with return code 101"}},
        {{"spline", example("noisy.csv"), "--nout", "0.5"},
         {"SPLINE: an argument has the wrong shape or an invalid value.", "korcurve: SPLINE failed with return code 11"}},
        {{"splinec", example("noisy.csv"), "--slope", "30"},
         {"SPLINEC: an argument has the wrong shape or an invalid value.",
          "korcurve: SPLINEC failed with return code 11"}},
        {{"spline", example("closed_curve.csv"), "--type", "periodic,parametric", "--slope", "0,0", "--delta", "0"},
         {"korcurve: SPLINE failed with return code 11"}},
        {{"splinev", "cubic.csv", "--nout", "1"},
         {"SPLINEV: an argument value is outside its domain.", "korcurve: SPLINEV failed with return code 19"}},
        {{"tpspline", "x.csv", "y3.csv"},
         {"TPSPLINE: the response must have as many rows as the design matrix.",
          "korcurve: TPSPLINE failed with return code 101"}},
        {{"tpsplnev", "x.csv", "x.csv", "coef.csv"},
         {"TPSPLNEV: the number of coefficients does not fit the design points.",
          "korcurve: TPSPLNEV failed with return code 101"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        auto result = run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        // The line break is part of what is looked for, so "return code 11" cannot match a longer
        // code that merely starts with 11.
        for (const auto& line : c.err) EXPECT_TRUE(contains(result.err, line + "\n")) << result.err;
    }
    // Only the first case names this file; a failed call must not leave an output behind, not even
    // an empty one.
    EXPECT_FALSE(exists("never.csv"));
}

TEST_F(CommandTest, WarningsOfASuccessfulCallGoToStandardError) {
    // x out of order in a script, which calls the routine by its own rule: message 92,
    // and the fit goes on as a parametric curve.  (The spline subcommand sorts the rows.)
    write("zigzag.kor", "d = {1 0, 3 1, 2 2};\ncall SPLINE(f, d, , , 4);\nwrite(f, \"f.csv\", {\"x\" \"y\"});\n");
    // In the script's call the two empty places are smooth and delta, and 4 is nout, the number of
    // points asked for.
    auto result = run({"run", "zigzag.kor"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "SPLINE: x is not increasing; the data are fitted as a parametric curve."))
        << result.err;
    auto curve = parse_csv(read("f.csv"));
    ASSERT_EQ(curve.rows.size(), 4u);
    // The curve must run through the rows in the order given, from (1, 0) to (2, 2). Had the rows
    // been sorted by x, it would end at (3, 1).
    EXPECT_EQ(curve.rows.front(), (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(curve.rows.back(), (std::vector<std::string>{"2", "2"}));
}

}  // namespace
