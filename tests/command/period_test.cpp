// --period P: a periodic fit whose period is P, not the data's range, checked against the
// dense periodic spline of the tests' oracle over knots closed at x0 + P.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "command_support.h"
#include "cubic_spline_oracle.h"

namespace {

using cmdtest::column;
using cmdtest::CommandTest;
using cmdtest::contains;
using cmdtest::parse_csv;

// Monthly temperatures of three years, months 1 .. 12, written year after year.
const double kMonthly[3][12] = {
    {40.6, 40.8, 44.4, 46.7, 54.1, 58.5, 57.7, 56.4, 54.3, 50.5, 42.9, 39.8},
    {44.2, 39.8, 45.1, 47.0, 54.1, 58.7, 66.3, 59.9, 57.0, 54.2, 39.7, 42.8},
    {37.5, 38.7, 39.5, 42.1, 55.7, 57.8, 56.8, 54.3, 54.3, 47.1, 41.8, 41.7},
};

std::string monthly_file(int years) {
    std::string text = "\"\",\"month\",\"temp\"\n";
    int row = 0;
    for (int year = 0; year < years; ++year) {
        for (int month = 0; month < 12; ++month) {
            char line[64];
            std::snprintf(line, sizeof line, "\"%d\",%d,%.1f\n", ++row, month + 1, kMonthly[year][month]);
            text += line;
        }
    }
    return text;
}

void expect_values(const std::string& coeff_text, const splinetest::Pieces& want, double tolerance) {
    auto coeff = parse_csv(coeff_text);
    ASSERT_EQ(coeff.rows.size(), 13u);  // months 1 .. 12 and the closing knot 13, which ends the pieces
    const std::vector<double> knot = column(coeff, 0), value = column(coeff, 1), slope = column(coeff, 2);
    EXPECT_EQ(knot[12], 13.0);
    for (int32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(knot[static_cast<size_t>(k)], k + 1.0);
        EXPECT_NEAR(value[static_cast<size_t>(k)], want.value_at_knot(k), tolerance) << "knot " << k;
        EXPECT_NEAR(slope[static_cast<size_t>(k)], want.slope_at_knot(k), tolerance) << "knot " << k;
    }
}

TEST_F(CommandTest, APeriodOfTwelveMonthsClosesAtMonthThirteen) {
    std::vector<double> u;
    for (int k = 1; k <= 13; ++k) u.push_back(k);
    // Interpolation of one year: December is not forced equal to January.
    write("year.csv", monthly_file(1));
    auto interp = run({"splinec", "year.csv", "--type", "periodic", "--period", "12", "--coeff", "c.csv"});
    ASSERT_EQ(interp.status, 0) << interp.err;
    std::vector<double> v(kMonthly[0], kMonthly[0] + 12);
    v.push_back(v[0]);
    expect_values(read("c.csv"), splinetest::dense_spline(u, v, {}, 0.0, splinetest::Ends::periodic), 1e-9);
    // Smoothing three years: each month's mean weighs 3; the closing knot is no observation.
    write("years.csv", monthly_file(3));
    auto smooth = run({"splinec", "years.csv", "--type", "periodic", "--period", "12", "--smooth", "5",
                       "--coeff", "c.csv"});
    ASSERT_EQ(smooth.status, 0) << smooth.err;
    std::vector<double> mean(13, 0.0), weight(13, 3.0);
    for (int month = 0; month < 12; ++month) {
        mean[static_cast<size_t>(month)] = (kMonthly[0][month] + kMonthly[1][month] + kMonthly[2][month]) / 3;
    }
    mean[12] = mean[0];
    weight[12] = 0.0;
    expect_values(read("c.csv"), splinetest::dense_spline(u, mean, weight, 5.0, splinetest::Ends::periodic), 1e-9);
    // The smoothing line counts all 36 rows: RSS about the curve, df the trace over the
    // 12 months (the closing knot is no observation), V = 36 RSS / (36 - df)^2.
    const splinetest::Pieces fit = splinetest::dense_spline(u, mean, weight, 5.0, splinetest::Ends::periodic);
    double rss = 0.0, df = 0.0;
    for (int year = 0; year < 3; ++year) {
        for (int month = 0; month < 12; ++month) rss += std::pow(kMonthly[year][month] - fit(month + 1.0), 2);
    }
    for (int month = 0; month < 12; ++month) {
        std::vector<double> unit(13, 0.0);
        unit[static_cast<size_t>(month)] = 1.0;
        if (month == 0) unit[12] = 1.0;  // the closing knot repeats the first
        df += splinetest::dense_spline(u, unit, weight, 5.0, splinetest::Ends::periodic)(month + 1.0);
    }
    auto number_after = [&](const std::string& key) {
        const size_t at = smooth.err.find(key);
        return at == std::string::npos ? std::nan("") : std::stod(smooth.err.substr(at + key.size()));
    };
    EXPECT_NEAR(number_after(" rss="), rss, 1e-8) << smooth.err;
    EXPECT_NEAR(number_after(" df="), df, 1e-8) << smooth.err;
    EXPECT_NEAR(number_after(" gcv="), 36 * rss / ((36 - df) * (36 - df)), 1e-8) << smooth.err;
    // The automatic choice works on the same closed rows.
    auto gcv = run({"spline", "years.csv", "--type", "periodic", "--period", "12", "--smooth", "gcv", "--nout", "3"});
    ASSERT_EQ(gcv.status, 0) << gcv.err;
    auto ends = parse_csv(gcv.out);
    ASSERT_EQ(ends.rows.size(), 3u);
    EXPECT_EQ(ends.rows[2][0], "13");
    EXPECT_EQ(ends.rows[0][1], ends.rows[2][1]);  // the curve closes
}

// A first row that the fit leaves out for its weight (0, negative or missing) does not
// close the period: x0 is the first row the fit uses.  It used to, and SPLINE refused
// the period's ends as not matching.
TEST_F(CommandTest, APeriodStartsAtTheFirstRowTheFitUses) {
    std::vector<double> u, v;
    for (int month = 2; month <= 12; ++month) {
        u.push_back(month);
        v.push_back(kMonthly[0][month - 1]);
    }
    u.push_back(14.0);
    v.push_back(v.front());
    const splinetest::Pieces want = splinetest::dense_spline(u, v, {}, 0.0, splinetest::Ends::periodic);
    for (const char* first_weight : {"0", "-1", "NA"}) {
        SCOPED_TRACE(first_weight);
        std::string text = "month,temp,w\n1," + std::to_string(kMonthly[0][0]) + "," + first_weight + "\n";
        for (int month = 2; month <= 12; ++month) {
            text += std::to_string(month) + "," + std::to_string(kMonthly[0][month - 1]) + ",1\n";
        }
        write("weighted.csv", text);
        auto fit = run({"spline", "weighted.csv", "--type", "periodic", "--period", "12", "--at", "2,2.5,7.3,13.5"});
        ASSERT_EQ(fit.status, 0) << fit.err;
        const auto values = parse_csv(fit.out);
        const std::vector<double> x = column(values, 0), y = column(values, 1);
        ASSERT_EQ(y.size(), 4u);
        for (size_t k = 0; k < y.size(); ++k) EXPECT_NEAR(y[k], want(x[k]), 1e-9) << x[k];
    }
}

// A closing row that repeats the first y exactly is folded into it as one observation
// with the mean of the two weights (a y that differs by 1e-7 makes a second observation):
// a note says so, since the two fits differ and no row is reported left out.
TEST_F(CommandTest, AClosingRowRepeatingTheFirstIsNotedAsOneObservation) {
    const std::string rows = "x,y,w\n0,1,2\n2,2,1\n4,0.5,1\n6,-1,1\n8,0,1\n10,1.5,1\n";
    write("same.csv", rows + "12,1,4\n");
    write("close.csv", rows + "12,1.0000001,4\n");
    const std::string note =
        "korcurve: note: the last row used (x = 12) repeats the y of the first (0) exactly: SPLINE counts the two "
        "as one observation with the mean of their weights (3)";
    for (const auto& [file, noted] : {std::pair<std::string, bool>{"same.csv", true}, {"close.csv", false}}) {
        for (const std::vector<std::string>& period : {std::vector<std::string>{}, {"--period", "12"}}) {
            std::vector<std::string> args = {"spline", file, "--type", "periodic", "--smooth", "3", "--nout", "3"};
            args.insert(args.end(), period.begin(), period.end());
            SCOPED_TRACE(::testing::PrintToString(args));
            const auto result = run(args);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(contains(result.err, note), noted) << result.err;
        }
    }
}

TEST_F(CommandTest, PeriodRefusals) {
    write("year.csv", monthly_file(1));
    write("open.csv", "x,y\n1,2\n2,3\n3,1\n4,5\n");
    // The rows that close the period are those the fit uses: the first row (weight 0)
    // and the last (negative weight) are left out, though their y would match.
    write("open_weighted.csv", "x,y,w\n0,5,0\n1,2,1\n2,3,1\n3,1,1\n4,6,1\n5,5,-1\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"spline", "year.csv", "--type", "periodic", "--period", "10"}, 1,
         "korcurve: year.csv:13: month = 12 lies beyond one period (--period 10) after the first month (1), at 11; "
         "the rows of a periodic fit lie within one period"},
        {{"spline", "year.csv", "--period", "12"}, 2,
         "korcurve: option --period is for periodic fits of y as a function of x: give --type periodic"},
        {{"spline", "year.csv", "--type", "periodic", "--period", "-1"}, 2,
         "korcurve: option --period needs a number above 0 (the period, in the unit of x), not \"-1\""},
        {{"spline", "open.csv", "--type", "periodic"}, 1,
         "korcurve: a periodic interpolating fit closes at its last row, which stands for the first, but y is 2 at "
         "open.csv:2 (x = 1) and 5 at open.csv:5 (x = 4); give --period P"},
        {{"spline", "open_weighted.csv", "--type", "periodic"}, 1,
         "korcurve: a periodic interpolating fit closes at its last row, which stands for the first, but y is 2 at "
         "open_weighted.csv:3 (x = 1) and 6 at open_weighted.csv:6 (x = 4); give --period P"},
        {{"spline", "open.csv", "--type", "periodic", "--period", "3"}, 1,
         "korcurve: with --period 3 the row at x0 + P (x = 4) is the closing point, which stands for the first row, "
         "but y is 2 at open.csv:2 (x = 1) and 5 at open.csv:5 (x = 4); leave that row out"},
        {{"spline", "open.csv", "--type", "periodic,parametric"}, 1,
         "korcurve: a periodic curve closes at its last row, which must repeat the first point, but the first is "
         "(1, 2) at open.csv:2 and the last (4, 5) at open.csv:5; end the data with the first row again"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", "f.csv"});
        auto result = run(args);
        EXPECT_EQ(result.status, c.status) << c.message;
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        EXPECT_FALSE(exists("f.csv"));
    }
}

}  // namespace
