// The note of `korcurve tpspline` when GCV's choice of lambda lies at an end of its
// search: at its lower end (a noise-free surface), at interpolation (a design in large
// units), at the smooth end (a plane with noise), and none for a choice inside or a
// lambda that was given.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "command_support.h"
#include "test_random.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::contains;

using kortest::Lcg;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A noise-free surface on a grid: a bump and a wave on a level of 100.
std::string grid_surface() {
    std::string csv = "row,col,h\n";
    for (double r = 1; r <= 88; r += 6) {
        for (double c = 1; c <= 61; c += 6) {
            const double h = 100 + 60 * std::exp(-((r - 30) * (r - 30) + (c - 30) * (c - 30)) / 400) +
                             20 * std::sin(r / 9) * std::cos(c / 7);
            csv += number(r) + "," + number(c) + "," + number(h) + "\n";
        }
    }
    return csv;
}

// 80 random points, a plane (curved when `wave`) and uniform noise of width 0.3; the
// design in units of `unit`.
std::string noisy_surface(uint64_t seed, double wave, double unit = 1.0) {
    Lcg random(seed);
    std::string csv = "a,b,y\n";
    for (int i = 0; i < 80; ++i) {
        const double a = random.uniform();
        const double b = random.uniform();
        const double y = 1 + 2 * a - b + wave * std::sin(6 * a) * std::cos(4 * b) + 0.3 * (random.uniform() - 0.5);
        csv += number(a / unit) + "," + number(b / unit) + "," + number(y) + "\n";
    }
    return csv;
}

// The summary CSV's value for a label.
double summary_value(const std::string& text, const std::string& label) {
    const size_t at = text.find(label + ",");
    if (at == std::string::npos) return NAN;
    return std::strtod(text.c_str() + at + label.size() + 1, nullptr);
}

// The number after `prefix` in the note.
double note_value(const std::string& err, const std::string& prefix) {
    const size_t at = err.find(prefix);
    if (at == std::string::npos) return NAN;
    return std::strtod(err.c_str() + at + prefix.size(), nullptr);
}

struct EdgeCase {
    const char* name;
    std::string data;
    std::vector<std::string> columns;  // --x, --y
    std::string lambda;                // --lambda, or empty
    const char* end;                   // "lower", "smooth", or null for no note
};

TEST_F(CommandTest, ThinPlateEdgeNote) {
    const double lower_end = std::log10(std::sqrt(100 * std::ldexp(1.0, -52)));
    const EdgeCase cases[] = {
        {"noise-free grid", grid_surface(), {"row,col", "h"}, "", "lower"},
        {"noise-free grid, scores at values", grid_surface(), {"row,col", "h"}, "-7,-6,-5", "lower"},
        {"noise-free grid, lambda given", grid_surface(), {"row,col", "h"}, "-6.8", nullptr},
        {"plane with noise", noisy_surface(2, 0.0), {"a,b", "y"}, "", "smooth"},
        {"curved surface with noise", noisy_surface(22, 1.0), {"a,b", "y"}, "", nullptr},
        // The same in units a thousand times larger: lambda's range does not follow the
        // unit, and the lower end lies far from interpolation.
        {"curved surface, design in thousandths", noisy_surface(22, 1.0, 1e3), {"a,b", "y"}, "", "lower"},
        // And in units 1e5 times smaller: the score levels off towards interpolation over
        // many decades above the lower end, and the search ends on that level near it.
        {"curved surface, design in large units", noisy_surface(6, 1.0, 1e-5), {"a,b", "y"}, "", "interpolates"},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        write("data.csv", c.data);
        std::vector<std::string> args = {"tpspline", "data.csv", "--x", c.columns[0], "--y", c.columns[1],
                                         "--summary", "s.csv", "--fitted", "f.csv"};
        if (!c.lambda.empty()) {
            args.push_back("--lambda");
            args.push_back(c.lambda);
        }
        const cmdtest::RunResult result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string summary = read("s.csv");
        const double n = summary_value(summary, "Number of Observations");
        const double df = n - summary_value(summary, "Trace of (I-A)");
        const double log_n_lambda = std::log10(n * summary_value(summary, "GCV Estimate of Lambda"));
        const double excess = df - summary_value(summary, "Dimension of Polynomial Space");
        if (c.end == nullptr) {
            EXPECT_FALSE(contains(result.err, "note: GCV")) << result.err;
            if (c.lambda.empty()) {
                // A choice well inside the interval.
                EXPECT_GT(log_n_lambda, lower_end + 1);
                EXPECT_GT(excess, 1);
            }
            continue;
        }
        const std::string end = c.end;
        const std::string expected = end == "interpolates" ? "note: GCV's choice interpolates the data"
                                                           : "note: GCV's choice lies at the " + end + " end of its search";
        EXPECT_TRUE(contains(result.err, expected)) << result.err;
        EXPECT_NEAR(note_value(result.err, "effective degrees of freedom "), df, 1e-4) << result.err;
        if (end == "interpolates") {
            EXPECT_LT(summary_value(summary, "Trace of (I-A)"), 1e-6 * (n - 3));
            EXPECT_GT(std::fabs(log_n_lambda - lower_end), 1e-6);
            EXPECT_NEAR(note_value(result.err, "log10(n*lambda) = "), log_n_lambda, 1e-4) << result.err;
        } else if (end == "lower") {
            EXPECT_NEAR(log_n_lambda, lower_end, 1e-6);
            EXPECT_NEAR(note_value(result.err, "log10(n*lambda) = "), lower_end, 1e-4);
        } else {
            EXPECT_LT(excess, 1e-2);
        }
    }
}

// Distinct design points closer than 1e-4, where TPSPLINE's kernel is cut to 0, are
// counted in a note; points that repeat exactly are one design point and are not.
TEST_F(CommandTest, CloseDesignPointsAreNoted) {
    Lcg random(11);
    std::string csv = "a,b,y\n";
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 40; ++i) points.emplace_back(random.uniform(), random.uniform());
    // Three points jittered by less than 1e-4 (two pairs at 5e-5 and 3e-5 apart, one at
    // 2e-4, outside), two exact repeats and one 1e-9 away, which TPSPLINE takes as the
    // same design point (closer than 100 epsilon of the box's squared diagonal).
    points.emplace_back(points[0].first + 5e-5, points[0].second);
    points.emplace_back(points[1].first, points[1].second - 3e-5);
    points.emplace_back(points[2].first + 2e-4, points[2].second);
    points.push_back(points[3]);
    points.push_back(points[4]);
    points.emplace_back(points[5].first + 1e-9, points[5].second);
    for (const auto& p : points) {
        csv += number(p.first) + "," + number(p.second) + "," + number(std::sin(3 * p.first) + p.second) + "\n";
    }
    write("close.csv", csv);
    const cmdtest::RunResult result = run({"tpspline", "close.csv", "--x", "a,b", "--y", "y", "--fitted", "f.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "Number of Unique Design Points   43")) << result.err;
    EXPECT_TRUE(contains(result.err, "korcurve: note: 2 pairs of distinct design points of close.csv lie within 1e-4 "
                                     "of each other, where TPSPLINE takes the kernel between points as 0"))
        << result.err;
    write("spread.csv", noisy_surface(22, 1.0));
    const cmdtest::RunResult spread = run({"tpspline", "spread.csv", "--x", "a,b", "--y", "y", "--fitted", "f.csv"});
    ASSERT_EQ(spread.status, 0) << spread.err;
    EXPECT_FALSE(contains(spread.err, "design points")) << spread.err;
}

}  // namespace
