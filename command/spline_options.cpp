/*
 * Turns the command line's words into the SPLINE arguments, flags and choices of one
 * SplineOptions. read_spline_options runs the readers in turn on the same object: some put a
 * matrix into inputs, others only set fields for later use. A word or combination that does not
 * fit is refused with a UsageError that carries the usage line. The order of the steps matters,
 * because later ones test fields that earlier ones filled, such as type and values.
 */
#include "command/spline_options.h"

#include "command/csv.h"
#include "command/errors.h"
#include "command/routine_arguments.h"
#include "command/text.h"
#include "numeric/elementary.h"

namespace korcmd {
namespace {

// The same double as the module's conversion of end derivatives to angles uses.
constexpr double kDegreesPerRadian = 57.29577951308232;

// The number of --smooth as the routine's argument.  gcv and df=K are read by
// read_automatic_smooth; a failed fit's explanation reads the text once more.
korhost::Matrix smooth_argument(const Subcommand& command, const std::string& text) {
    double value;
    if (!parse_number(trim(text), &value)) {
        throw UsageError("option --smooth needs a number, gcv or df=K, not \"" + printable(text) + "\"",
                         command.usage);
    }
    korhost::Matrix matrix = korhost::Matrix::scalar(value);
    matrix.name = "SMOOTH";
    return matrix;
}

// Splits --smooth into two paths: gcv and df only set choose_smooth, while other text must be a
// number and becomes the argument. Without the option no argument is set, and choose_smooth
// follows from the default kind.
void read_smooth_option(const Subcommand& command, const ParsedWords& parsed, SplineOptions* options) {
    const std::string* text = parsed.value("--smooth");
    if (text != nullptr) options->automatic = read_automatic_smooth(*text);
    const AutomaticSmooth::Kind kind = options->automatic.kind;
    options->choose_smooth = kind == AutomaticSmooth::gcv || kind == AutomaticSmooth::df;
    if (text != nullptr && !options->choose_smooth) {
        set_argument(&options->inputs, kSplineSmooth, smooth_argument(command, *text));
    }
    // Tested last because it needs choose_smooth: with a fixed value, as in --smooth 5, there is
    // no choice to draw.
    if (parsed.value("--gcv-plot") != nullptr && !options->choose_smooth) {
        throw UsageError("option --gcv-plot draws the choice of --smooth gcv or --smooth df=K", command.usage);
    }
}

// The ends and kind, checked here so that a word the routine would misread (it looks
// for letters inside the text) is refused with the list.
SplineType read_type(const Subcommand& command, const std::string& text) {
    const std::string allowed =
        "ENDS is natural (the same as zero: zero second derivative at both ends) or periodic; "
        "KIND is ordinary (or function: y as a function of x) or parametric (a curve x(t), y(t))";
    // Builds the exception but leaves the throw to the caller, so each refusal shows as a throw
    // and ends with the same list of allowed words.
    auto bad = [&](const std::string& what) {
        return UsageError("option --type " + printable(text) + ": " + what + "; " + allowed, command.usage);
    };
    std::vector<std::string> words;
    for (const auto& part : split_commas(text)) words.push_back(lower(trim(part)));
    if (words.empty() || words.size() > 2) throw bad("give ENDS or ENDS,KIND");
    auto is_kind = [](const std::string& word) {
        return word == "ordinary" || word == "function" || word == "parametric";
    };
    SplineType type;
    type.given = true;
    // Index of the word to be read as the kind: 1 after an end condition, 0 when the kind stands
    // alone. For "periodic" it stays 1, past the single word, so no kind is read;
    // "parametric,periodic" is refused, because the first of two words must be an end condition.
    size_t kind_at = 1;
    if (words.size() == 1 && is_kind(words[0])) {
        kind_at = 0;  // a kind alone keeps the natural ends
    } else if (words[0] == "natural" || words[0] == "zero") {
        type.periodic = false;
    } else if (words[0] == "periodic") {
        type.periodic = true;
    } else {
        throw bad("\"" + printable(words[0]) + "\" is not an end condition");
    }
    if (kind_at < words.size()) {
        if (!is_kind(words[kind_at])) throw bad("\"" + printable(words[kind_at]) + "\" is not a kind of fit");
        type.kind_given = true;
        type.parametric = words[kind_at] == "parametric";
    }
    return type;
}

korhost::Matrix type_argument(const SplineType& type) {
    // The routine reads "ZE" or "PE" in the first element and "N" or "P" in the second.
    std::vector<std::string> texts = {type.periodic ? "PERIODIC" : "ZERO"};
    // ORDINARY holds an N but no P, and PARAMETRIC a P but no N, so a search for these letters
    // finds just one. Without a kind the matrix is 1 x 1 and has no second element.
    if (type.kind_given) texts.push_back(type.parametric ? "PARAMETRIC" : "ORDINARY");
    korhost::Matrix matrix = korhost::Matrix::text(1, static_cast<int32_t>(texts.size()), texts);
    matrix.name = "TYPE";
    return matrix;
}

// Without --type no argument is set and options->type stays at natural ends and an ordinary fit,
// which the later checks go by.
void read_type_option(const Subcommand& command, const ParsedWords& parsed, SplineOptions* options) {
    const std::string* text = parsed.value("--type");
    if (text == nullptr) return;
    options->type = read_type(command, *text);
    set_argument(&options->inputs, kSplineType, type_argument(options->type));
}

// --end-derivatives dy/dx at the two ends, as the tangent's directions in degrees that
// the routine takes, converted as the module converts its own end derivatives.
void read_end_derivatives(const Subcommand& command, const ParsedWords& parsed, SplineOptions* options) {
    const std::string* text = parsed.value("--end-derivatives");
    if (text == nullptr) return;
    std::vector<double> derivatives;
    if (!parse_number_list(*text, &derivatives) || derivatives.size() != 2 ||
        korhost::is_missing_value(derivatives[0]) || korhost::is_missing_value(derivatives[1])) {
        throw UsageError("option --end-derivatives needs two numbers D0,D1 (dy/dx at the first and the last "
                         "point), not \"" + printable(*text) + "\"",
                         command.usage);
    }
    if (options->type.parametric) {
        throw UsageError("option --end-derivatives is for ordinary fits; give --slope angles for a parametric one",
                         command.usage);
    }
    // The arc tangent over a run of 1 gives the direction of a tangent heading right, between -90
    // and 90 degrees: a derivative of 1 becomes 45, 0 stays 0 and -1 becomes -45.
    korhost::Matrix angles = korhost::Matrix::row({korcurve::kor_atan2(derivatives[0], 1.0) * kDegreesPerRadian,
                                                   korcurve::kor_atan2(derivatives[1], 1.0) * kDegreesPerRadian});
    angles.name = "SLOPE";
    set_argument(&options->inputs, kSplineSlope, angles);
}

void check_switches(const Subcommand& command, const ParsedWords& parsed, SplineOptions* options) {
    options->sort = parsed.has("--sort");
    options->at_data = parsed.has("--at-data");
    if (options->sort && options->type.parametric) {
        throw UsageError("option --sort is for ordinary fits: a parametric curve follows the rows' order",
                         command.usage);
    }
    if (options->at_data && options->type.parametric) {
        throw UsageError("option --at-data is for ordinary fits (y as a function of x)", command.usage);
    }
}

// --na omit (the default: rows with a missing value in a used column are left out, with
// a note) or --na fail (they are refused).
void read_na_option(const Subcommand& command, const ParsedWords& parsed, SplineOptions* options) {
    const std::string* text = parsed.value("--na");
    if (text == nullptr) return;
    const std::string word = lower(trim(*text));
    if (word != "omit" && word != "fail") {
        throw UsageError("option --na " + printable(*text) +
                             ": give omit (leave out the rows with a missing value in a used column) or fail "
                             "(refuse them)",
                         command.usage);
    }
    options->na_fail = word == "fail";
}

// --period P: a number above 0, for periodic ends of y as a function of x.
void read_period_option(const Subcommand& command, const ParsedWords& parsed, SplineOptions* options) {
    const std::string* text = parsed.value("--period");
    if (text == nullptr) return;
    double value = 0.0;
    // Written as !(value > 0.0) so that a NaN, which fails the comparison, is refused too. Zero
    // must be refused because a stored period of 0 means that none was given.
    if (!parse_number(trim(*text), &value) || korhost::is_missing_value(value) || !(value > 0.0)) {
        throw UsageError("option --period needs a number above 0 (the period, in the unit of x), not \"" +
                             printable(*text) + "\"",
                         command.usage);
    }
    // type.periodic is false by default, so --period without --type periodic ends here.
    if (!options->type.periodic || options->type.parametric || parsed.value("--slope") != nullptr ||
        parsed.value("--end-derivatives") != nullptr) {
        throw UsageError("option --period is for periodic fits of y as a function of x: give --type periodic "
                         "(without --slope, --end-derivatives or parametric)",
                         command.usage);
    }
    options->period = value;
}

// Keeps pointers, not copies, so the texts that parsed.value points to must outlive the options.
void check_column_options(const Subcommand& command, const ParsedWords& parsed, SplineOptions* options) {
    options->x_choice = parsed.value("--x");
    options->y_choice = parsed.value("--y");
    options->w_choice = parsed.value("--w");
    const bool x_given = options->x_choice != nullptr;
    // True when exactly one of the two is given; with --x alone the message reads "option --y is
    // needed with --x".
    if (x_given != (options->y_choice != nullptr)) {
        throw UsageError(std::string("option ") + (x_given ? "--y" : "--x") + " is needed with " +
                             (x_given ? "--x" : "--y"),
                         command.usage);
    }
    // By now --x and --y are both given or both absent, so x_given speaks for both.
    if (options->w_choice != nullptr && !x_given) {
        throw UsageError("option --w needs --x and --y as well", command.usage);
    }
}

// --se: standard errors of the fitted values (of y(x), or of x(t) and y(t)).
void read_band_options(const Subcommand& command, const ParsedWords& parsed, SplineOptions* options) {
    options->band = read_band_request(command, parsed);
    if (!options->band.se) return;
    // Needs options->values to be filled already; otherwise deriv would still hold its default and
    // not what --deriv gave.
    if (options->values.deriv != 0) {
        throw UsageError("option --se gives the standard errors of the fitted values; it does not go with --deriv " +
                             std::to_string(options->values.deriv),
                         command.usage);
    }
}

}  // namespace

SplineOptions read_spline_options(const Subcommand& command, const ParsedWords& parsed) {
    SplineOptions options;
    options.inputs.resize(1);
    read_smooth_option(command, parsed, &options);
    set_number_arguments(command, parsed, &options.inputs);
    // The end derivatives, the switches and the period are tested against options.type. Read after
    // them, it would show them the default natural, ordinary fit: --sort with a parametric type
    // would pass, and a valid --period would be refused.
    read_type_option(command, parsed, &options);
    read_end_derivatives(command, parsed, &options);
    check_switches(command, parsed, &options);
    check_column_options(command, parsed, &options);
    read_na_option(command, parsed, &options);
    read_period_option(command, parsed, &options);
    options.values = read_value_options(command, parsed);
    read_band_options(command, parsed, &options);
    return options;
}

}  // namespace korcmd
