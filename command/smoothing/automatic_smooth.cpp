// --smooth gcv / df=K and the script's gcvsmooth and dfsmooth: reads SPLINE's options,
// runs the search, reports the choice and draws the criterion.
#include "command/smoothing/automatic_smooth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>

#include "command/errors.h"
#include "command/plot/svg_plot.h"
#include "numeric/elementary.h"

namespace korcmd {
namespace {

std::string upper(std::string text) {
    // toupper is defined only for EOF and values an unsigned char can hold, so a negative char,
    // such as a byte of non-ASCII text, has to be cast first.
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The type and slope options as SPLINE reads them: element 1 of type holds PE (periodic)
// or ZE (zero curvature at the ends), element 2 N (y as a function of x) or P (a curve);
// slope angles make the ends given-slope ends and override periodic ones.
SmoothingRequest read_request(const korhost::Matrix* type, const korhost::Matrix* slope) {
    // A null type or slope leaves the request's own defaults in force, so with both null these are
    // returned untouched.
    SmoothingRequest request;
    if (type != nullptr) {
        // This check also guards the indexing below: texts[0] is read for every accepted type,
        // texts[1] only when there are two columns.
        if (!type->character || type->rows != 1 || type->columns < 1 || type->columns > 2) {
            throw CommandError("the type must be one or two texts: the ends (periodic or zero) "
                               "and optionally the kind (nonparametric or parametric)");
        }
        const std::string ends = upper(type->texts[0]);
        if (contains(ends, "PE")) {
            request.periodic = true;
        } else if (!contains(ends, "ZE")) {
            throw CommandError("the type's ends \"" + type->texts[0] +
                               "\" are neither periodic (PE) nor zero (ZE)");
        }
        if (type->columns == 2) {
            const std::string kind = upper(type->texts[1]);
            // N has to be tested before P: "NONPARAMETRIC" contains both letters, while
            // "PARAMETRIC" contains no N. Swapped tests would turn the first into a curve.
            if (contains(kind, "N")) {
                request.parametric = false;
            } else if (contains(kind, "P")) {
                request.parametric = true;
            } else {
                throw CommandError("the type's kind \"" + type->texts[1] +
                                   "\" is neither nonparametric (N) nor parametric (P)");
            }
        }
    }
    if (slope != nullptr) {
        if (slope->character || slope->rows != 1 || slope->columns != 2) {
            throw CommandError("the slope must be two angles in degrees (1 x 2)");
        }
        request.slopes_given = true;
        request.slope_angle[0] = slope->numbers[0];
        request.slope_angle[1] = slope->numbers[1];
        // Clearing this after the type has been read is what lets slopes win: PE with angles 0 and
        // 45 ends as slopes_given true and periodic false, with the kind from the type kept.
        request.periodic = false;
    }
    return request;
}

}  // namespace

const char* const kSmoothOptionUsage = "[--smooth S|gcv|df=K] [--gcv-plot FILE.svg]";

AutomaticSmooth read_automatic_smooth(const std::string& text) {
    AutomaticSmooth how;
    // The lower-case copy serves only to recognise the keyword; the number is cut from the
    // original text. "DF=4.5" matches as "df=" and leaves "4.5" to convert.
    const std::string lower_text = [&] {
        std::string t = text;
        for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    }();
    if (lower_text == "gcv") {
        how.kind = AutomaticSmooth::gcv;
    } else if (lower_text.compare(0, 3, "df=") == 0) {
        const std::string number = text.substr(3);
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        // The empty test is needed because strtod on "" returns 0 with end at the terminator,
        // which would pass as df=0. "4x" stops at the x and "inf" is not finite, so both are
        // malformed; sign and size are not checked here, so "-3" gets through.
        if (number.empty() || end == nullptr || *end != '\0' || !std::isfinite(value)) {
            how.kind = AutomaticSmooth::malformed;
        } else {
            how.kind = AutomaticSmooth::df;
            how.target_df = value;
        }
    }
    return how;
}

// Reads the options, builds the problem from them, then searches it, throwing at the first step
// that fails. The problem is kept in the outcome beside the choice because write_gcv_plot
// evaluates the criterion on it again.
SmoothingOutcome choose_smooth(const korhost::Matrix& data, const korhost::Matrix* type,
                               const korhost::Matrix* slope, const AutomaticSmooth& how) {
    if (data.character) throw CommandError("the data must be numeric");
    const SmoothingRequest request = read_request(type, slope);
    SmoothingOutcome outcome;
    std::string error;
    if (!build_smoothing_problem(data.numbers.data(), data.rows, data.columns, request,
                                 &outcome.problem, &error)) {
        throw CommandError("cannot choose the smooth value: " + error);
    }
    // Any kind other than df runs the GCV search, number and malformed included, so a caller has
    // to sort those out beforehand.
    const bool found = how.kind == AutomaticSmooth::df
                           ? choose_smooth_by_df(outcome.problem, how.target_df, &outcome.choice, &error)
                           : choose_smooth_by_gcv(outcome.problem, &outcome.choice, &error);
    if (!found) throw CommandError("cannot choose the smooth value: " + error);
    return outcome;
}

void write_gcv_plot(const std::string& path, const SmoothingOutcome& outcome,
                    const std::string& title) {
    const SmoothingChoice& choice = outcome.choice;
    constexpr int kCurvePoints = 121;
    double lowest_log10 = 0.0;
    double highest_log10 = 0.0;
    // The plotted range depends on the choice as well as the problem, and both bounds are already
    // logarithms, as gcv_curve takes them.
    whole_range(outcome.problem, choice, &lowest_log10, &highest_log10);
    const std::vector<CriterionValue> curve =
        gcv_curve(outcome.problem, lowest_log10, highest_log10, kCurvePoints);
    PlotPanel panel;
    panel.title = title;
    panel.x_label = "log10(smooth)";
    panel.y_label = "GCV score V";
    PlotSeries line;
    line.label = "V";
    for (const CriterionValue& value : curve) {
        // The curve carries smooth values themselves, so each is turned back into a logarithm to
        // match the axis: 100 is drawn at 2.
        line.x.push_back(korcurve::kor_log10(value.smooth));
        line.y.push_back(value.gcv);
    }
    PlotSeries chosen;
    chosen.kind = PlotSeries::Points;
    chosen.color = "#c0392b";
    chosen.label = "chosen: smooth=" + shortest_double(choice.chosen.smooth);
    // The point takes the search's own smooth value and score, not the nearest curve sample, so it
    // can lie between two of the 121 samples.
    chosen.x.push_back(korcurve::kor_log10(choice.chosen.smooth));
    chosen.y.push_back(choice.chosen.gcv);
    panel.series.push_back(std::move(line));
    panel.series.push_back(std::move(chosen));
    // The position is computed again from choice because chosen was moved into the panel and its x
    // can no longer be relied on.
    panel.marks_x.push_back(korcurve::kor_log10(choice.chosen.smooth));
    write_svg_file(path, {panel});
}

korhost::Matrix automatic_smooth_input(const korhost::Matrix& data, const korhost::Matrix* type,
                                       const korhost::Matrix* slope, const AutomaticSmooth& how,
                                       const std::string* plot_path, std::ostream& messages) {
    const SmoothingOutcome outcome = choose_smooth(data, type, slope, how);
    if (!outcome.choice.note.empty()) messages << outcome.choice.note << '\n';
    messages << smoothing_report(outcome.choice.chosen) << '\n';
    // Flushing here hands the report on before the curve is computed and the file written, so it
    // does not wait for the plot.
    messages.flush();
    if (plot_path != nullptr) {
        const std::string what = how.kind == AutomaticSmooth::df ? "df target" : "GCV";
        write_gcv_plot(*plot_path, outcome, "GCV score against the smooth value (" + what + ")");
    }
    korhost::Matrix smooth = korhost::Matrix::scalar(outcome.choice.chosen.smooth);
    smooth.name = "SMOOTH";
    return smooth;
}

korhost::Matrix automatic_smooth_row(const SmoothingOutcome& outcome) {
    const CriterionValue& c = outcome.choice.chosen;
    // A script picks these out by column, so the order is part of the function's contract: df has
    // to stay second and rss last.
    return korhost::Matrix::row({c.smooth, c.df, c.gcv, c.rss});
}

}  // namespace korcmd
