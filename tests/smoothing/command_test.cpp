// The command's automatic smooth value: the report line, the curve (SPLINE's own at the
// chosen value, to the bit), the plot, the script functions and the refusals.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <regex>

#include "command/command_support.h"
#include "smoothing_cases.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::contains;

std::string csv_of(const smtest::DataCase& c) {
    std::string text = c.columns == 3 ? "x,y,w\n" : "x,y\n";
    char field[64];
    for (int64_t r = 0; r < c.rows(); ++r) {
        for (int32_t k = 0; k < c.columns; ++k) {
            const double v = c.data[r * c.columns + k];
            if (korhost::is_missing_value(v)) {
                text += ".";
            } else {
                text.append(field, std::to_chars(field, field + sizeof field, v).ptr);
            }
            text += k + 1 < c.columns ? "," : "\n";
        }
    }
    return text;
}

struct Report {
    bool found = false;
    std::string smooth;
    double values[4] = {};
};

// The one "smoothing:" line of standard error, its numbers in shortest round-trip form.
Report report_of(const std::string& err) {
    static const std::regex line("^smoothing: smooth=(\\S+) df=(\\S+) gcv=(\\S+) rss=(\\S+)( lambda=\\S+)?$");
    Report report;
    size_t start = 0;
    int lines = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        const std::string text = err.substr(start, end - start);
        std::smatch m;
        if (text.rfind("smoothing:", 0) == 0) {
            ++lines;
            if (std::regex_match(text, m, line)) {
                report.found = true;
                report.smooth = m[1];
                for (int k = 0; k < 4; ++k) {
                    const std::string field = m[k + 1];
                    double v = 0.0;
                    std::from_chars(field.data(), field.data() + field.size(), v);
                    char back[64];
                    EXPECT_EQ(std::string(back, std::to_chars(back, back + 64, v).ptr), field);
                    report.values[k] = v;
                }
            }
        }
        start = end + 1;
    }
    EXPECT_EQ(lines, 1) << err;
    return report;
}

struct CurveCase {
    std::string name;
    smtest::DataCase data;
    std::vector<std::string> options;
};

std::vector<CurveCase> curve_cases() {
    using namespace smtest;
    DataCase periodic = ordinary_case("periodic", 40, 8, Ends::periodic, true);
    return {
        {"gcv", ordinary_case("natural", 80, 1, Ends::natural, false), {"--smooth", "gcv"}},
        {"df", awkward_weights_case(), {"--smooth=df=7.5"}},
        {"periodic", periodic, {"--smooth", "gcv", "--type", "periodic"}},
        {"closed_curve", curve_case("closed", 50, 10, Ends::periodic), {"--smooth", "GCV", "--type", "periodic,parametric"}},
        {"slopes", clamped_case("slopes", 40, 6, 20.0, -35.0), {"--smooth", "df=6", "--slope", "20,-35"}},
    };
}

TEST_F(CommandTest, ChosenCurveIsSplinesOwnAtTheReportedValue) {
    for (const auto& c : curve_cases()) {
        SCOPED_TRACE(c.name);
        write("data.csv", csv_of(c.data));
        for (const std::string routine : {"spline", "splinec"}) {
            std::vector<std::string> args = {routine, "data.csv", "--out", "chosen.csv", "--nout", "57"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            if (routine == "splinec") args.insert(args.end(), {"--coeff", "chosen_coeff.csv"});
            const auto chosen = run(args);
            ASSERT_EQ(chosen.status, 0) << chosen.err;
            const Report report = report_of(chosen.err);
            ASSERT_TRUE(report.found) << chosen.err;
            if (contains(c.options.back(), "df=")) {
                const double target = c.name == "df" ? 7.5 : 6.0;
                EXPECT_NEAR(report.values[1], target, 1e-8 * target);
            }
            // The same call with the reported value as a number gives the same files.
            for (auto& arg : args) {
                if (arg == "gcv" || arg == "GCV" || contains(arg, "df=")) {
                    arg = arg.rfind("--smooth=", 0) == 0 ? "--smooth=" + report.smooth : report.smooth;
                }
                if (arg == "chosen.csv") arg = "given.csv";
                if (arg == "chosen_coeff.csv") arg = "given_coeff.csv";
            }
            const auto given = run(args);
            ASSERT_EQ(given.status, 0) << given.err;
            EXPECT_EQ(read("chosen.csv"), read("given.csv"));
            if (routine == "splinec") {
                EXPECT_EQ(read("chosen_coeff.csv"), read("given_coeff.csv"));
            }
        }
    }
}

// An end angle of 1e16 degrees is 280 degrees (1e16 = 27777777777777 * 360 + 280): the
// choice must see the tangent SPLINE then uses, so it picks what it picks at 280.
TEST_F(CommandTest, HugeEndAngleChoosesWithSplinesTangent) {
    write("curve.csv", csv_of(smtest::curve_case("open", 40, 12, smtest::Ends::clamped)));
    std::string smooth[2];
    const char* angles[2] = {"1e16,-1e16", "280,-280"};
    for (int k = 0; k < 2; ++k) {
        const std::string out = "chosen" + std::to_string(k) + ".csv";
        const auto chosen = run({"spline", "curve.csv", "--type", "parametric", "--slope", angles[k],
                                 "--smooth", "gcv", "--out", out});
        ASSERT_EQ(chosen.status, 0) << chosen.err;
        const Report report = report_of(chosen.err);
        ASSERT_TRUE(report.found) << chosen.err;
        smooth[k] = report.smooth;
    }
    EXPECT_EQ(smooth[0], smooth[1]);
    EXPECT_TRUE(read("chosen0.csv") == read("chosen1.csv")) << "the chosen curves differ";
}

TEST_F(CommandTest, GcvPlotShowsTheScoreAndTheChoice) {
    write("data.csv", csv_of(smtest::ordinary_case("natural", 60, 1, smtest::Ends::natural, false)));
    const auto result = run({"spline", "data.csv", "--smooth", "gcv", "--gcv-plot", "gcv.svg", "--out", "f.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Report report = report_of(result.err);
    const std::string svg = read("gcv.svg");
    EXPECT_TRUE(contains(svg, "log10(smooth)"));
    EXPECT_TRUE(contains(svg, "chosen: smooth=" + report.smooth));
    EXPECT_TRUE(renders(path("gcv.svg")));
    // Only with an automatic choice.
    const auto refused = run({"spline", "data.csv", "--smooth", "0.5", "--gcv-plot", "g.svg"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(exists("g.svg"));
}

TEST_F(CommandTest, BadInputNamesTheCauseAndWritesNothing) {
    struct Bad {
        std::string name;
        std::string csv;
        std::vector<std::string> options;
        std::string message;
    };
    const std::vector<Bad> cases = {
        {"three_rows", "x,y\n0,1\n1,2\n2,1\n", {"--smooth", "gcv"},
         "only 3 rows have a usable weight; choosing the smooth value needs at least 4"},
        {"weights_missing", "x,y,w\n0,1,.\n1,2,.\n2,1,.\n3,4,.\n4,2,.\n", {"--smooth", "gcv"},
         "no row has a usable weight"},
        {"df_too_large", "x,y\n0,1\n1,2\n2,1\n3,4\n4,2\n", {"--smooth", "df=5"},
         "the df target 5 is out of range: it must lie strictly between 2"},
        {"df_too_small", "x,y\n0,1\n1,2\n2,1\n3,4\n4,2\n", {"--smooth", "df=2"}, "out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("bad.csv", c.csv);
        std::vector<std::string> args = {"spline", "bad.csv", "--out", "fit.csv", "--gcv-plot", "gcv.svg"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        EXPECT_FALSE(contains(result.err, "smoothing: smooth=")) << result.err;
        EXPECT_FALSE(exists("fit.csv"));
        EXPECT_FALSE(exists("gcv.svg"));
        EXPECT_EQ(result.out, "");
    }
}

// S scales with the cube of x's unit and SPLINE smooths only above 1.11e-16, so in small
// units of x the range of S the search may use ends before interpolation.  The same
// twelve points of a wave in five units: where the range is whole the choice does not
// depend on the unit (df the same, S scaled by the cube); where V is lowest at the
// smallest S the choice is refused, and where most of the df range lies below it the
// choice comes with a note.
TEST_F(CommandTest, GcvChoiceInSmallUnitsOfXIsTheSameOrRefused) {
    const double wave[12] = {0.1, 0.9, 0.8, 0.2, -0.7, -1.1, -0.2, 0.6, 1.0, 0.5, -0.4, -0.9};
    struct Unit {
        const char* text;
        double factor;
        int status;
        const char* message;  // part of standard error, or "" for a clean choice
    };
    const std::vector<Unit> units = {
        {"1", 1.0, 0, ""},
        {"1e-3", 1e-3, 0, ""},
        {"1e-5", 1e-5, 1, "the GCV choice needs a smooth value below the smallest smooth value SPLINE smooths with"},
        {"1e-6", 1e-6, 0, "korcurve: note: the search ends at the smallest smooth value SPLINE smooths with"},
        {"1e-9", 1e-9, 1, "measure x in larger units"},
    };
    double unit_df = 0.0, unit_smooth = 0.0;
    for (const Unit& u : units) {
        SCOPED_TRACE(u.text);
        std::string csv = "x,y\n";
        for (int i = 0; i < 12; ++i) {
            char field[64];
            csv.append(field, std::to_chars(field, field + sizeof field, i * u.factor).ptr);
            csv += ",";
            csv.append(field, std::to_chars(field, field + sizeof field, wave[i]).ptr);
            csv += "\n";
        }
        write("wave.csv", csv);
        const auto result = run({"spline", "wave.csv", "--smooth", "gcv", "--out", "fit.csv"});
        EXPECT_EQ(result.status, u.status) << result.err;
        EXPECT_TRUE(contains(result.err, u.message)) << result.err;
        if (u.status != 0) {
            EXPECT_FALSE(exists("fit.csv"));
            continue;
        }
        const Report report = report_of(result.err);
        ASSERT_TRUE(report.found) << result.err;
        if (u.factor == 1.0) {
            unit_smooth = report.values[0];
            unit_df = report.values[1];
            EXPECT_GT(unit_df, 11.99);  // the wave has no noise: GCV goes to interpolation
        } else if (*u.message == '\0') {
            EXPECT_NEAR(report.values[1], unit_df, 1e-6 * unit_df);
            EXPECT_NEAR(report.values[0], unit_smooth * u.factor * u.factor * u.factor,
                        1e-3 * unit_smooth * u.factor * u.factor * u.factor);
        }
        if (*u.message == '\0') {
            EXPECT_FALSE(contains(result.err, "smallest smooth value")) << result.err;
        }
        std::filesystem::remove(path("fit.csv"));
    }
}

// SPLINE interpolates for smooth values up to 1.11e-16: a value above 0 in that range
// gives the interpolating curve, to the bit, and says so; 0 asks for it and gets no note.
TEST_F(CommandTest, SmoothValueTooSmallToSmoothInterpolatesWithANote) {
    write("data.csv", "x,y\n0,0.1\n1e-5,0.9\n2e-5,0.8\n3e-5,0.2\n4e-5,-0.7\n");
    const auto interpolating = run({"spline", "data.csv", "--smooth", "0", "--out", "zero.csv"});
    ASSERT_EQ(interpolating.status, 0) << interpolating.err;
    EXPECT_FALSE(contains(interpolating.err, "note")) << interpolating.err;
    const auto tiny = run({"spline", "data.csv", "--smooth", "1e-16", "--out", "tiny.csv"});
    ASSERT_EQ(tiny.status, 0) << tiny.err;
    EXPECT_TRUE(contains(tiny.err, "korcurve: note: SPLINE smooths only with smooth values above "
                                   "1.110223024625157e-16; at 1e-16 the curve interpolates"))
        << tiny.err;
    EXPECT_EQ(read("tiny.csv"), read("zero.csv"));
}

// Three points are too few to choose a smooth value but enough for a smoothing fit: a
// given value still reports its criterion (against the dense model) and its bands.
TEST_F(CommandTest, GivenSmoothValueOnThreePointsReportsItsCriterion) {
    write("three.csv", "x,y\n1,1\n4,5\n5,1\n");
    const smtest::OracleRows rows{{1.0, 4.0, 5.0}, {1.0, 5.0, 1.0}, {1.0, 1.0, 1.0}};
    const double no_slopes[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    for (const char* smooth : {"1", "100"}) {
        SCOPED_TRACE(smooth);
        const auto result = run({"spline", "three.csv", "--smooth", smooth, "--se", "--nout", "5", "--out", "f.csv"});
        ASSERT_EQ(result.status, 0) << result.err;
        const Report report = report_of(result.err);
        ASSERT_TRUE(report.found) << result.err;
        const smtest::OracleResult dense =
            smtest::oracle_fit(rows, false, smtest::Ends::natural, std::stod(smooth), no_slopes);
        EXPECT_NEAR(report.values[1], dense.df, 1e-12 * dense.df);
        EXPECT_NEAR(report.values[2], dense.gcv, 1e-10 * dense.gcv);
        EXPECT_NEAR(report.values[3], dense.rss, 1e-10 * dense.rss);
        EXPECT_TRUE(contains(read("f.csv"), "x,y,se,lower,upper\n")) << read("f.csv");
    }
}

// A curve's point repeated in consecutive rows is one knot of twice the weight, as
// SPLINE merges it: the smoothing line gives the dense criterion of the merged rows (df,
// RSS) with n counting both rows, and a choice goes through.  It was refused as a
// point without chord length, and a given smooth value then printed no line at all.
TEST_F(CommandTest, RepeatedPointOfACurveIsOneKnotOfTwiceTheWeight) {
    write("curve.csv", "px,py\n0,0\n1,2\n1,2\n3,3\n4,1\n");
    const smtest::OracleRows merged{{0.0, 1.0, 3.0, 4.0}, {0.0, 2.0, 3.0, 1.0}, {1.0, 2.0, 1.0, 1.0}};
    const double no_slopes[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    for (const char* smooth : {"0.3", "1", "30"}) {
        SCOPED_TRACE(smooth);
        const auto result = run({"spline", "curve.csv", "--type", "parametric", "--smooth", smooth, "--nout", "5",
                                 "--out", "f.csv"});
        ASSERT_EQ(result.status, 0) << result.err;
        const Report report = report_of(result.err);
        ASSERT_TRUE(report.found) << result.err;
        const smtest::OracleResult dense =
            smtest::oracle_fit(merged, true, smtest::Ends::natural, std::stod(smooth), no_slopes);
        const double rows = 5.0;
        EXPECT_NEAR(report.values[1], dense.df, 1e-12 * dense.df);
        EXPECT_NEAR(report.values[3], dense.rss, 1e-10 * dense.rss);
        const double gcv = rows * dense.rss / ((rows - dense.df) * (rows - dense.df));
        EXPECT_NEAR(report.values[2], gcv, 1e-9 * gcv);
    }
    for (const char* choice : {"gcv", "df=3"}) {
        const auto chosen = run({"spline", "curve.csv", "--type", "parametric", "--smooth", choice, "--se", "--out",
                                 "f.csv"});
        EXPECT_EQ(chosen.status, 0) << chosen.err;
        EXPECT_TRUE(report_of(chosen.err).found) << chosen.err;
    }
}

// Under the heaviest smoothing the fit is the weighted least-squares line (natural ends)
// or the weighted mean (periodic ends), and the smoothing line gives its criterion: df at
// the free dimension, RSS of the line or the mean (closed forms), no infinity or NaN,
// up to the largest double.
TEST_F(CommandTest, HugeSmoothValuesReportTheLimitsCriterion) {
    const std::vector<double> x = {0, 1, 2, 3, 4, 5}, y = {1, 3, 2, 5, 4, 6}, w = {1, 2, 1, 0.5, 1, 3};
    std::string csv = "x,y,w\n";
    double sw = 0, swx = 0, swy = 0, swxx = 0, swxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        csv += std::to_string(x[i]) + "," + std::to_string(y[i]) + "," + std::to_string(w[i]) + "\n";
        sw += w[i], swx += w[i] * x[i], swy += w[i] * y[i], swxx += w[i] * x[i] * x[i], swxy += w[i] * x[i] * y[i];
    }
    write("data.csv", csv);
    const double slope = (sw * swxy - swx * swy) / (sw * swxx - swx * swx);
    const double intercept = (swy - slope * swx) / sw;
    double line_rss = 0.0;
    for (size_t i = 0; i < x.size(); ++i) line_rss += w[i] * std::pow(y[i] - intercept - slope * x[i], 2);
    for (const char* smooth : {"1e100", "1e160", "1e200", "1e300", "1.7e308"}) {
        SCOPED_TRACE(smooth);
        const auto result = run({"spline", "data.csv", "--smooth", smooth, "--nout", "3", "--out", "f.csv"});
        ASSERT_EQ(result.status, 0) << result.err;
        const Report report = report_of(result.err);
        ASSERT_TRUE(report.found) << result.err;
        EXPECT_NEAR(report.values[1], 2.0, 1e-12);
        EXPECT_NEAR(report.values[3], line_rss, 1e-12 * line_rss);
        EXPECT_NEAR(report.values[2], 6.0 * line_rss / 16.0, 1e-11 * line_rss);
        EXPECT_FALSE(contains(result.err, "inf") || contains(result.err, "nan")) << result.err;
    }
}

TEST_F(CommandTest, ScriptFunctionsChooseForSpline) {
    write("data.csv", csv_of(smtest::ordinary_case("natural", 60, 1, smtest::Ends::natural, false)));
    write("choose.kor",
          "data = read(\"data.csv\");\n"
          "s = gcvsmooth(data);\n"
          "call SPLINE(fit, data, s[1], , 33);\n"
          "write(fit, \"script.csv\", {\"x\" \"y\"});\n"
          "d = dfsmooth(data, 6.5, {\"zero\"});\n"
          "print ncol(s), d[2];\n");
    const auto script = run({"run", "choose.kor"});
    ASSERT_EQ(script.status, 0) << script.err;
    EXPECT_TRUE(contains(script.out, "4")) << script.out;
    EXPECT_TRUE(contains(script.out, "6.5")) << script.out;
    const auto command = run({"spline", "data.csv", "--smooth", "gcv", "--nout", "33", "--out", "command.csv"});
    ASSERT_EQ(command.status, 0) << command.err;
    EXPECT_EQ(read("script.csv"), read("command.csv"));

    write("bad.kor", "data = {0 1, 1 2, 2 1};\ns = gcvsmooth(data);\n");
    const auto bad = run({"run", "bad.kor"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(contains(bad.err, "bad.kor:2:")) << bad.err;
    EXPECT_TRUE(contains(bad.err, "gcvsmooth: cannot choose the smooth value: only 3 rows")) << bad.err;
}

}  // namespace
