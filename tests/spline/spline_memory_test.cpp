// SPLINE and SPLINEC under memory pressure: each refused allocation ends the call with
// code 1 and nothing held; matrices moving on every allocation change no result.
#include <string>
#include <vector>

#include "spline_test_util.h"

namespace {

using kortest::CallOptions;
using kortest::check_allocation_paths;
using kortest::expect_clean;
using kortest::loaded_host;
using kortest::static_host;
using namespace splinetest;

// The gaps are uneven, and the ordinates in kMemoryY begin and end at 1, so the same points also
// serve the periodic interpolating case.
const std::vector<double> kMemoryX = {0, 0.5, 1.5, 2, 3.5, 4};
const std::vector<double> kMemoryY = {1, 0, 2, 2.5, 1, 1};
// One weight per point. The closed curve has only five points, and data_matrix loops over the
// length of x, so the sixth weight goes unused there.
const std::vector<double> kMemoryW = {1, 2, 1, 0.5, 1, 3};

struct MemoryCase {
    const char* routine;
    const char* what;
    Inputs inputs;
    int32_t code;
};

// Pairs each call with the code expected when no allocation is refused. The LoadedModule test
// picks its case by index, so new cases belong at the end.
std::vector<MemoryCase> memory_cases() {
    Options smooth_slopes;
    smooth_slopes.smooth = Matrix::scalar(0.5);
    smooth_slopes.slope = pair(20, -35);
    Options closed_smooth;
    closed_smooth.smooth = Matrix::scalar(0.3);
    closed_smooth.type = type_text({"periodic", "parametric"});
    Options notes;
    notes.delta = Matrix::scalar(0.1);
    notes.nout = Matrix::scalar(33);
    notes.type = type_text({"zero", "nonparametric"});
    notes.slope = pair(0, 0);
    Options periodic;
    // Shared by a case that succeeds and one that fails: kMemoryY starts and ends at 1 and gives
    // 0, while ordinates running from 0 to 2 give 101.
    periodic.type = type_text({"pe"});
    // The path (0,0), (1,1), (0,2), (-1,1), (0,0) repeats its first point as its last, and x falls
    // as well as rises along it.
    const std::vector<double> closed_x = {0, 1, 0, -1, 0};
    const std::vector<double> closed_y = {0, 1, 2, 1, 0};
    return {
        {"SPLINE", "interpolating", {data_matrix(kMemoryX, kMemoryY)}, 0},
        {"SPLINE", "periodic interpolating", spline_inputs(data_matrix(kMemoryX, kMemoryY), periodic), 0},
        {"SPLINEC", "smoothing with slopes", spline_inputs(data_matrix(kMemoryX, kMemoryY, kMemoryW), smooth_slopes), 0},
        {"SPLINEC", "closed curve smoothing", spline_inputs(data_matrix(closed_x, closed_y, kMemoryW), closed_smooth), 0},
        {"SPLINE", "options with notes", spline_inputs(data_matrix(kMemoryX, kMemoryY), notes), 0},
        {"SPLINEC", "x out of order", {data_matrix({0, 2, 1, 3}, {0, 1, 2, 3})}, 0},
        {"SPLINEC", "data checks fail", {data_matrix({0, 1}, {0, 1}, {0, 1})}, 101},
        {"SPLINEC", "ends do not close", spline_inputs(data_matrix({0, 1, 2}, {0, 1, 2}), periodic), 101},
    };
}

TEST(SplineMemory, RefusedAllocationsAndMovingMatrices) {
    for (const auto& c : memory_cases()) {
        SCOPED_TRACE(std::string(c.routine) + ": " + c.what);
        check_allocation_paths(static_host(), c.routine, c.inputs, c.code);
    }
}

TEST(SplineMemory, LoadedModule) {
    const auto cases = memory_cases();
    // Index 3 is the closed curve smoothing case.
    check_allocation_paths(loaded_host(), cases[3].routine, cases[3].inputs, cases[3].code);
}

// SPLINEC asks for, in order: work area, curve, coefficient buffer, end-derivative
// buffer, coefficient result, angle result.  A refused result 2 or 3 still leaves the
// other results complete.
TEST(SplineMemory, MissingCoefficientResultsKeepTheRest) {
    const Inputs inputs = {data_matrix(kMemoryX, kMemoryY)};
    CallOutcome whole = static_host().call("SPLINEC", inputs);
    expect_clean(whole);
    ASSERT_EQ(whole.code, 0);
    // Pins the numbering used below: 5 and 6 mean the coefficient and angle results only while a
    // complete call makes exactly six allocations.
    ASSERT_EQ(whole.allocations, 6);
    for (int refused : {5, 6}) {
        SCOPED_TRACE("refused allocation " + std::to_string(refused));
        CallOptions options;
        options.refuse_allocation = refused;
        CallOutcome outcome = static_host().call("SPLINEC", inputs, options);
        expect_clean(outcome);
        EXPECT_EQ(outcome.code, 1);
        EXPECT_EQ(outcome.results[0].numbers, whole.results[0].numbers);
        // Refusing 5 loses the coefficients in results[1], so the angles in results[2] are
        // compared; refusing 6 loses the angles, so results[1] is compared.
        const size_t kept = refused == 5 ? 2 : 1;
        EXPECT_EQ(outcome.results[kept].numbers, whole.results[kept].numbers);
    }
}

}  // namespace
