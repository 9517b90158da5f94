// The data checks of SPLINE and SPLINEC: which rows become which knots.
#include <cmath>
#include <string>
#include <vector>

#include "spline/spline.h"
#include "spline_test_util.h"

using namespace korcurve;

namespace {

using korhost::missing_value;
using splinetest::CallOutcome;

// Runs check_spline_data on small hand-worked tables of rows and compares the knots it leaves
// behind with the expected ones. A table gives the rows, the flags for a parametric or smoothing
// fit, the expected return code and the expected knots. The test points a SplineJob and a
// SplineWork at local vectors, makes the call inside run_in_call, then reads the knot count from
// the job and the knots from the vectors. For a rejected table it checks just the code and the
// single message.
const double kNa = missing_value();

struct DataCase {
    const char* what;
    int columns;
    std::vector<double> rows;  // row after row
    bool parametric, smoothing;
    int32_t code;
    std::vector<double> t, x, y, w;  // expected knots (t only parametric, w only smoothing)
};

// The expected numbers are exact in binary, so the test can compare with ==. Merging y = 0 with
// weight 1 and y = 2 with weight 3 gives (1*0 + 3*2) / 4 = 1.5 with weight 4; the points (0,0) and
// (3,4) lie a chord of 5 apart.
std::vector<DataCase> data_cases() {
    return {
        {"leading rows without usable weight are skipped", 3,
         {0, 0, 0, 1, 1, kNa, 2, 5, 2, 3, 7, 1, 4, 2, 1}, false, false, 0,
         {}, {2, 3, 4}, {5, 7, 2}, {}},
        {"smoothing merges equal x into weighted means", 3, {1, 0, 1, 1, 2, 3, 2, 5, 1}, false, true, 0,
         {}, {1, 2}, {1.5, 5}, {4, 1}},
        {"without weights ties count one each", 2, {0, 1, 0, 3, 0, 5, 1, 0}, false, true, 0,
         {}, {0, 1}, {3, 0}, {3, 1}},
        {"repeated point of a parametric curve", 2, {0, 0, 0, 0, 3, 4}, true, false, 0,
         {0, 5}, {0, 3}, {0, 4}, {}},
        {"a weight-0 row adds no chord and keeps the point", 3, {0, 0, 1, 10, 10, 0, 3, 4, 1}, true, false, 0,
         {0, 5}, {0, 3}, {0, 4}, {}},
        {"a weight-0 row leaves the smoothed point alone", 3, {0, 1, 2, 5, 9, 0, 1, 3, 1}, false, true, 0,
         {}, {0, 1}, {1, 3}, {2, 1}},
        {"negative and missing weights count 0", 3, {0, 1, 2, 0, 9, -1, 0, 8, kNa, 1, 3, 1}, false, true, 0,
         {}, {0, 1}, {1, 3}, {2, 1}},
        {"interpolation ignores a weight-0 row", 3, {0, 1, 1, 1, 7, 0, 2, 2, 1}, false, false, 0,
         {}, {0, 2}, {1, 2}, {}},
        {"all weights unusable", 3, {0, 1, 0, 1, 2, -2, 2, 3, kNa}, false, true, 101, {}, {}, {}, {}},
        {"one distinct point", 2, {1, 2, 1, 4, 1, 6}, false, true, 101, {}, {}, {}, {}},
        {"one row with weight after the first", 3, {0, 1, 1, 1, 2, 0, 2, 3, 0}, false, false, 101, {}, {}, {}, {}},
    };
}

TEST(SplineData, RowsBecomeKnots) {
    kortest::static_host();
    for (const auto& c : data_cases()) {
        SCOPED_TRACE(c.what);
        const int32_t rows = static_cast<int32_t>(c.rows.size()) / c.columns;
        // The filler -99 is no expected knot value, so an entry that was never written shows up as
        // a mismatch.
        std::vector<double> t(rows, -99), x(rows, -99), y(rows, -99), w(rows, -99);
        SplineJob job{};
        job.n = rows;
        job.data = c.rows.data();
        job.weighted = c.columns == 3;
        job.parametric = c.parametric;
        job.smoothing = c.smoothing;
        SplineWork work{};
        work.t = c.parametric ? t.data() : nullptr;
        work.x = x.data();
        work.y = y.data();
        work.w = c.smoothing ? w.data() : nullptr;
        // No case expects -1, so the test fails if the lambda does not run.
        int32_t code = -1;
        CallOutcome outcome = korhost::run_in_call([&] { code = check_spline_data(&job, &work); });
        kortest::expect_clean(outcome);
        ASSERT_EQ(code, c.code);
        if (code != 0) {
            ASSERT_EQ(outcome.messages.size(), 1u);
            EXPECT_EQ(outcome.messages[0].number, 93);
            continue;
        }
        EXPECT_TRUE(outcome.messages.empty());
        const size_t n = c.x.size();
        // On input job.n was the row count; after the call it must hold the number of knots kept.
        ASSERT_EQ(job.n, static_cast<int32_t>(n));
        EXPECT_EQ(std::vector<double>(x.begin(), x.begin() + n), c.x);
        EXPECT_EQ(std::vector<double>(y.begin(), y.begin() + n), c.y);
        if (c.parametric) {
            EXPECT_EQ(std::vector<double>(t.begin(), t.begin() + n), c.t);
        }
        if (c.smoothing) {
            EXPECT_EQ(std::vector<double>(w.begin(), w.begin() + n), c.w);
        }
    }
}

}  // namespace
