#include "command/smoothing_line.h"

#include <cmath>
#include <ostream>
#include <utility>

#include "command/csv.h"

namespace korcmd {
namespace {

// A choice whose df lies this close to an end of the df range (as a fraction of the
// range, from the free dimension to the observations) lies at that end: V is flat there,
// and the search stops somewhere on the flat.
constexpr double kEndFraction = 1e-2;

// The smoothing line, ending in R's lambda where smooth.spline makes the same fit.
std::string line_for(const korhost::Matrix& data, const SmoothingRequest& request, const CriterionValue& value) {
    std::string line = smoothing_report(value);
    if (has_r_lambda(request)) {
        line += " lambda=" + shortest_double(r_lambda(data, value.smooth));
    }
    return line;
}

}  // namespace

double r_lambda(const korhost::Matrix& data, double smooth) {
    const size_t width = static_cast<size_t>(data.columns);
    double lowest = INFINITY, highest = -INFINITY, weight_sum = 0.0, positive = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(data.rows); ++i) {
        const double* row = data.numbers.data() + i * width;
        const double w = width > 2 ? row[2] : 1.0;
        if (!(w > 0.0) || korhost::is_missing_value(w)) continue;
        lowest = std::fmin(lowest, row[0]);
        highest = std::fmax(highest, row[0]);
        weight_sum += w;
        positive += 1.0;
    }
    const double range = highest - lowest;
    if (!(range > 0.0)) return 0.0;
    const double scaled = smooth * positive;
    if (!std::isfinite(scaled)) return smooth / (2.0 * range * range * range * weight_sum) * positive;
    return scaled / (2.0 * range * range * range * weight_sum);
}

bool has_r_lambda(const SmoothingRequest& request) {
    return !request.periodic && !request.parametric && !request.slopes_given;
}

SmoothingRangeEnd gcv_choice_end(const SmoothingOutcome& outcome) {
    const double df = outcome.choice.chosen.df;
    const double observations = outcome.problem.observations();
    const double free = outcome.problem.free_dimension();
    // Near interpolation the margin is a share of the points; near the polynomial limit a
    // share of the polynomial's dimension, so a smooth curve of many points (df 25 of
    // 5000) is not taken for the least-squares line.
    const double margin = kEndFraction * (observations - free);
    const double polynomial_margin = kEndFraction * free;
    if (df >= observations - margin) return SmoothingRangeEnd::interpolating;
    if (df <= free + polynomial_margin) return SmoothingRangeEnd::polynomial;
    return SmoothingRangeEnd::none;
}

SmoothingRequest smoothing_request(const korhost::Matrix* type, const korhost::Matrix* slope) {
    SmoothingRequest request;
    if (type != nullptr && type->character && !type->texts.empty()) {
        request.periodic = type->texts[0].find("PE") != std::string::npos;
        request.parametric = type->texts.size() > 1 && type->texts[1].find("PARAM") != std::string::npos;
    }
    if (slope != nullptr && !slope->character && slope->numbers.size() == 2) {
        request.slopes_given = true;
        request.periodic = false;
        request.slope_angle[0] = slope->numbers[0];
        request.slope_angle[1] = slope->numbers[1];
    }
    return request;
}

bool smoothing_value(const korhost::Matrix& data, const SmoothingRequest& request, double smooth,
                     CriterionValue* value) {
    SmoothingProblem problem;
    std::string error;
    if (data.character ||
        !build_smoothing_problem(data.numbers.data(), data.rows, data.columns, request, &problem, &error)) {
        return false;
    }
    // Above about 1e154 SPLINE fits at a lower value with the same limit; so does the line.
    const double fitted = fitted_smooth_value(problem, smooth);
    SmoothingSystem system;
    prepare_smoothing_system(std::move(problem), &system);
    CriterionWork work;
    *value = evaluate_smoothing_criterion(system, fitted, true, &work);
    value->smooth = smooth;
    return true;
}

bool print_smoothing_line(const korhost::Matrix& data, const SmoothingRequest& request, double smooth,
                          std::ostream& messages, CriterionValue* value) {
    if (!smoothing_value(data, request, smooth, value)) return false;
    messages << line_for(data, request, *value) << '\n';
    return true;
}

void print_chosen_smoothing(const korhost::Matrix& data, const SmoothingRequest& request,
                            const SmoothingOutcome& outcome, bool by_gcv, std::ostream& messages,
                            std::ostream& notes) {
    const SmoothingChoice& choice = outcome.choice;
    if (!choice.note.empty()) notes << choice.note << '\n';
    messages << line_for(data, request, choice.chosen) << '\n';
    if (!by_gcv) return;
    const SmoothingRangeEnd end = gcv_choice_end(outcome);
    const std::string df = format_short(choice.chosen.df, 6);
    const std::string points = std::to_string(outcome.problem.observations());
    if (end == SmoothingRangeEnd::interpolating) {
        notes << "korcurve: note: the GCV choice lies at the interpolating end of its range (df=" << df << " of "
                 << points << " points): the fit nearly passes through every point; give --smooth df=K or a "
                 << "smooth value for a smoother curve\n";
    } else if (end == SmoothingRangeEnd::polynomial) {
        notes << "korcurve: note: the GCV choice lies at the polynomial limit of its range (df=" << df
                 << "): the fit is close to the least-squares "
                 << (outcome.problem.free_dimension() == 2 ? "line" : "constant")
                 << "; give --smooth df=K or a smooth value for a rougher curve\n";
    }
}

}  // namespace korcmd
