// The command's side of the automatic smooth value: `--smooth gcv` and `--smooth df=K`
// of the spline and splinec subcommands, and the script functions gcvsmooth and
// dfsmooth.  The options SPLINE will be called with (data, type, slope) are read the
// way SPLINE reads them, so the chosen value is chosen for the fit SPLINE makes.
#pragma once

#include <iosfwd>
#include <string>

#include "command/smoothing/smoothing_search.h"
#include "korhost/korhost.h"

namespace korcmd {

// The option's text in the usage lines, in one place.
extern const char* const kSmoothOptionUsage;

struct AutomaticSmooth {
    enum Kind { number, gcv, df, malformed } kind = number;
    double target_df = 0.0;
};

// "gcv" or "df=K" (any letter case); a number or anything else is left to the ordinary
// reading of the option (kind number), a "df=" without a number is malformed.
AutomaticSmooth read_automatic_smooth(const std::string& text);

struct SmoothingOutcome {
    SmoothingProblem problem;
    SmoothingChoice choice;
};

// Chooses the smooth value for SPLINE(data, S, , , type, slope); type and slope may be
// null.  Throws CommandError naming the cause when the data or the target do not allow it.
SmoothingOutcome choose_smooth(const korhost::Matrix& data, const korhost::Matrix* type,
                               const korhost::Matrix* slope, const AutomaticSmooth& how);

// V against log10 S over the searched range, the chosen value marked.
void write_gcv_plot(const std::string& path, const SmoothingOutcome& outcome,
                    const std::string& title);

// For a subcommand: chooses, writes the report line (and any note) to `messages` and
// the plot when `plot_path` is not null, and returns the smooth value as SPLINE's input.
korhost::Matrix automatic_smooth_input(const korhost::Matrix& data, const korhost::Matrix* type,
                                       const korhost::Matrix* slope, const AutomaticSmooth& how,
                                       const std::string* plot_path, std::ostream& messages);

// For the script: the 1 x 4 row (smooth, df, gcv, rss).
korhost::Matrix automatic_smooth_row(const SmoothingOutcome& outcome);

}  // namespace korcmd
