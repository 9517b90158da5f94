// Every return code and message of TPSPLINE and TPSPLNEV, the out-of-memory paths and
// moving host memory, and the routines through the loaded module file.
#include <cmath>
#include <optional>

#include "kor_test_support.h"
#include "tps_test_data.h"

namespace {

using kortest::expect_clean;
using kortest::Inputs;
using kortest::loaded_host;
using kortest::static_host;
using korhost::CallOutcome;
using korhost::Matrix;

// Put into one cell of an otherwise valid input, so the missing value is the only thing that can
// make the call fail.
const double kMissing = korhost::missing_value();

// One call and the outcome it must have. Several cases share code 101 and differ only in the
// message number, so both fields are needed to tell those failures apart.
struct ErrorCase {
    const char* name;
    Inputs inputs;
    int32_t code;
    int32_t message;  // 0: none
};

// Runs one case through the linked-in routine. The case name is traced because the tests loop over
// many cases and a failure would otherwise not say which one it was.
void expect_error(const char* routine, const ErrorCase& c) {
    SCOPED_TRACE(c.name);
    CallOutcome outcome = static_host().call(routine, c.inputs);
    expect_clean(outcome);
    EXPECT_EQ(outcome.code, c.code) << outcome.host_text;
    if (c.message == 0) {
        EXPECT_TRUE(outcome.messages.empty());
    } else {
        // Must stop here on a wrong count, since the next lines index messages[0]. The assertion
        // leaves only this helper, so the caller's loop still runs its remaining cases.
        ASSERT_EQ(outcome.messages.size(), 1u);
        EXPECT_EQ(outcome.messages[0].catalog, 178);
        EXPECT_EQ(outcome.messages[0].number, c.message);
    }
    // No result after a failure, and no summary.
    for (const auto& result : outcome.results) EXPECT_EQ(result.rows * result.columns, 0);
    // Stricter than the loop above: a result with no cells would pass there but fails here.
    EXPECT_TRUE(outcome.results.empty());
    EXPECT_TRUE(outcome.tables.empty());
}

Matrix text(const char* value) { return Matrix::text(1, 1, {value}); }

// Some cases hold two faults on purpose, to fix which check wins. A missing x together with a
// missing y must give 17, and a lambda row vector holding a missing value must give 11 for its
// shape, not 101.
TEST(TpsplineErrors, CodesAndMessages) {
    tpstest::Data data = tpstest::surface(8, 2, 201);
    Matrix x_missing = data.x;
    x_missing.numbers[5] = kMissing;
    Matrix y_missing = data.y;
    y_missing.numbers[2] = kMissing;
    // Distinct and not collinear, yet refused with 181: in two dimensions three points are not
    // enough, so the smallest accepted count is above d + 1 = 3.
    const Matrix three_points = Matrix::numeric(3, 2, {0, 0, 1, 0, 0, 1});
    // Four distinct points get past the count check and fail on their geometry with 182.
    const Matrix collinear = Matrix::numeric(4, 2, {0, 0, 1, 1, 2, 2, 3, 3});
    // Also collinear, but with three points the count check comes first, so the message is 181 and
    // not 182.
    const Matrix collinear3 = Matrix::numeric(3, 2, {0, 0, 1, 1, 2, 2});
    // Four distinct points closer than 1e-4: every kernel value is 0 and no lambda can
    // be chosen.
    const Matrix tiny = Matrix::numeric(4, 2, {0, 0, 1e-5, 0, 0, 1e-5, 1e-5, 1e-5});
    // y4 and y3 match the row counts of the small designs, so that those cases get past the row
    // comparison (message 179) and reach the checks on the points.
    const Matrix y4 = Matrix::column({1, 2, 3, 5});
    const Matrix y3 = Matrix::column({1, 2, 4});

    const ErrorCase cases[] = {
        {"x character", {text("a"), data.y}, 13, 0},
        {"y character", {data.x, text("a")}, 13, 0},
        {"lambda character", {data.x, data.y, text("a")}, 13, 0},
        {"y two columns", {data.x, Matrix::numeric(8, 2, std::vector<double>(16, 1.0))}, 11, 0},
        {"y rows differ", {data.x, Matrix::column({1, 2, 3})}, 101, 179},
        {"lambda row vector", {data.x, data.y, Matrix::row({-1, 0, kMissing})}, 11, 0},
        {"lambda no rows", {data.x, data.y, Matrix::numeric(0, 1, {})}, 11, 0},
        {"x without rows", {Matrix::numeric(0, 2, {}), Matrix::numeric(0, 1, {})}, 11, 0},
        {"x without columns", {Matrix::numeric(8, 0, {}), data.y}, 11, 0},
        {"x missing", {x_missing, y_missing}, 17, 0},
        {"y missing", {data.x, y_missing}, 101, 98},
        {"lambda missing", {data.x, data.y, Matrix::column({0.0, kMissing})}, 101, 98},
        {"too few unique points", {three_points, y3}, 101, 181},
        {"replicates leave too few", {Matrix::numeric(4, 2, {0, 0, 1, 0, 0, 1, 1, 0}), y4}, 101, 181},
        {"collinear", {collinear, y4}, 101, 182},
        {"three collinear", {collinear3, y3}, 101, 181},
        {"no lambda can be chosen", {tiny, y4}, 101, 180},
    };
    for (const auto& c : cases) expect_error("TPSPLINE", c);
}

// An explicit empty third argument must act like a call with two arguments. Result 3 has one row
// per supplied lambda, and a single row when the search picks the value.
TEST(TpsplineErrors, OmittedLambdaIsAbsent) {
    tpstest::Data data = tpstest::surface(8, 2, 202);
    CallOutcome outcome = static_host().call("TPSPLINE", {data.x, data.y, std::nullopt});
    expect_clean(outcome);
    ASSERT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.results[3].rows, 1);
}

TEST(TpsplnevErrors, CodesAndMessages) {
    tpstest::Data data = tpstest::surface(8, 2, 211);
    CallOutcome fit = static_host().call("TPSPLINE", {data.x, data.y});
    ASSERT_EQ(fit.code, 0);
    // Result 1 of the fit is what TPSPLNEV takes as its third argument. Cases below alter copies
    // of it, so each starts from coefficients that really belong to data.x.
    const Matrix coef = fit.results[1];
    const Matrix points = Matrix::numeric(2, 2, {0.1, 0.2, 0.3, 0.4});
    Matrix points_missing = points;
    points_missing.numbers[3] = kMissing;
    Matrix x_missing = data.x;
    x_missing.numbers[0] = kMissing;
    Matrix coef_missing = coef;
    coef_missing.numbers[4] = kMissing;
    // One value fewer and one more than the fit returned. Both must give 186, so the length has to
    // match exactly, not merely suffice.
    std::vector<double> shorter(coef.numbers.begin(), coef.numbers.end() - 1);
    std::vector<double> longer = coef.numbers;
    longer.push_back(0.0);
    const Matrix three_columns = Matrix::numeric(2, 3, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6});

    // The missing-value cases overlap to pin the order of checks: with all three inputs affected
    // points is reported (183), with x and coef affected x is (98), and coef (185) only when it is
    // alone.
    const ErrorCase cases[] = {
        {"points character", {text("a"), data.x, coef}, 13, 0},
        {"x character", {points, text("a"), coef}, 13, 0},
        {"coef character", {points, data.x, text("a")}, 13, 0},
        {"coef two columns", {points, data.x, Matrix::numeric(6, 2, std::vector<double>(12, 0.0))}, 11, 0},
        {"points missing", {points_missing, x_missing, coef_missing}, 101, 183},
        {"columns differ", {three_columns, data.x, coef}, 101, 184},
        {"x missing", {points, x_missing, coef_missing}, 101, 98},
        {"coef missing", {points, data.x, coef_missing}, 101, 185},
        {"one coefficient short", {points, data.x, Matrix::column(shorter)}, 101, 186},
        {"one coefficient over", {points, data.x, Matrix::column(longer)}, 101, 186},
    };
    for (const auto& c : cases) expect_error("TPSPLNEV", c);
}

// Refusing each allocation in turn gives code 1 and leaks nothing; moving host memory
// on every allocation gives the same bits.
TEST(TpsAllocation, TpsplinePaths) {
    tpstest::Data data = tpstest::surface(12, 2, 221);
    kortest::check_allocation_paths(static_host(), "TPSPLINE", {data.x, data.y});
    kortest::check_allocation_paths(static_host(), "TPSPLINE",
                                    {data.x, data.y, Matrix::column({-2, 0, 1})});
    // Fourteen rows drawn from twelve points, out of order and with rows 3 and 5 used twice, so
    // the allocation checks also cover sorting and merging of replicates.
    std::vector<int> rows = {11, 3, 5, 3, 0, 1, 2, 4, 6, 7, 8, 9, 10, 5};
    kortest::check_allocation_paths(static_host(), "TPSPLINE",
                                    {tpstest::reorder(data.x, rows), tpstest::reorder(data.y, rows),
                                     Matrix::scalar(-1)});
}

TEST(TpsAllocation, TpsplnevPaths) {
    tpstest::Data data = tpstest::surface(10, 2, 231);
    CallOutcome fit = static_host().call("TPSPLINE", {data.x, data.y});
    ASSERT_EQ(fit.code, 0);
    tpstest::Data fresh = tpstest::surface(5, 2, 232);
    kortest::check_allocation_paths(static_host(), "TPSPLNEV", {fresh.x, data.x, fit.results[1]});
    // The ten design rows reversed, with row 4 repeated at the end: eleven rows but still ten
    // distinct points, so the coefficients of the ten-point fit are passed unchanged.
    std::vector<int> rows = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 4};
    kortest::check_allocation_paths(static_host(), "TPSPLNEV",
                                    {fresh.x, tpstest::reorder(data.x, rows), fit.results[1]});
}

// The module file, loaded as the interpreter loads it, gives the same answers.
TEST(TpsLoadedModule, SameAnswersAsLinkedIn) {
    korhost::Host& host = loaded_host();
    // Stops the test if the module does not offer the routine, before anything is called through
    // it.
    ASSERT_NE(host.routine("TPSPLINE"), nullptr);
    tpstest::Data data = tpstest::surface(15, 2, 241);
    CallOutcome loaded = host.call("TPSPLINE", {data.x, data.y});
    CallOutcome linked = static_host().call("TPSPLINE", {data.x, data.y});
    expect_clean(loaded);
    ASSERT_EQ(loaded.code, 0);
    kortest::expect_same_results(loaded, linked);
    ASSERT_EQ(loaded.tables.size(), 1u);
    EXPECT_EQ(loaded.tables[0].rows.size(), 10u);
    EXPECT_TRUE(loaded.tables[0].released);

    tpstest::Data fresh = tpstest::surface(4, 2, 242);
    // Both evaluations take the coefficients from the loaded fit, so a difference can only come
    // from TPSPLNEV itself.
    CallOutcome values = host.call("TPSPLNEV", {fresh.x, data.x, loaded.results[1]});
    expect_clean(values);
    ASSERT_EQ(values.code, 0);
    kortest::expect_same_results(values,
                                 static_host().call("TPSPLNEV", {fresh.x, data.x, loaded.results[1]}));

    // A refusal must also travel through the module file: three points in the plane give code 101
    // with message 181, as in the linked-in case.
    CallOutcome refused = host.call("TPSPLINE", {Matrix::numeric(3, 2, {0, 0, 1, 0, 0, 1}),
                                                 Matrix::column({1, 2, 3})});
    expect_clean(refused);
    EXPECT_EQ(refused.code, 101);
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_EQ(refused.messages[0].number, 181);
}

}  // namespace
