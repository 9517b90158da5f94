// The host's own wording: texts for return codes and for the module's catalogued
// messages (catalog 178).  Each names the routine that reported it.
#include <map>

#include "korhost/korhost.h"

namespace korhost {

// Builds one sentence that starts with the routine's name, either from a return code or from a
// catalogue message number. Return codes are looked up in a table created on the first call,
// message numbers in a switch. A number without its own wording still gives a sentence containing
// that number, so nothing unknown goes unreported.
std::string return_code_text(const std::string& routine, int32_t code) {
    static const std::map<int32_t, std::string> texts = {
        {1, "not enough memory for the work area or a result"},
        {5, "DELTA and NOUT cannot both be given"},
        {11, "an argument has the wrong shape or an invalid value"},
        {13, "an argument must be numeric"},
        {14, "an argument must be character"},
        {15, "NOUT must be a single value"},
        {17, "an argument contains missing values"},
        {18, "NOUT is too large"},
        {19, "an argument value is outside its domain"},
    };
    // These two codes yield an empty string, so a caller can tell by emptiness that there is
    // nothing to report.
    if (code == 0 || code == 101) return "";
    auto found = texts.find(code);
    if (found == texts.end()) return routine + ": failed with return code " + std::to_string(code) + ".";
    // The table entries carry neither routine name nor full stop, as both are added here: routine
    // "F" with code 18 gives "F: NOUT is too large."
    return routine + ": " + found->second + ".";
}

// Only message 91 uses the argument, which serve_error fills from the module's call and leaves
// empty for other numbers. A new message that needs an argument therefore requires a change there
// too.
std::string catalog_text(const std::string& routine, int32_t number, const std::string& argument) {
    switch (number) {
    case 91:
        return routine + ": the data matrix " + argument +
               " must have 2 or 3 columns (x, y and an optional weight).";
    case 92:
        return routine + ": x is not increasing; the data are fitted as a parametric curve.";
    case 93:
        return routine + ": fewer than two distinct points with positive weight.";
    case 98:
        return routine + ": missing values are not allowed here.";
    case 179:
        return routine + ": the response must have as many rows as the design matrix.";
    case 180:
        return routine + ": the thin-plate fit failed; no smoothing parameter could be chosen.";
    case 181:
        return routine +
               ": there must be more unique design points than the dimension of the polynomial space.";
    case 182:
        return routine + ": the polynomial terms cannot be determined from the design points.";
    case 183:
        return routine + ": the points to evaluate contain missing values.";
    case 184:
        return routine + ": the points to evaluate and the design points differ in columns.";
    case 185:
        return routine + ": the coefficients contain missing values.";
    case 186:
        return routine + ": the number of coefficients does not fit the design points.";
    default:
        // Number 200 from routine "F" gives "F: message 200."
        return routine + ": message " + std::to_string(number) + ".";
    }
}

}  // namespace korhost
