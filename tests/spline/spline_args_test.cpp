// SPLINE and SPLINEC: argument checks, their order, messages and notes, the settled
// options, the output grid and the size of the work area.
#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/host_services.h"
#include "host/host_types.h"
#include "spline/spline.h"
#include "spline_test_util.h"

using namespace korcurve;

namespace {

using kortest::expect_clean;
using kortest::loaded_host;
using kortest::static_host;
using korhost::missing_value;
using namespace splinetest;

// The place of a missing value decides the expected outcome: in x or y it is message 98, in a
// weight it counts as weight 0, and in smooth, delta, nout or slope it is code 11.
const double kMissing = missing_value();

// Several expectations rest on these rows. x spans 4 in unit steps, which fixes the grid and count
// cases, and y starts at 1 and ends at 4, so a periodic interpolating fit of them would be refused
// as not closed while a periodic smoothing fit is accepted.
const std::vector<double> kX = {0, 1, 2, 3, 4};
const std::vector<double> kY = {1, 3, 2, 5, 4};
// All weights are positive, so the five rows stay usable and a coefficient matrix made from them
// has five rows.
const std::vector<double> kW = {1, 2, 1, 1, 1};

Matrix plain_data() { return data_matrix(kX, kY); }
Matrix weighted_data() { return data_matrix(kX, kY, kW); }

// Inputs of a call: data, then options by position (2 smooth ... 6 slope).
Inputs call_inputs(Matrix data, std::vector<std::pair<int, Matrix>> options) {
    // The data sit at index 0, so the option at position p goes to index p - 1.
    Inputs inputs{std::move(data)};
    for (auto& option : options) {
        // The vector only ever grows, so options may be listed in any order: with type (5) first
        // and smooth (2) after it, a plain resize to 2 would drop the type. Positions skipped over
        // hold default elements, which the calls take as options not given.
        if (inputs.size() < static_cast<size_t>(option.first)) inputs.resize(option.first);
        inputs[option.first - 1] = std::move(option.second);
    }
    return inputs;
}

// Both notes are compared whole with what a call issues, so each character, including the lack of
// a space after the colon, has to match the routine's text.
const std::string kNoutNote = "Note:The nout parameter will override the delta parameter";
const std::string kSlopeNote = "Note:The slope parameter will override the type paramter";

// One call and everything it should report. The lists are compared for equality, order included,
// so an empty list demands that nothing of that kind was issued. A code of 0 can go with a
// message: 92 reports the change to a parametric fit and the call still succeeds.
struct ArgumentCase {
    const char* what;
    Inputs inputs;
    int32_t code;
    std::vector<int32_t> messages;
    std::vector<std::string> notes;
};

// Most cases depart from a valid call in one respect, so that the code points to one check. The
// last group breaks two rules at once, and the code expected there belongs to the check that must
// run first; reordering the checks in the parser shows up in that group.
std::vector<ArgumentCase> argument_cases() {
    // The shape is right for a scalar option, so code 13 for smooth, delta and nout comes from the
    // type alone.
    const Matrix text = Matrix::text(1, 1, {"a"});
    // A matrix that is given but empty is refused with code 11, unlike a position that call_inputs
    // merely skips.
    const Matrix empty = Matrix::numeric(0, 0, {});
    // Code 13 means characters where numbers belong, 14 the reverse, 11 a bad shape or value, 18 a
    // count beyond 32 bits, and 101 data that cannot be fitted. For 18, delta 1e-9 over a length
    // of 4 asks for 4e9 steps, above 2147483647, and with delta 1e-320 the quotient 4e320 is
    // beyond the range of a double. A 1x2 nout starting with 3e9 gives 18 and not 11, so its size
    // is judged before its shape.
    std::vector<ArgumentCase> cases = {
        // data
        {"data character", {Matrix::text(2, 2, {"1", "2", "3", "4"})}, 13, {}, {}},
        {"data with 4 columns", {Matrix::numeric(2, 4, {0, 1, 2, 3, 4, 5, 6, 7})}, 101, {91}, {}},
        {"data with 1 column", {Matrix::column({0, 1, 2})}, 101, {91}, {}},
        {"data without rows", {Matrix::numeric(0, 2, {})}, 101, {93}, {}},
        {"data with one row", {Matrix::numeric(1, 2, {0, 1})}, 101, {93}, {}},
        {"one row, delta given", call_inputs(Matrix::numeric(1, 2, {0, 1}), {{3, Matrix::scalar(0.1)}}),
         101, {93}, {}},
        {"all weights unusable", {data_matrix(kX, kY, {0, -1, kMissing, 0, 0})}, 101, {93}, {}},
        {"one usable weight", {data_matrix(kX, kY, {0, 0, 3, 0, 0})}, 101, {93}, {}},
        {"x missing", {data_matrix({0, 1, kMissing}, {1, 2, 3})}, 101, {98}, {}},
        {"y missing", {data_matrix({0, 1, 2}, {1, kMissing, 3})}, 101, {98}, {}},
        {"weight missing is weight 0", {data_matrix(kX, kY, {1, kMissing, 1, 1, 1})}, 0, {}, {}},
        {"x out of order: parametric", {data_matrix({1, 3, 2}, {0, 1, 2})}, 0, {92}, {}},
        {"equal x, interpolating: parametric", {data_matrix({0, 1, 1, 2}, {0, 1, 2, 3})}, 0, {92}, {}},
        {"equal x, smoothing", call_inputs(data_matrix({0, 1, 1, 2}, {0, 1, 2, 3}), {{2, Matrix::scalar(1)}}),
         0, {}, {}},
        {"equal x, smooth 1e-17 interpolates",
         call_inputs(data_matrix({0, 1, 1, 2}, {0, 1, 2, 3}), {{2, Matrix::scalar(1e-17)}}), 0, {92}, {}},
        // smooth
        {"smooth character", call_inputs(plain_data(), {{2, text}}), 13, {}, {}},
        {"smooth 1x2", call_inputs(plain_data(), {{2, pair(1, 2)}}), 11, {}, {}},
        {"smooth empty", call_inputs(plain_data(), {{2, empty}}), 11, {}, {}},
        {"smooth negative", call_inputs(plain_data(), {{2, Matrix::scalar(-1e-300)}}), 11, {}, {}},
        {"smooth missing", call_inputs(plain_data(), {{2, Matrix::scalar(kMissing)}}), 11, {}, {}},
        {"smooth 0", call_inputs(plain_data(), {{2, Matrix::scalar(0)}}), 0, {}, {}},
        // delta
        {"delta character", call_inputs(plain_data(), {{3, text}}), 13, {}, {}},
        {"delta 2x1", call_inputs(plain_data(), {{3, Matrix::column({1, 2})}}), 11, {}, {}},
        {"delta 0", call_inputs(plain_data(), {{3, Matrix::scalar(0)}}), 11, {}, {}},
        {"delta negative", call_inputs(plain_data(), {{3, Matrix::scalar(-0.5)}}), 11, {}, {}},
        {"delta missing", call_inputs(plain_data(), {{3, Matrix::scalar(kMissing)}}), 11, {}, {}},
        {"delta too small for 32-bit counts", call_inputs(plain_data(), {{3, Matrix::scalar(1e-9)}}), 18, {}, {}},
        {"delta underflowing the count", call_inputs(plain_data(), {{3, Matrix::scalar(1e-320)}}), 18, {}, {}},
        // nout
        {"nout character", call_inputs(plain_data(), {{4, text}}), 13, {}, {}},
        {"nout 3e9", call_inputs(plain_data(), {{4, Matrix::scalar(3e9)}}), 18, {}, {}},
        {"nout 3e9 in a 1x2", call_inputs(plain_data(), {{4, pair(3e9, 5)}}), 18, {}, {}},
        {"nout 1x2", call_inputs(plain_data(), {{4, pair(10, 20)}}), 11, {}, {}},
        {"nout empty", call_inputs(plain_data(), {{4, empty}}), 11, {}, {}},
        {"nout 0.5", call_inputs(plain_data(), {{4, Matrix::scalar(0.5)}}), 11, {}, {}},
        {"nout -3", call_inputs(plain_data(), {{4, Matrix::scalar(-3)}}), 11, {}, {}},
        {"nout -1e300", call_inputs(plain_data(), {{4, Matrix::scalar(-1e300)}}), 11, {}, {}},
        {"nout missing", call_inputs(plain_data(), {{4, Matrix::scalar(kMissing)}}), 11, {}, {}},
        {"nout and delta", call_inputs(plain_data(), {{3, Matrix::scalar(0.5)}, {4, Matrix::scalar(7)}}),
         0, {}, {kNoutNote}},
        // type
        {"type numeric", call_inputs(plain_data(), {{5, Matrix::scalar(1)}}), 14, {}, {}},
        {"type 2x1", call_inputs(plain_data(), {{5, Matrix::text(2, 1, {"PE", "P"})}}), 11, {}, {}},
        {"type 1x3", call_inputs(plain_data(), {{5, type_text({"PE", "P", "N"})}}), 11, {}, {}},
        {"type empty", call_inputs(plain_data(), {{5, Matrix::text(0, 0, {})}}), 11, {}, {}},
        {"type xyz", call_inputs(plain_data(), {{5, type_text({"xyz"})}}), 11, {}, {}},
        {"type second element q", call_inputs(plain_data(), {{5, type_text({"ze", "q"})}}), 11, {}, {}},
        // slope
        {"slope character", call_inputs(plain_data(), {{6, Matrix::text(1, 2, {"1", "2"})}}), 13, {}, {}},
        {"slope 1x1", call_inputs(plain_data(), {{6, Matrix::scalar(10)}}), 11, {}, {}},
        {"slope 2x1", call_inputs(plain_data(), {{6, Matrix::column({10, 20})}}), 11, {}, {}},
        {"slope 1x3", call_inputs(plain_data(), {{6, Matrix::row({10, 20, 30})}}), 11, {}, {}},
        {"slope missing angle", call_inputs(plain_data(), {{6, pair(10, kMissing)}}), 11, {}, {}},
        {"slope 90, ordinary fit", call_inputs(plain_data(), {{6, pair(90, 0)}}), 11, {}, {}},
        {"slope -89.995, ordinary fit", call_inputs(plain_data(), {{6, pair(0, -89.995)}}), 11, {}, {}},
        {"slope 270, ordinary fit", call_inputs(plain_data(), {{6, pair(10, 270)}}), 11, {}, {}},
        {"slope 89.98, ordinary fit", call_inputs(plain_data(), {{6, pair(89.98, -89.98)}}), 0, {}, {}},
        {"slope 90, parametric fit", call_inputs(plain_data(), {{5, type_text({"ze", "p"})}, {6, pair(90, -90)}}),
         0, {}, {kSlopeNote}},
        {"slope 90, x out of order", call_inputs(data_matrix({0, 2, 1}, {0, 1, 2}), {{6, pair(90, 0)}}), 0, {92}, {}},
        {"slope with type", call_inputs(plain_data(), {{5, type_text({"ze"})}, {6, pair(10, 20)}}),
         0, {}, {kSlopeNote}},
        // closure of interpolating periodic fits
        {"periodic, y ends differ", call_inputs(data_matrix(kX, {1, 3, 2, 5, 1 + 1e-11}), {{5, type_text({"PE"})}}),
         101, {}, {"Error: A periodic spline was requested", "       and the end points do not match."}},
        {"periodic, y ends within 1e-12", call_inputs(data_matrix(kX, {1, 3, 2, 5, 1 + 1e-13}), {{5, type_text({"PE"})}}),
         0, {}, {}},
        {"periodic, both ends 0", call_inputs(data_matrix(kX, {0, 3, 2, 5, 0}), {{5, type_text({"PE"})}}), 0, {}, {}},
        {"periodic parametric, x ends differ",
         call_inputs(data_matrix({0, 1, 0, -1, 1e-9}, {0, 1, 2, 1, 0}), {{5, type_text({"PE", "P"})}}), 101, {},
         {"Error: A periodic parametric spline was requested",
          "       and the points do not describe a closed curve."}},
        {"periodic parametric, y ends differ",
         call_inputs(data_matrix({0, 1, 0, -1, 0}, {0, 1, 2, 1, 1e-9}), {{5, type_text({"PE", "P"})}}), 101, {},
         {"Error: A periodic spline was requested", "       and the end points do not match."}},
        {"periodic smoothing, ends differ", call_inputs(data_matrix(kX, kY), {{2, Matrix::scalar(1)}, {5, type_text({"PE"})}}),
         0, {}, {}},
        // order of the checks: the first failure decides
        {"columns before smooth", call_inputs(Matrix::column({1, 2}), {{2, Matrix::scalar(-1)}}), 101, {91}, {}},
        {"smooth before delta", call_inputs(plain_data(), {{2, text}, {3, Matrix::scalar(0)}}), 13, {}, {}},
        {"delta before nout", call_inputs(plain_data(), {{3, Matrix::scalar(0)}, {4, Matrix::scalar(3e9)}}), 11, {}, {}},
        {"nout before type", call_inputs(plain_data(), {{4, Matrix::scalar(3e9)}, {5, Matrix::scalar(1)}}), 18, {}, {}},
        {"type before slope", call_inputs(plain_data(), {{5, Matrix::scalar(1)}, {6, text}}), 14, {}, {}},
        {"options before missing data", call_inputs(data_matrix({0, kMissing}, {0, 1}), {{6, Matrix::scalar(1)}}),
         11, {}, {}},
        {"missing data before order", {data_matrix({0, 2, 1, kMissing}, {0, 1, 2, 3})}, 101, {98}, {}},
        {"nout note before a bad type", call_inputs(plain_data(), {{3, Matrix::scalar(1)}, {4, Matrix::scalar(3)},
                                                                  {5, type_text({"xyz"})}}),
         11, {}, {kNoutNote}},
    };
    return cases;
}

// Both routines run the same table, so a check changed for one must hold for the other. Two
// dependencies are easy to break: a slope of 90 is accepted when x is out of order, so steepness
// can be judged only after the row order has settled the form, yet the shape of slope is judged
// before missing data are reported.
TEST(SplineArguments, CodesMessagesAndNotes) {
    for (const char* routine : {"SPLINE", "SPLINEC"}) {
        for (const auto& c : argument_cases()) {
            SCOPED_TRACE(std::string(routine) + ": " + c.what);
            CallOutcome outcome = static_host().call(routine, c.inputs);
            expect_clean(outcome);
            // These are expectations and not assertions, so one failing case does not hide the
            // cases after it.
            EXPECT_EQ(outcome.code, c.code) << outcome.host_text;
            EXPECT_EQ(message_numbers(outcome), c.messages);
            // Notes count on failing calls too: the nout note stays when the type after it is
            // refused, and an unclosed periodic fit explains itself in two note lines with no
            // numbered message.
            EXPECT_EQ(outcome.notes, c.notes);
            EXPECT_TRUE(outcome.argument_errors.empty());
        }
    }
}

TEST(SplineArguments, Message91NamesTheDataArgument) {
    Matrix data = Matrix::numeric(2, 4, {0, 1, 2, 3, 4, 5, 6, 7});
    // The name belongs to the caller's matrix, so finding it in the text shows that the message
    // takes the name from the argument and not from a fixed word.
    data.name = "CURVEDATA";
    CallOutcome outcome = static_host().call("SPLINEC", {data});
    expect_clean(outcome);
    EXPECT_EQ(outcome.code, 101);
    // Stops the test here if there is no message, since the next line reads the first one.
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_NE(outcome.messages[0].text.find("CURVEDATA"), std::string::npos) << outcome.messages[0].text;
}

// With delta the count is the number of whole steps that fit in the length, plus one for the
// starting point: 1 / 0.3 gives 3 steps and 4 points, 1 / 0.25 gives 4 steps and 5 points. A
// fractional nout is cut down, so 10.9 gives 10.
TEST(SplineArguments, OutputPointCount) {
    struct Case {
        const char* what;
        Inputs inputs;
        int32_t rows;
    };
    // The length is exactly 1, so delta reads directly as a fraction of the range.
    const Matrix unit = data_matrix({0, 0.5, 1}, {1, 2, 0});
    // In the case with rows of weight 0, x runs from -5 to 9; counting those rows would make the
    // length 14 and the result 47 points instead of 4. The parametric case has a length of 5 + 5 =
    // 10, hence 11 points, although x spans only 6.
    const std::vector<Case> cases = {
        {"default", {unit}, 200},
        {"nout 10.9", call_inputs(unit, {{4, Matrix::scalar(10.9)}}), 10},
        {"nout 1", call_inputs(unit, {{4, Matrix::scalar(1)}}), 1},
        {"delta 0.3 over 0..1", call_inputs(unit, {{3, Matrix::scalar(0.3)}}), 4},
        {"delta 0.25 over 0..1", call_inputs(unit, {{3, Matrix::scalar(0.25)}}), 5},
        {"delta and nout", call_inputs(unit, {{3, Matrix::scalar(0.3)}, {4, Matrix::scalar(3)}}), 3},
        // Rows of weight 0 do not count in the length.
        {"delta over the usable rows", call_inputs(data_matrix({-5, 0, 0.5, 1, 9}, {0, 1, 2, 0, 0}, {0, 1, 1, 1, 0}),
                                                   {{3, Matrix::scalar(0.3)}}), 4},
        // Parametric length: chords 5 and 5.
        {"parametric delta", call_inputs(data_matrix({0, 3, 6}, {0, 4, 0}), {{3, Matrix::scalar(1)},
                                                                           {5, type_text({"ze", "p"})}}), 11},
    };
    for (const char* routine : {"SPLINE", "SPLINEC"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(routine) + ": " + c.what);
            CallOutcome outcome = static_host().call(routine, c.inputs);
            expect_clean(outcome);
            // A refused call may have no results, so the code must be checked before results[0] is
            // read.
            ASSERT_EQ(outcome.code, 0) << outcome.host_text;
            EXPECT_EQ(outcome.results[0].rows, c.rows);
            EXPECT_EQ(outcome.results[0].columns, 2);
        }
    }
}

// Delta 0.3 alone would give 14 points over the length 4. With nout 5 the step is exactly 1, so
// the grid can be compared with the knots without a tolerance.
TEST(SplineArguments, DeltaAndNoutTogetherUseNout) {
    CallOutcome outcome = static_host().call(
        "SPLINE", call_inputs(plain_data(), {{3, Matrix::scalar(0.3)}, {4, Matrix::scalar(5)}}));
    expect_clean(outcome);
    ASSERT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.notes, std::vector<std::string>{kNoutNote});
    // delta becomes 4 / (5 - 1): the grid is the knots themselves.
    EXPECT_EQ(column(outcome.results[0], 0), kX);
}

TEST(SplineArguments, SplineCreatesOnlyTheCurve) {
    CallOutcome outcome = static_host().call("SPLINE", {weighted_data()});
    expect_clean(outcome);
    ASSERT_EQ(outcome.code, 0);
    // SPLINEC also returns the coefficients and the end slopes, as results 1 and 2.
    EXPECT_EQ(outcome.results.size(), 1u);
}

// Settled options, seen through SPLINEC's coefficient matrix: 9 columns for a
// parametric fit, and a last row holding only the knot for a periodic one.
TEST(SplineArguments, TypeSelectsEndsAndForm) {
    // The words passed as type, the same words as the call should leave them, and the ends and
    // form they should select.
    struct Case {
        std::vector<std::string> type;
        std::vector<std::string> upcased;
        bool periodic;
        bool parametric;
    };
    // The words are searched, not compared whole. PE anywhere makes the fit periodic, so ZEPE is
    // periodic although it starts with ZE. In the second element P alone selects the parametric
    // form, while an N beside it keeps the ordinary one, as in NONPARAMETRIC and PN.
    const std::vector<Case> cases = {
        {{"periodic"}, {"PERIODIC"}, true, false},
        {{"Zero"}, {"ZERO"}, false, false},
        {{"zepe"}, {"ZEPE"}, true, false},
        {{"pe", "nonparametric"}, {"PE", "NONPARAMETRIC"}, true, false},
        {{"ze", "parametric"}, {"ZE", "PARAMETRIC"}, false, true},
        {{"periodic", "Parametric"}, {"PERIODIC", "PARAMETRIC"}, true, true},
        {{"pe", "pn"}, {"PE", "PN"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type[0] + (c.type.size() > 1 ? " " + c.type[1] : std::string()));
        // Smoothing, so that the ends need not close.
        CallOutcome outcome = static_host().call(
            "SPLINEC", call_inputs(weighted_data(), {{2, Matrix::scalar(0.5)}, {5, type_text(c.type)}}));
        expect_clean(outcome);
        ASSERT_EQ(outcome.code, 0) << outcome.host_text;
        // The caller's type matrix is left in capitals.
        EXPECT_EQ(outcome.inputs[4].texts, c.upcased);
        const Matrix& coef = outcome.results[1];
        // One column for the knot and four cubic coefficients for each coordinate: 1 + 4 = 5 for
        // y(x), 1 + 2 * 4 = 9 for a curve.
        EXPECT_EQ(coef.columns, c.parametric ? 9 : 5);
        // One row per knot; the loop below reads row 4, so the count has to hold first.
        ASSERT_EQ(coef.rows, 5);
        // Column 0 is the knot itself, so the scan starts at column 1. The comparison with zero is
        // exact: a periodic fit must store true zeros in its last row, and any other fit must have
        // something there.
        bool only_knot = true;
        for (int32_t j = 1; j < coef.columns; ++j) only_knot = only_knot && coef.at(4, j) == 0.0;
        EXPECT_EQ(only_knot, c.periodic);
    }
}

// The points close on themselves, so a periodic fit would have been possible. Only the slope
// option can be the reason that the result is not periodic.
TEST(SplineArguments, SlopeOverridesPeriodicType) {
    CallOutcome outcome = static_host().call(
        "SPLINEC", call_inputs(data_matrix({0, 1, 0, -1, 0}, {0, 1, 2, 1, 0}),
                               {{5, type_text({"PE", "P"})}, {6, pair(30, 60)}}));
    expect_clean(outcome);
    ASSERT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.notes, std::vector<std::string>{kSlopeNote});
    const Matrix& coef = outcome.results[1];
    // Nine columns show that slope replaces the choice of ends only; the P in the second element
    // still makes the fit parametric.
    ASSERT_EQ(coef.columns, 9);
    // Not periodic: the last row continues both coordinates.
    EXPECT_NE(coef.at(4, 6), 0.0);
    // The given end directions are kept.
    EXPECT_NEAR(outcome.results[2].at(0, 0), 30.0, 1e-9);
    // Result 2 holds the end directions as angles in degrees, the start in column 0 and the end in
    // column 1.
    EXPECT_NEAR(outcome.results[2].at(0, 1), 60.0, 1e-9);
}

TEST(SplineArguments, XOutOfOrderFitsAParametricCurve) {
    CallOutcome outcome = static_host().call("SPLINEC", {data_matrix({1, 3, 2}, {0, 1, 2})});
    expect_clean(outcome);
    ASSERT_EQ(outcome.code, 0);
    // No type was given, so message 92 is the caller's only sign that the form was changed.
    EXPECT_EQ(message_numbers(outcome), std::vector<int32_t>{92});
    const Matrix& coef = outcome.results[1];
    ASSERT_EQ(coef.rows, 3);
    ASSERT_EQ(coef.columns, 9);
    // Chord lengths from (1, 0) to (3, 1) to (2, 2).
    EXPECT_EQ(coef.at(0, 0), 0.0);
    // The steps are (2, 1) and (-1, 1), hence the roots of 5 and 2. Roots and their sum are
    // rounded, so these two allow a few units in the last place, while the knot 0 and the
    // interpolated values are compared exactly.
    EXPECT_DOUBLE_EQ(coef.at(1, 0), std::sqrt(5.0));
    EXPECT_DOUBLE_EQ(coef.at(2, 0), std::sqrt(5.0) + std::sqrt(2.0));
    // The curve passes through the three points in their order.
    EXPECT_EQ(coef.at(0, 1), 1.0);
    EXPECT_EQ(coef.at(1, 1), 3.0);
    EXPECT_EQ(coef.at(2, 1), 2.0);
    // Columns 1 to 4 belong to x and 5 to 8 to y, each group starting with the value at the knot,
    // so column 5 of row 1 is the y of the second point.
    EXPECT_EQ(coef.at(1, 5), 1.0);
}

// The work area holds n x D doubles and 20 bytes; with SPLINE nothing else but the
// fitted curve is held, so the peak is area plus curve.
TEST(SplineArguments, WorkAreaSize) {
    // The member vectors is the D of the size formula. The smoothing counts include the 21 scratch
    // vectors: 26 = 5 + 21 for y(x) and 30 = 9 + 21 for a curve.
    struct Case {
        bool parametric, smoothing, periodic;
        int32_t vectors;
    };
    // Smoothing fits hold 21 vectors of solver scratch whatever their ends: the band
    // solver's and the orthogonal solution it is checked against.
    const std::vector<Case> cases = {
        {false, false, false, 5}, {false, false, true, 6}, {false, true, false, 26},
        {false, true, true, 26},  {true, false, false, 7}, {true, false, true, 8},
        {true, true, false, 30},  {true, true, true, 30},
    };
    // A closed curve with increasing x would not close; the periodic cases smooth or
    // fit a closed parametric curve.
    const Matrix ordinary = data_matrix({0, 1, 2, 3, 4, 5}, {1, 2, 0, 2, 3, 1});
    // Both data sets have six rows, the 6 in the expected size. Here y starts and ends at 1, which
    // lets the periodic interpolating case pass the closure check.
    const Matrix closed = data_matrix({0, 1, 0, -1, -1, 0}, {0, 1, 2, 1, 0, 0});
    // The first and last points are both (0, 0), so the curve closes in x as well as in y.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.vectors));
        std::vector<std::pair<int, Matrix>> options = {
            {4, Matrix::scalar(30)},
            {5, type_text({c.periodic ? "PE" : "ZE", c.parametric ? "P" : "N"})}};
        // Smooth comes after options 4 and 5 in the list, which call_inputs allows.
        if (c.smoothing) options.push_back({2, Matrix::scalar(1)});
        const Matrix& data = c.parametric ? closed : ordinary;
        CallOutcome outcome = static_host().call("SPLINE", call_inputs(data, options));
        expect_clean(outcome);
        ASSERT_EQ(outcome.code, 0) << outcome.host_text;
        // For the first case this is 6 * 5 * 8 + 20 + 30 * 2 * 8 = 240 + 20 + 480 = 740 bytes. The
        // comparison is exact, so any further block held at the peak, or a vector more or less in
        // the area, fails the test.
        EXPECT_EQ(outcome.peak_bytes, static_cast<size_t>(6 * c.vectors * 8 + 20 + 30 * 2 * 8));
    }
}

// The result is the zero-based position of the first match, or -1. A pattern length of -1 means
// that the pattern is measured up to its terminator; a length given is taken as it stands.
TEST(SplineArguments, FindText) {
    struct Case {
        const char* text;
        int32_t length;
        const char* pattern;
        int32_t pattern_length;
        int32_t position;
    };
    // The text length bounds the search whatever follows in memory: in ZEPE cut to 3, PE would
    // need the fourth character and is not found. An empty pattern, a null one, or one of given
    // length 0 matches at position 0, even in an empty text.
    const std::vector<Case> cases = {
        {"PERIODIC", 8, "PE", -1, 0},  {"ZEPE", 4, "PE", -1, 2},   {"ZEPE", 3, "PE", -1, -1},
        {"ABC", 3, "", -1, 0},         {"ABC", 3, nullptr, -1, 0}, {"ABC", 0, "A", 1, -1},
        {"ABC", 3, "ABCD", 4, -1},     {"ABC", 3, "C", 1, 2},      {"ABAB", 4, "BA", 2, 1},
        {"", 0, "X", 0, 0},
    };
    for (const auto& c : cases) {
        // A null pattern cannot be appended to a string, so the trace shows a placeholder for it.
        SCOPED_TRACE(std::string(c.text) + " / " + (c.pattern ? c.pattern : "(none)"));
        EXPECT_EQ(find_text(c.text, c.length, c.pattern, c.pattern_length), c.position);
    }
}

// A data matrix so long that the work area cannot be addressed must be refused with
// code 1, not allocated with a wrapped-around size.  Only a 32-bit build can show it;
// the rows are zero pages mapped without backing.
#if !defined(_WIN32)
TEST(SplineArguments, WorkAreaBeyondTheAddressRange) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "needs 32-bit addresses";
    const int32_t rows = 40000000;  // 40e6 x 14 x 8 bytes exceed 4 GiB
    // The rows themselves take 640,000,000 bytes, which a 32-bit size can hold; only the work area
    // is meant to be too large.
    const size_t bytes = static_cast<size_t>(rows) * 2 * sizeof(double);
    // The mapping is read-only, so a parser that wrote to the caller's data would crash here.
    void* zeros = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    static_host();
    // The name carries its length in front: the escape \4 is one byte of value 4, and it ends
    // there because D is not an octal digit.
    static const char kName[] = "\4DATA";
    MatrixArg data{};
    data.name = reinterpret_cast<const unsigned char*>(kName);
    data.type = kMatrixNumeric;
    data.element_length = 8;
    data.rows = rows;
    data.columns = 2;
    data.data = zeros;
    // The copy keeps the numeric type and the element length of 8; only the shape and the data
    // pointer change.
    MatrixArg smooth = data;
    double one = 1.0;
    smooth.rows = smooth.columns = 1;
    smooth.data = &one;
    // Periodic parametric smoothing: 14 vectors per row.
    char type_elements[4] = {'P', 'E', 'P', ' '};
    // Two elements of two characters each lie side by side without a terminator, so P is padded
    // with a blank to fill its element.
    MatrixArg type{};
    type.type = kMatrixCharacter;
    type.element_length = 2;
    type.rows = 1;
    type.columns = 2;
    type.data = type_elements;
    // A null entry stands for an option not given. Position 5 is the type, and slope is left out
    // by passing a count of 5.
    MatrixArg* inputs[5] = {&data, &smooth, nullptr, nullptr, &type};
    // Starts at a value that differs from the expected 1, so the test cannot pass unless the
    // parser really returned.
    int32_t code = -1;
    CallOutcome outcome = korhost::run_in_call([&] {
        SplineJob job;
        SplineWork work;
        code = parse_spline_args(inputs, 5, &job, &work, 0);
        // host_free takes the address of a void pointer, hence the local copy. Releasing inside
        // the call keeps a work area that was allocated after all from also being counted as
        // unreleased.
        void* area = work.area;
        host_free(&area);
    });
    munmap(zeros, bytes);
    EXPECT_EQ(code, 1);
    // The refusal must come from the size calculation itself, before the host is asked for memory;
    // a failed allocation would not satisfy this.
    EXPECT_EQ(outcome.allocations, 0);
    EXPECT_EQ(outcome.unreleased_blocks, 0u);
}
#endif

// The whole way: korcurve.so loaded from its file, SPLINEC called through the routine
// table, with the same results as the linked module.
TEST(SplineArguments, LoadedModuleGivesTheSameResults) {
    const Inputs inputs = call_inputs(weighted_data(), {{2, Matrix::scalar(0.5)}, {4, Matrix::scalar(17)}});
    CallOutcome loaded = loaded_host().call("SPLINEC", inputs);
    expect_clean(loaded);
    ASSERT_EQ(loaded.code, 0) << loaded.host_text;
    CallOutcome linked = static_host().call("SPLINEC", inputs);
    kortest::expect_same_results(loaded, linked);
    // A refusal has to pass through the loaded module as well: nout 0.5 is less than one point and
    // gives code 11, as in the table of argument cases.
    CallOutcome refused = loaded_host().call("SPLINE", call_inputs(plain_data(), {{4, Matrix::scalar(0.5)}}));
    expect_clean(refused);
    EXPECT_EQ(refused.code, 11);
}

}  // namespace
