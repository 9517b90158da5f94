// The report of a fit as data: `--report FILE.json` of spline, splinec and tpspline,
// and the script's fitinfo, which gives the same numbers.  A cubic spline's report
// holds the rows used and the distinct points, the ends and kind, the smooth value S
// (and R's lambda where smooth.spline makes the same fit), df, GCV, RSS and sigma, how
// S was chosen and whether a GCV choice lies at an end of its range; a thin-plate
// report holds every row of the summary table besides the effective df, the GCV score
// at the chosen lambda and sigma.  A number that a fit does not have (the GCV of an
// interpolating fit) is null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command/module_session.h"
#include "command/smoothing/automatic_smooth.h"
#include "korhost/korhost.h"

namespace korcmd {

// How a cubic spline's smooth value came about.
enum class SmoothChoice { interpolation, given, gcv, df };

// What the spline subcommands know of a fit once the routine has made it.
struct CubicFitFacts {
    std::string routine;  // SPLINE or SPLINEC
    std::string data;     // the data file as named on the command line
    SmoothingRequest request;
    bool parametric = false;       // a curve x(t), y(t)
    int64_t rows_used = 0;         // rows with a usable x, y (and weight)
    int64_t distinct_points = 0;   // knots, less the closing knot of a periodic fit
    SmoothChoice choice = SmoothChoice::interpolation;
    double target_df = 0.0;        // with SmoothChoice::df
    double smooth = 0.0;
    std::optional<CriterionValue> criterion;  // a smoothing fit's df, GCV and RSS
    std::optional<double> r_lambda;
    std::string edge;                 // a GCV choice: "none", "interpolating" or "polynomial"
    std::vector<std::string> notes;   // every note the run printed, a line each
};

// Completes the facts of a fit of `data` from its request, smooth value and criterion:
// the rows used and the distinct points, the kind, and R's lambda where smooth.spline
// makes the same fit.  A smoothing fit counts as the smoothing criterion does (rows on
// one knot merged, a periodic fit's closing knot no observation); an interpolating one
// has had its tied rows merged by the command already, so `rows_before_merging` gives
// its row count.
void complete_cubic_facts(const korhost::Matrix& data, bool smoothing, int64_t rows_before_merging,
                          CubicFitFacts* facts);

// The facts of a SPLINE or SPLINEC call with these arguments (a script's call): the
// smooth value given, no search; the data named by their matrix's name.
CubicFitFacts cubic_call_facts(const std::string& routine, const Inputs& inputs);

// sigma of a fit: sqrt(RSS / (coordinates * (rows used - df))), the residual variance
// pooled over both coordinates of a parametric curve.
double residual_sigma(const CriterionValue& value, int32_t coordinates);

// The report of a cubic spline fit and of a TPSPLINE call (`data` names its file, `notes`
// holds the notes the run printed), as JSON text with a final newline.
std::string cubic_report_text(const CubicFitFacts& facts);
std::string thin_plate_report_text(const korhost::CallOutcome& outcome, const std::string& data,
                                   int32_t variables, int32_t lambda_count, const std::vector<std::string>& notes);

// Refuses a report path that cannot be written before the fit runs (a folder, a
// missing folder, a folder without write permission): throws UsageError naming the
// option.  The file itself appears only when the run succeeds.
void check_report_path(const std::string& option, const std::string& path, const std::string& usage);

// Writes the report text to `path` whole (or not at all).
void write_report_file(const std::string& path, const std::string& text);

// The report's numbers as the script gives them: names and values, in the report's
// order, a missing value where the report has null; the texts by name.
struct ReportRow {
    std::vector<std::string> names;
    std::vector<double> values;
    std::vector<std::pair<std::string, std::string>> texts;
};
ReportRow report_row(const std::string& report_text);

}  // namespace korcmd
