// The help of each subcommand: what every option means, its unit, default and words.
#include <map>

#include "command/subcommands.h"

namespace korcmd {
namespace {

// Adjacent string literals join into one text, so each line has to carry its own line break. The
// descriptions start 23 characters in, and a new option should keep to that column. print_help in
// main.cpp gives the rules for headers, quotes and missing values in shorter words, so a change to
// them belongs in both places.
const char kDataHelp[] =
    "DATA.csv holds one row per observation.  A first line that is not all numbers is a\n"
    "header; its names are kept in the outputs and on the plot's axes.  Fields may be quoted;\n"
    "an empty field, \".\" and NA are missing values.\n"
    "\n"
    "  --x COL, --y COL     the columns of x and y, each a header name or a 1-based number.\n"
    "                       Default: columns 1 and 2.\n"
    "  --w COL              a column of weights (0 or more; a larger weight pulls the curve\n"
    "                       closer; 0 or missing leaves the row out).  Default, without\n"
    "                       --x/--y: column 3 of a file with three columns, else all weights\n"
    "                       1.  A file with a header and three or more columns is read as x,\n"
    "                       y, weight from its first three columns, with a note naming them.\n";

// The unit of S follows from the sum being minimised: squared residuals are in y^2 and the
// integral in y^2/x^3, so S has to supply x^3. With x changed from metres to millimetres, the same
// curve needs S times 1000^3 = 1e9. For the score, 10 rows with RSS 4 and df 5 give V = 10 * 4 /
// (10 - 5)^2 = 1.6. The lower limits 2 and 1 for K fit the two smoothest curves named in the text:
// a line has two coefficients, a mean has one.
const char kSmoothHelp[] =
    "  --smooth S           the smoothing value, 0 or more.  Default 0: the curve interpolates\n"
    "                       (passes through every point).  Above 1.1102230246251570e-16 the\n"
    "                       fit is the cubic spline f that minimises\n"
    "                           sum of w_i * (y_i - f(x_i))^2  +  (S/2) * integral of f''(x)^2 dx\n"
    "                       over the data's range (w_i the weights, 1 without --w); S carries\n"
    "                       the unit of x^3 (times the weights').  Larger values give smoother\n"
    "                       curves, tending to the weighted least-squares line (natural ends)\n"
    "                       or the weighted mean (periodic ends).  A parametric curve smooths\n"
    "                       x(t) and y(t) alike, t the chord length.\n"
    "  --smooth gcv         choose S from the data: the S that minimises the generalized\n"
    "                       cross-validation score V(S) = n * RSS / (n - df)^2 (n the rows\n"
    "                       used, RSS their weighted residual sum of squares, df the trace of\n"
    "                       the fit's influence matrix), over the whole useful range of S.\n"
    "  --smooth df=K        choose S so that the fit has K degrees of freedom (df = K),\n"
    "                       K strictly between 2 (1 for periodic or given-slope ends) and\n"
    "                       the number of distinct points.  Both print one line on standard\n"
    "                       error: smoothing: smooth=S df=D gcv=V rss=R\n"
    "  --gcv-plot FILE.svg  with gcv or df=K: V against log10(S), the chosen S marked.\n";

// With x from 0 to 10 and the default 200 points, the spacing is 10 / 199, about 0.0503, because
// both ends are points themselves. --slope and --end-derivatives state the same condition in two
// units: 45 degrees is a derivative of 1, the tangent of the angle. A fraction in --nout is cut
// off and not rounded, so 50.9 means 50.
const char kCurveHelp[] =
    "  --nout N             the number of output points, 1 to 2147483647 (a fraction is cut\n"
    "                       off).  Default 200.  Overrides --delta.\n"
    "  --delta D            the spacing of the output points along x (along the chord length\n"
    "                       for a parametric curve), above 0.  Default: the range over N - 1.\n"
    "  --type ENDS[,KIND]   ENDS: natural (the same as zero: zero second derivative at both\n"
    "                       ends; the default) or periodic (the curve closes with matching\n"
    "                       value, slope and curvature; the last point stands for the first).\n"
    "                       KIND: ordinary (or function; the default: y as a function of x)\n"
    "                       or parametric (a curve x(t), y(t) through the rows in file order).\n"
    "                       A KIND alone keeps natural ends.  Other words are refused.\n"
    "  --slope A0,A1        the tangent's direction at the first and at the last point, in\n"
    "                       degrees from the x axis.  Overrides periodic ends.\n"
    "  --end-derivatives D0,D1\n"
    "                       the same for an ordinary fit, given as dy/dx at the two ends.\n"
    "  --sort               sort the rows by x (equal x keep their order) before an ordinary\n"
    "                       fit.  Without it, x that does not increase (or repeats, when\n"
    "                       interpolating) turns the fit into a parametric curve, with a note.\n"
    "  --at-data            write x, y and the fitted value at every input row, in input\n"
    "                       order, instead of the curve (ordinary fits).\n"
    "  --out FILE.csv       where the curve (or --at-data table) goes.  Default: standard\n"
    "                       output.\n"
    "  --plot FILE.svg      draw the data and the curve; the axes carry the column names.\n";

// Closes the help of each subcommand. The numbers have to follow kExitUsage and kExitFailure: main
// returns the first for a UsageError and the second for the other errors it catches.
const char kFilesHelp[] =
    "Output files appear whole when the run succeeds and not at all when it fails.\n"
    "Exit status: 0 success, 1 a data, file or routine error, 2 a command-line error.\n";

// Builds the help of spline and splinec from the shared blocks; the two differ in the opening
// sentence and in the options added at the end. Another name would get splinec's sentence without
// its options, so subcommand_help passes on just these two.
std::string spline_help(const std::string& name) {
    std::string text = "usage: " + subcommand_usage(name) + "\n\n";
    text += name == "spline" ? "Fits a cubic spline through planar data and writes points of the curve.\n\n"
                             : "Fits a cubic spline like spline, and also writes its coefficients and end directions.\n\n";
    // The three blocks read as one option list, so nothing is put between them. Each has to end in
    // a line break, or the next option would run on in the same line.
    text += kDataHelp;
    text += kSmoothHelp;
    text += kCurveHelp;
    if (name == "splinec") {
        // The powers are of s, the distance from the row's own knot, not of x. A row with knot 2
        // and a, b, c, d of 1, 3, 0, 2 gives at x = 2.5, where s = 0.5, the value 1 + 1.5 + 0 +
        // 0.25 = 2.75.
        text +=
            "  --coeff FILE.csv     the coefficients, one row per distinct point: knot, a, b, c, d with\n"
            "                       y = a + b*s + c*s^2 + d*s^3 for s = x - knot up to the next knot\n"
            "                       (t, ax ... dx, ay ... dy for a parametric curve); splinev reads it.\n"
            "  --ends FILE.csv      the curve's direction at the first and the last point, in degrees.\n";
    }
    // The option list already ends its last line, so this line break leaves a blank line before
    // the closing notes.
    return text + "\n" + kFilesHelp;
}

}  // namespace

// main checks is_subcommand before it asks for this text. A name without a branch here gets its
// usage line and the closing notes with no error, so a new subcommand needs a branch of its own.
std::string subcommand_help(const std::string& name) {
    if (name == "spline" || name == "splinec") return spline_help(name);
    std::string text = "usage: " + subcommand_usage(name) + "\n\n";
    if (name == "splinev") {
        // Both end knots are among the points: with knots from 0 to 10, --nout 5 evaluates at 0,
        // 2.5, 5, 7.5 and 10.
        text +=
            "Evaluates the spline whose coefficients splinec --coeff wrote.\n\n"
            "  --nout N             the number of points, evenly spaced from the first to the last\n"
            "                       knot, 1 to 2147483647.  Default 200.\n"
            "  --delta D            the spacing of the points instead, above 0, in the unit of x.\n"
            "  --grid GRID.csv      the x values to evaluate at instead: one column, ascending.\n"
            "  --out FILE.csv       where the points (x, y) go.  Default: standard output.\n";
    } else if (name == "tpspline") {
        // The --lambda values are logarithms of n * lambda, not of lambda: with 100 rows, -1 means
        // n * lambda = 0.1 and so lambda = 0.001.
        text +=
            "Fits a thin-plate smoothing spline of one to three variables, choosing the smoothing by\n"
            "generalized cross-validation (GCV).\n\n"
            "  X.csv Y.csv          the design (one column per variable) and the responses (one\n"
            "                       column), row by row.\n"
            "  DATA.csv --x COLS --y COL\n"
            "                       both from one table: COLS names the design columns (names or\n"
            "                       1-based numbers separated by commas), COL the response.\n"
            "  --lambda V1,V2,...   values of log10(n * lambda), n the number of rows and lambda the\n"
            "                       weight of the roughness penalty against the mean squared\n"
            "                       residual.  One value fixes lambda; several give the GCV score at\n"
            "                       each (--gcv) while the search still chooses.  Default: the\n"
            "                       search chooses.\n"
            "  --fitted FILE.csv    the fitted values, in row order.  Default: standard output.\n"
            "  --coef FILE.csv      the coefficients: the polynomial terms, then one per unique\n"
            "                       design point; tpsplnev reads it.\n"
            "  --leverage FILE.csv  the diagonal of the influence matrix.\n"
            "  --gcv FILE.csv       log10(n * lambda) and the GCV score at each --lambda value.\n"
            "  --summary FILE.csv   the summary table (label, value).\n"
            "  --plot FILE.svg      the fit of one or two variables, and the GCV scores.\n"
            "On a terminal, a fit of more than 1000 points shows its progress on standard error.\n";
    } else if (name == "tpsplnev") {
        // The coefficients belong to the unique points of the design, so COEF.csv can be evaluated
        // only together with the X.csv it was fitted to.
        text +=
            "Evaluates a thin-plate fit at new points.\n\n"
            "  NEW.csv              the points, with as many columns as the design.\n"
            "  X.csv COEF.csv       the design and the coefficients of the fit (tpspline --coef).\n"
            "  --out FILE.csv       the new points' coordinates and the value at each.  Default:\n"
            "                       standard output.\n";
    }
    return text + "\n" + kFilesHelp;
}

}  // namespace korcmd
