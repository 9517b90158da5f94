// The options of spline and splinec as SPLINE's arguments: the smoothing value (or
// how to choose it), the output grid, the ends and kind of fit, the end directions,
// and the checks that keep options from contradicting each other.  All of them are
// read before any file is, so that a command-line fault is reported first.
#pragma once

#include <string>

#include "command/module_session.h"
#include "command/option_words.h"
#include "command/smoothing/automatic_smooth.h"
#include "command/value_points.h"

namespace korcmd {

// The ends and kind of a spline fit.
struct SplineType {
    bool given = false;
    bool periodic = false;
    bool kind_given = false;
    bool parametric = false;
};

struct SplineOptions {
    Inputs inputs;               // SPLINE's arguments from the options; the data's place is left empty
    AutomaticSmooth automatic;   // --smooth gcv or df=K
    bool choose_smooth = false;  // the smoothing value is chosen once the data are read
    SplineType type;
    bool sort = false;     // --sort (the default for y as a function of x; kept for old command lines)
    double period = 0.0;   // --period P: the period of a periodic fit; 0 when not given
    bool na_fail = false;  // --na fail: a missing value in a used column is refused, not left out
    bool at_data = false;  // --at-data
    ValueRequest values;   // --at, --deriv, --extrapolate
    const std::string* x_choice = nullptr;  // --x, --y, --w: null when not given
    const std::string* y_choice = nullptr;
    const std::string* w_choice = nullptr;
};

// Reads every option, in the order of SPLINE's arguments; throws UsageError.
SplineOptions read_spline_options(const Subcommand& command, const ParsedWords& parsed);

}  // namespace korcmd
