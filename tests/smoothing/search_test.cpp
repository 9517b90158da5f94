// The search: the GCV choice is the minimum of V over the whole range, a df target is
// met (checked with the dense model's trace), and data that cannot choose are refused
// with the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "command/smoothing/smoothing_search.h"
#include "smoothing_cases.h"

namespace {

using namespace smtest;
using korcmd::CriterionValue;
using korcmd::SmoothingChoice;
using korcmd::SmoothingProblem;

DataCase scaled(DataCase c, const std::string& name, double factor) {
    c.name = name;
    for (int64_t r = 0; r < c.rows(); ++r) c.data[r * c.columns] *= factor;
    return c;
}

// Weighted rows on 22 distinct x, some repeated (sorted by x, stably, as the command sorts
// them): V has two minima about a decade wide and four decades apart, and the lower one
// (df 19.8) lies between the points of a grid 1.5 decades apart, which found only the
// other (df 5.2).
DataCase two_minima_case() {
    DataCase c;
    c.name = "two_minima";
    c.columns = 3;
    c.ends = Ends::natural;
    const double rows[][3] = {
        {0.67, 0.640083, 1.5102},
        {0.72, 0.436981, 1.4686},
        {0.8, 0.713343, 1.0627},
        {1.02, 0.75085, 1.7402},
        {1.31, 1.084935, 1.8283},
        {1.38, 1.164747, 0.7468},
        {1.4, 1.049619, 0.8683},
        {1.56, 1.408496, 1.7534},
        {1.65, 1.018668, 0.7258},
        {1.65, 0.751395, 1.2233},
        {1.65, 0.86022, 1.8421},
        {2.02, 0.90791, 1.8786},
        {2.27, 0.745701, 0.5367},
        {2.43, 0.489395, 1.6528},
        {2.56, 0.524839, 0.9111},
        {2.71, 0.20396, 1.7382},
        {3.62, -0.284534, 0.5941},
        {3.75, -0.393328, 1.4905},
        {3.94, -0.730654, 1.1341},
        {4.14, -0.711269, 0.9228},
        {4.14, -0.707997, 0.8228},
        {4.75, -0.575725, 0.5106},
        {4.81, -1.095528, 1.7469},
        {4.85, -1.240296, 0.9751},
        {4.9, -0.836122, 0.8175},
    };
    for (const auto& r : rows) add_row(&c, r[0], r[1], r[2]);
    return c;
}

std::vector<DataCase> search_cases() {
    std::vector<DataCase> cases;
    cases.push_back(ordinary_case("natural", 60, 1, Ends::natural, false));
    cases.push_back(awkward_weights_case());
    DataCase periodic = ordinary_case("periodic", 50, 8, Ends::periodic, true);
    periodic.data[periodic.data.size() - 2] += 0.1;
    cases.push_back(periodic);
    cases.push_back(clamped_case("clamped", 50, 6, 20.0, -35.0));
    cases.push_back(curve_case("closed_curve", 60, 10, Ends::periodic));
    cases.push_back(doubling_back_case());
    // x in days rather than in tens of days, or in thousandths: the range follows.
    cases.push_back(scaled(ordinary_case("natural", 60, 1, Ends::natural, false), "x_large_units", 1e5));
    cases.push_back(scaled(ordinary_case("natural", 60, 1, Ends::natural, false), "x_small_units", 1e-3));
    cases.push_back(two_minima_case());
    return cases;
}

class GcvChoice : public ::testing::TestWithParam<DataCase> {};

TEST_P(GcvChoice, MinimisesTheScoreOverAFineGridOfTheWholeRange) {
    const DataCase& c = GetParam();
    const SmoothingProblem problem = problem_of(c);
    SmoothingChoice choice;
    std::string error;
    ASSERT_TRUE(korcmd::choose_smooth_by_gcv(problem, &choice, &error)) << error;
    EXPECT_TRUE(choice.note.empty()) << choice.note;
    // The whole range runs from nearly interpolating (or from the smallest value SPLINE
    // smooths with) to nearly the free part alone; the search itself stops above the
    // minimum once V there cannot come back below it.
    double lowest = 0.0, highest = 0.0;
    korcmd::whole_range(problem, choice, &lowest, &highest);
    EXPECT_EQ(lowest, choice.lowest_log10);
    // Every case has its minimum inside the range, so the bound ends the search early.
    EXPECT_TRUE(choice.range_ends_at_goal) << c.name;
    EXPECT_GT(highest, choice.highest_log10) << c.name;
    const auto ends = korcmd::gcv_curve(problem, lowest, highest, 2);
    const bool from_smallest = lowest == std::log10(korcmd::smallest_smoothing_value());
    EXPECT_TRUE(ends[0].df > problem.observations() - 1e-2 || from_smallest) << c.name;
    EXPECT_EQ(from_smallest, c.name == "x_small_units");
    EXPECT_LT(ends[1].df, problem.free_dimension() + 1e-2) << c.name;

    const int count = 1500;
    const auto grid = korcmd::gcv_curve(problem, lowest, highest, count);
    const auto best = std::min_element(grid.begin(), grid.end(), [](const auto& a, const auto& b) {
        return a.gcv < b.gcv;
    });
    const double chosen_x = std::log10(choice.chosen.smooth);
    const double spacing = (highest - lowest) / (count - 1);
    EXPECT_LE(choice.chosen.gcv, best->gcv * (1.0 + 1e-12)) << c.name;
    EXPECT_LE(std::fabs(chosen_x - std::log10(best->smooth)), spacing + 1e-6 * std::fabs(chosen_x))
        << c.name;
    // A local minimum to the search tolerance: ten tolerances either side are not lower.
    const double step = 10.0 * korcmd::kSearchTolerance * std::max(std::fabs(chosen_x), 1.0);
    const auto sides = korcmd::gcv_curve(problem, chosen_x - step, chosen_x + step, 2);
    EXPECT_GE(sides[0].gcv, choice.chosen.gcv * (1.0 - 1e-13)) << c.name;
    EXPECT_GE(sides[1].gcv, choice.chosen.gcv * (1.0 - 1e-13)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GcvChoice, ::testing::ValuesIn(search_cases()),
                         [](const auto& info) { return info.param.name; });

class DfChoice : public ::testing::TestWithParam<DataCase> {};

TEST_P(DfChoice, MeetsTheTargetByTheDenseTrace) {
    const DataCase& c = GetParam();
    const SmoothingProblem problem = problem_of(c);
    const double low = problem.free_dimension();
    const double high = problem.observations();
    double slopes[2][2];
    oracle_slopes(c, slopes);
    const OracleRows rows = oracle_rows(c);
    for (double target : {low + 0.5, 5.0, (low + high) / 2.0, high - 1.0}) {
        SmoothingChoice choice;
        std::string error;
        ASSERT_TRUE(korcmd::choose_smooth_by_df(problem, target, &choice, &error)) << error;
        const OracleResult dense = oracle_fit(rows, c.curve, c.ends, choice.chosen.smooth, slopes);
        EXPECT_LE(std::fabs(dense.df - target), 1e-8 * target) << c.name << " target " << target;
        EXPECT_LE(std::fabs(choice.chosen.df - target), 1e-8 * target) << c.name;
        // The search stops its walks at the target; a plot still gets the whole range.
        double lowest = 0.0, highest = 0.0;
        korcmd::whole_range(problem, choice, &lowest, &highest);
        const auto ends = korcmd::gcv_curve(problem, lowest, highest, 2);
        EXPECT_TRUE(ends[0].df > high - 1e-2 || lowest == std::log10(korcmd::smallest_smoothing_value()))
            << c.name << " target " << target;
        EXPECT_LT(ends[1].df, low + 1e-2) << c.name << " target " << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DfChoice, ::testing::ValuesIn(search_cases()),
                         [](const auto& info) { return info.param.name; });

// At 10^5 rows V is flat to its rounding over thousandths of a decade about its minimum,
// and the search stops once the points it has show that nothing nearer does better by
// more than that: V at any S within a hundredth of a decade of the choice is no lower
// than the chosen V by more than its own rounding (8 sqrt(n) eps, the search's margin
// doubled).
TEST(GcvChoiceAtScale, NoNearbyValueIsLowerBeyondRounding) {
    DataCase c;
    c.name = "even_sine";
    c.ends = Ends::natural;
    Stream s(2);
    const int32_t n = 100000;
    for (int32_t k = 0; k < n; ++k) {
        const double x = 1e-4 * k;
        add_row(&c, x, std::sin(x) + 0.3 * std::cos(7.0 * x) + 0.3 * s.noise());
    }
    const SmoothingProblem problem = problem_of(c);
    SmoothingChoice choice;
    std::string error;
    ASSERT_TRUE(korcmd::choose_smooth_by_gcv(problem, &choice, &error)) << error;
    const double chosen_x = std::log10(choice.chosen.smooth);
    const double rounding = 8.0 * std::sqrt(static_cast<double>(n)) * 0x1p-52 * choice.chosen.gcv;
    const auto nearby = korcmd::gcv_curve(problem, chosen_x - 1e-2, chosen_x + 1e-2, 21);
    for (const CriterionValue& value : nearby) {
        EXPECT_GE(value.gcv, choice.chosen.gcv - rounding) << "at log10 S " << std::log10(value.smooth);
    }
}

struct Refusal {
    std::string name;
    DataCase data;
    std::string message;  // part of the error text
};

std::vector<Refusal> refusals() {
    const double missing = korhost::missing_value();
    std::vector<Refusal> list;
    DataCase three = ordinary_case("three", 3, 1, Ends::natural, false);
    list.push_back({"three_rows", three, "only 3 rows have a usable weight; choosing the smooth value needs at least 4"});
    DataCase weights = ordinary_case("weights", 10, 1, Ends::natural, true);
    for (int64_t r = 0; r < weights.rows(); ++r) weights.data[r * 3 + 2] = r % 2 ? missing : 0.0;
    list.push_back({"no_usable_weight", weights, "no row has a usable weight"});
    DataCase few = ordinary_case("few", 6, 1, Ends::natural, true);
    for (int64_t r = 2; r < few.rows(); ++r) few.data[r * 3 + 2] = -1.0;
    list.push_back({"weights_leave_two", few, "only 2 rows have a usable weight"});
    DataCase ties = ordinary_case("ties", 6, 1, Ends::natural, false);
    for (int64_t r = 1; r < ties.rows(); ++r) ties.data[r * 2] = r < 3 ? ties.data[0] : ties.data[6];
    list.push_back({"two_distinct_x", ties, "only 2 distinct x values"});
    DataCase hole = ordinary_case("hole", 10, 1, Ends::natural, false);
    hole.data[2 * 7 + 1] = missing;
    list.push_back({"missing_y", hole, "row 8 has a missing x or y"});
    DataCase vertical = clamped_case("vertical", 10, 1, 90.0, 0.0);
    list.push_back({"vertical_slope", vertical, "is vertical"});
    return list;
}

// Each is refused where the rows are read, or, with rows enough for a fit but not for a
// choice, by the choice (a smooth value given still has its criterion).
TEST(SmoothingRefusals, NameTheCause) {
    for (const Refusal& r : refusals()) {
        SmoothingProblem problem;
        std::string error;
        const bool built = korcmd::build_smoothing_problem(r.data.data.data(), r.data.rows(), r.data.columns,
                                                           r.data.request, &problem, &error);
        EXPECT_EQ(built, r.name == "three_rows") << r.name << ": " << error;
        korcmd::SmoothingChoice choice;
        if (built) {
            EXPECT_FALSE(korcmd::choose_smooth_by_gcv(problem, &choice, &error)) << r.name;
            EXPECT_FALSE(korcmd::choose_smooth_by_df(problem, 2.5, &choice, &error)) << r.name;
        }
        EXPECT_NE(error.find(r.message), std::string::npos) << r.name << ": " << error;
    }
}

TEST(SmoothingRefusals, DfTargetOutsideTheTraceRange) {
    const DataCase natural = ordinary_case("natural", 30, 1, Ends::natural, false);
    DataCase periodic = ordinary_case("periodic", 30, 2, Ends::periodic, false);
    struct Case {
        const DataCase* data;
        double target;
        std::string message;
    };
    const std::vector<Case> cases = {
        {&natural, 2.0, "strictly between 2 (the dimension of what smoothing leaves free) and 30"},
        {&natural, 30.0, "the df target 30 is out of range"},
        {&natural, 1.5, "out of range"},
        {&natural, 31.0, "out of range"},
        {&periodic, 1.0, "strictly between 1 (the dimension of what smoothing leaves free) and 29"},
        {&periodic, 29.0, "out of range"},
    };
    for (const Case& c : cases) {
        const SmoothingProblem problem = problem_of(*c.data);
        SmoothingChoice choice;
        std::string error;
        EXPECT_FALSE(korcmd::choose_smooth_by_df(problem, c.target, &choice, &error)) << c.target;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace

// Pure noise on x with a few pairs 1e-9 of the range apart: GCV wants heavy smoothing.
// With open and with periodic ends the whole range, up to nearly the least-squares line
// or constant, is searched accurately, with no note (the band system alone loses
// accuracy long before; the periodic search once stopped there, near df 500).
TEST(PrecisionLimit, OpenAndPeriodicEndsSearchTheWholeRange) {
    const auto noise_with_close_pairs = [](Ends ends) {
        DataCase c;
        c.name = "close_pairs";
        c.ends = ends;
        c.request.periodic = ends == Ends::periodic;
        Stream s(23);
        std::vector<double> xs;
        for (int k = 0; k < 20000; ++k) xs.push_back(100.0 * s.next());
        std::sort(xs.begin(), xs.end());
        for (size_t k = 1; k + 1 < xs.size(); k += 997) xs[k + 1] = xs[k] + 1e-7;
        for (double x : xs) add_row(&c, x, s.noise());
        return c;
    };
    for (Ends ends : {Ends::natural, Ends::periodic}) {
        const SmoothingProblem problem = problem_of(noise_with_close_pairs(ends));
        SmoothingChoice choice;
        std::string error;
        ASSERT_TRUE(korcmd::choose_smooth_by_gcv(problem, &choice, &error)) << error;
        EXPECT_TRUE(choice.note.empty()) << choice.note;
        double lowest = 0.0, highest = 0.0;
        korcmd::whole_range(problem, choice, &lowest, &highest);
        const auto range = korcmd::gcv_curve(problem, lowest, highest, 2);
        EXPECT_LT(range[1].df, problem.free_dimension() + 1e-2);
        EXPECT_LT(choice.chosen.df, 10.0);
    }
}
