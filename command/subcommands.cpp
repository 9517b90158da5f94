/*
 * Turns the words of one korcurve subcommand into input matrices, calls a numerical routine
 * through a ModuleSession and writes the results as CSV, to files or standard output, and as SVG
 * plots. A static table describes the operands and options, and both the parser and the runners
 * work from it. run_subcommand finds the entry, has parse_words check the words and sort them into
 * a ParsedWords, then picks one of three runners by routine name. Each runner fills its inputs by
 * routine position, makes the call and commits its OutputBatch as the last step. Faults leave as
 * exceptions, so a runner that returns has succeeded.
 */
#include "command/subcommands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "command/columns.h"
#include "command/csv.h"
#include "command/errors.h"
#include "command/output_files.h"
#include "command/plot/routine_plots.h"
#include "command/smoothing/automatic_smooth.h"
#include "command/routine_errors.h"
#include "command/status_line.h"
#include "command/thin_plate_edge.h"

namespace korcmd {
namespace {

// How an option's text becomes a matrix.
enum class ValueKind {
    Number,        // one number: 1 x 1
    NumberRow,     // numbers separated by commas: 1 x k
    NumberColumn,  // numbers separated by commas: k x 1
    CsvFile,       // a CSV file
    Special,       // read by the subcommand itself
};

struct InputOption {
    std::string flag;
    // Two options of one subcommand that share a nonzero position exclude each other; parse_words
    // enforces this, so a runner can store either without checking for the other.
    int position;  // the routine's input position, 1-based; 0: none
    ValueKind kind;
};

struct ResultOption {
    std::string flag;
    // Runners subtract 1 to index outcome.results.
    int result;  // the routine's result number, 1-based
};

struct Subcommand {
    std::string name;
    std::string routine;
    // parse_words demands exactly this many files; the names serve its error message.
    std::vector<std::string> operands;  // CSV files for input positions 1, 2, ...
    std::vector<InputOption> inputs;
    // For tpspline the first entry also goes to standard output when its flag is not given, while
    // the others are written on request only.
    std::vector<ResultOption> results;  // the first names the file for result 1
    std::vector<std::string> switches;  // options without a value
    // Makes parse_words accept --plot, which is in neither option list; summary does the same for
    // --summary.
    bool plot = false;
    bool summary = false;
    std::string usage;
};

// The table is built on the first call and lives until the program ends, so pointers into it, such
// as those from find_subcommand, stay valid.
const std::vector<Subcommand>& subcommands() {
    // Shared by spline and splinec. --slope and --end-derivatives both fill position 6 and so
    // exclude each other. --smooth has a position but is Special, because its text may be gcv or
    // df=K instead of a number.
    static const std::vector<InputOption> spline_inputs = {
        {"--x", 0, ValueKind::Special},      {"--y", 0, ValueKind::Special},
        {"--w", 0, ValueKind::Special},      {"--smooth", 2, ValueKind::Special},
        {"--delta", 3, ValueKind::Number},   {"--nout", 4, ValueKind::Number},
        {"--type", 5, ValueKind::Special},   {"--slope", 6, ValueKind::NumberRow},
        {"--end-derivatives", 6, ValueKind::Special},
    };
    // The order inside an entry matters: run_thin_plate takes --lambda as inputs[2] of the
    // tpspline entry and treats results[0] as the main result. Inserting an option before --lambda
    // means changing that index too.
    static const std::vector<Subcommand> list = {
        {"spline", "SPLINE", {"DATA.csv"}, spline_inputs, {{"--out", 1}}, {"--sort", "--at-data"}, true, false,
         std::string("korcurve spline DATA.csv [--x COL --y COL [--w COL]] ") + kSmoothOptionUsage +
             " [--delta D] [--nout N] "
         "[--type ENDS[,KIND]] [--slope A0,A1 | --end-derivatives D0,D1] [--sort] [--at-data] "
         "[--out FITTED.csv] [--plot FILE.svg]"},
        {"splinec", "SPLINEC", {"DATA.csv"}, spline_inputs, {{"--out", 1}, {"--coeff", 2}, {"--ends", 3}},
         {"--sort", "--at-data"}, true, false,
         std::string("korcurve splinec DATA.csv [--x COL --y COL [--w COL]] ") + kSmoothOptionUsage +
             " [--delta D] [--nout N] "
         "[--type ENDS[,KIND]] [--slope A0,A1 | --end-derivatives D0,D1] [--sort] [--at-data] "
         "[--out FITTED.csv] [--plot FILE.svg] [--coeff COEFF.csv] [--ends ENDS.csv]"},
        {"splinev", "SPLINEV", {"COEFF.csv"},
         {{"--delta", 2, ValueKind::Number}, {"--grid", 2, ValueKind::CsvFile}, {"--nout", 3, ValueKind::Number}},
         {{"--out", 1}}, {}, false, false,
         "korcurve splinev COEFF.csv [--delta D | --grid GRID.csv] [--nout N] [--out POINTS.csv]"},
        {"tpspline", "TPSPLINE", {"X.csv", "Y.csv"},
         {{"--x", 0, ValueKind::Special}, {"--y", 0, ValueKind::Special}, {"--lambda", 3, ValueKind::NumberColumn}},
         {{"--fitted", 1}, {"--coef", 2}, {"--leverage", 3}, {"--gcv", 4}}, {}, true, true,
         "korcurve tpspline (X.csv Y.csv | DATA.csv --x COLS --y COL) [--lambda V1,V2,...] [--fitted F.csv] "
         "[--coef C.csv] [--leverage L.csv] [--gcv G.csv] [--summary S.csv] [--plot FILE.svg]"},
        {"tpsplnev", "TPSPLNEV", {"NEW.csv", "X.csv", "COEF.csv"}, {}, {{"--out", 1}}, {}, false, false,
         "korcurve tpsplnev NEW.csv X.csv COEF.csv [--out VALUES.csv]"},
    };
    return list;
}

// Returns null for an unknown name; otherwise the pointer refers to the static table and must not
// be freed.
const Subcommand* find_subcommand(const std::string& name) {
    for (const auto& command : subcommands()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ',')) parts.push_back(part);
    // std::getline reports no empty field after a final comma, so it is added here: "1,2," gives
    // "1", "2" and "", and the empty part lets callers refuse the text. Empty text gives no parts.
    if (!text.empty() && text.back() == ',') parts.push_back("");
    return parts;
}

std::string trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    // Blank text ends here; going on would hand npos to substr, which throws std::out_of_range.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative for non-ASCII bytes, hence the cast to unsigned char.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct ParsedWords {
    std::vector<std::string> operands;
    // parse_words refuses empty texts, so a flag found here has at least one character of value.
    std::map<std::string, std::string> values;  // option flag -> its text
    std::set<std::string> switches;             // options without a value that were given

    // Null means the option was not given. The pointer refers into the map and holds as long as
    // this object lives and the entry stays.
    const std::string* value(const std::string& flag) const {
        auto found = values.find(flag);
        return found == values.end() ? nullptr : &found->second;
    }
    bool has(const std::string& flag) const { return switches.count(flag) != 0; }
};

// Walks the words once, separating switches, options with values and files, which may come in any
// order. The file count and the exclusive options can be judged only after that, so those checks
// follow the loop. A single "-" counts as a file; a longer word that starts with a dash counts as
// an option.
ParsedWords parse_words(const Subcommand& command, const std::vector<std::string>& words) {
    auto usage_error = [&](const std::string& text) { return UsageError(text, command.usage); };
    auto takes_value = [&](const std::string& flag) {
        for (const auto& option : command.inputs) {
            if (option.flag == flag) return true;
        }
        for (const auto& option : command.results) {
            if (option.flag == flag) return true;
        }
        // These flags are not in the table's lists because they name no routine input or result,
        // so they are recognised here.
        return (flag == "--plot" && command.plot) || (flag == "--summary" && command.summary) ||
               (flag == "--gcv-plot" && (command.routine == "SPLINE" || command.routine == "SPLINEC"));
    };
    auto is_switch = [&](const std::string& flag) {
        return std::find(command.switches.begin(), command.switches.end(), flag) != command.switches.end();
    };
    ParsedWords parsed;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.size() > 1 && word[0] == '-') {
            std::string flag = word;
            std::string value;
            bool inline_value = false;
            // The split is at the first equals sign, so the value may hold others: --smooth=df=5
            // gives the flag --smooth and the value df=5.
            size_t equals = word.find('=');
            if (equals != std::string::npos) {
                flag = word.substr(0, equals);
                value = word.substr(equals + 1);
                inline_value = true;
            }
            // Switches are tested before options with values so that they do not swallow the next
            // word, which may be a file name.
            if (is_switch(flag)) {
                if (inline_value) throw usage_error("option " + flag + " takes no value");
                // Repeating a switch has no further effect, since this is a set; repeating an
                // option with a value is an error below.
                parsed.switches.insert(flag);
                continue;
            }
            if (!takes_value(flag)) {
                throw usage_error("unknown option " + printable(flag) + " for " + command.name);
            }
            if (!inline_value) {
                if (i + 1 >= words.size()) throw usage_error("option " + flag + " needs a value");
                // The next word is taken even when it starts with a dash, so negative numbers
                // work: --lambda -3,-2 stores "-3,-2". Advancing i keeps the loop from reading
                // that word again.
                value = words[++i];
            }
            if (value.empty()) throw usage_error("option " + flag + " needs a value");
            if (parsed.values.count(flag)) throw usage_error("option " + flag + " is given twice");
            parsed.values[flag] = value;
        } else {
            parsed.operands.push_back(word);
        }
    }
    // A thin-plate fit reads its two matrices from one table when columns are chosen.
    const bool single_table = command.routine == "TPSPLINE" && (parsed.value("--x") || parsed.value("--y"));
    // Either --x or --y alone already reduces the count to one file; run_thin_plate then insists
    // on having both.
    const size_t wanted = single_table ? 1 : command.operands.size();
    if (parsed.operands.size() != wanted) {
        std::string expected;
        if (single_table) {
            expected = "DATA.csv";
        } else {
            for (const auto& operand : command.operands) expected += (expected.empty() ? "" : " ") + operand;
        }
        throw usage_error(command.name + " takes " + std::to_string(wanted) + (wanted == 1 ? " file" : " files") +
                          " (" + expected + "), given " + std::to_string(parsed.operands.size()));
    }
    // Compares each pair of the subcommand's options once. Position 0 is left out because it means
    // no routine input, and options such as --x and --y share it without conflict. For splinev,
    // --delta and --grid both have position 2, so giving both is refused.
    for (size_t a = 0; a < command.inputs.size(); ++a) {
        for (size_t b = a + 1; b < command.inputs.size(); ++b) {
            const auto& first = command.inputs[a];
            const auto& second = command.inputs[b];
            if (first.position != 0 && first.position == second.position && parsed.values.count(first.flag) &&
                parsed.values.count(second.flag)) {
                throw usage_error("options " + first.flag + " and " + second.flag + " cannot both be given");
            }
        }
    }
    return parsed;
}

// Keeps the numbers and drops the header; the matrix is named after the file.
korhost::Matrix read_matrix(const std::string& path) {
    korhost::Matrix matrix = read_csv_file(path).matrix;
    matrix.name = matrix_name_for(path);
    return matrix;
}

std::string upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Converts the text of a table option by its kind and names the matrix after the flag. For Special
// it yields no numbers, so callers have to leave those options out, as run_spline does.
korhost::Matrix option_matrix(const Subcommand& command, const InputOption& option, const std::string& text) {
    auto bad = [&](const std::string& what) {
        return UsageError("option " + option.flag + " needs " + what + ", not \"" + printable(text) + "\"",
                          command.usage);
    };
    korhost::Matrix matrix;
    switch (option.kind) {
    case ValueKind::Number: {
        double value;
        if (!parse_number(trim(text), &value)) throw bad("a number");
        matrix = korhost::Matrix::scalar(value);
        break;
    }
    case ValueKind::NumberRow:
    case ValueKind::NumberColumn: {
        std::vector<double> values;
        if (!parse_number_list(text, &values)) throw bad("numbers separated by commas");
        matrix = option.kind == ValueKind::NumberRow ? korhost::Matrix::row(values)
                                                     : korhost::Matrix::column(values);
        break;
    }
    case ValueKind::CsvFile:
        return read_matrix(text);
    case ValueKind::Special:
        break;
    }
    // Drops the two leading dashes, so --nout becomes NOUT. Flags in the table must therefore
    // start with exactly two dashes.
    matrix.name = upper(option.flag.substr(2));
    return matrix;
}

// The smoothing value of --smooth as the routine's argument.  Every reading of
// --smooth goes through here.
korhost::Matrix smooth_argument(const Subcommand& command, const std::string& text) {
    // gcv and df=K do not get this far: run_spline tries read_automatic_smooth first and comes
    // here only when it finds neither, so text that is not a number is a fault.
    double value;
    if (!parse_number(trim(text), &value)) {
        throw UsageError("option --smooth needs a number, gcv or df=K, not \"" + printable(text) + "\"",
                         command.usage);
    }
    korhost::Matrix matrix = korhost::Matrix::scalar(value);
    matrix.name = "SMOOTH";
    return matrix;
}

// The ends and kind of a spline fit, checked here so that a word the routine would
// misread (it looks for letters inside the text) is refused with the list.
struct SplineType {
    bool given = false;
    bool periodic = false;
    // Tells an explicit "ordinary" from no kind at all; in both cases parametric is false, but
    // type_argument passes a second element only for the explicit one.
    bool kind_given = false;
    bool parametric = false;
};

// Compares whole words after trimming and lower-casing, so " Periodic , Parametric" is accepted
// while "period" is refused. It must run before the checks in run_spline that depend on whether
// the fit is parametric.
SplineType read_type(const Subcommand& command, const std::string& text) {
    const std::string allowed =
        "ENDS is natural (the same as zero: zero second derivative at both ends) or periodic; "
        "KIND is ordinary (or function: y as a function of x) or parametric (a curve x(t), y(t))";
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
    // Index of the word that holds the kind. "parametric" alone sets it to 0. "periodic" alone
    // leaves it at 1, which is past the only word, so no kind is read. "natural,parametric" reads
    // the kind from word 1.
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

// Builds a text row of one or two elements: "natural,function" gives ZERO and ORDINARY, while
// "periodic" gives PERIODIC alone.
korhost::Matrix type_argument(const SplineType& type) {
    // The routine reads "ZE" or "PE" in the first element and "N" or "P" in the second.
    std::vector<std::string> texts = {type.periodic ? "PERIODIC" : "ZERO"};
    // Without a kind in the option text the second element is left out, and the choice is the
    // routine's.
    if (type.kind_given) texts.push_back(type.parametric ? "PARAMETRIC" : "ORDINARY");
    korhost::Matrix matrix = korhost::Matrix::text(1, static_cast<int32_t>(texts.size()), texts);
    matrix.name = "TYPE";
    return matrix;
}

// 180 divided by pi, for turning the radians of std::atan into degrees.
constexpr double kDegreesPerRadian = 57.295779513082320876798154814105;

// The status line's text for a thin-plate fit, when one is worth showing.
bool long_fit(const korhost::Matrix& x) { return x.rows > 1000 && StatusLine::wanted(); }

// A null path means standard output. That text is out as soon as it is flushed, before a runner
// goes on to plots or further files.
void write_result(const std::string* path, const korhost::Matrix& result, const std::vector<std::string>& header) {
    if (path != nullptr) {
        write_csv_file(*path, result, header);
    } else {
        write_csv(std::cout, result, header);
        std::cout.flush();
    }
}

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The fitted values of a spline fit at the data's own x, through SPLINEV on the
// fit's coefficients, in the order of `order` (the input row of each data row).
korhost::Matrix values_at_data(ModuleSession& session, const korhost::Matrix& data, const korhost::Matrix& coeff,
                               const std::vector<int64_t>& order) {
    // The data need at least two columns, x and y; a weight column may follow, so elements are
    // reached with the real width as the stride. The order vector must have one entry per row.
    const size_t rows = static_cast<size_t>(data.rows);
    const size_t width = static_cast<size_t>(data.columns);
    std::vector<double> grid(rows);
    for (size_t i = 0; i < rows; ++i) grid[i] = data.numbers[i * width];
    korhost::Matrix grid_matrix = korhost::Matrix::column(grid);
    grid_matrix.name = "X";
    // The x values go in as the second input, the same position that --grid of splinev fills.
    korhost::CallOutcome outcome = session.call("SPLINEV", {coeff, grid_matrix}, std::cerr, std::cerr);
    const korhost::Matrix& values = outcome.results.at(0);
    std::vector<double> table(rows * 3);
    for (size_t i = 0; i < rows; ++i) {
        // Puts each result back at its row in the input file. With x = 3, 1, 2 in the file,
        // sorting gives order = {1, 2, 0}, so the first sorted row, x = 1, is written to output
        // row 1, counted from 0.
        size_t to = static_cast<size_t>(order[i]);
        table[to * 3] = data.numbers[i * width];
        table[to * 3 + 1] = data.numbers[i * width + 1];
        // Should the routine return fewer rows than there are data, the rest of the fitted column
        // is filled with missing values instead of being read past the end.
        table[to * 3 + 2] = static_cast<int32_t>(i) < values.rows ? values.at(static_cast<int32_t>(i), 1)
                                                                   : korhost::missing_value();
    }
    return korhost::Matrix::numeric(static_cast<int32_t>(rows), 3, std::move(table));
}

// Runs both SPLINE and SPLINEC. The order is options, data columns, optional sorting, automatic
// smoothing, the fit and then the outputs; the automatic choice needs the final data as well as
// the type and slope inputs, so it cannot move further up.
int run_spline(ModuleSession& session, const Subcommand& command, const ParsedWords& parsed) {
    // Declared first so that it spans the whole run. An exception leaves the function without
    // reaching commit.
    OutputBatch outputs;
    const bool with_coefficients = command.routine == "SPLINEC";
    const bool at_data = parsed.has("--at-data");
    const bool sort = parsed.has("--sort");

    // Options first, so that a command-line fault is reported before any file is read.
    Inputs inputs(1);
    // Stores a matrix at a 1-based position, growing the vector when needed: place(5, ...) on one
    // element resizes it to five and leaves positions 2 to 4 empty. Growing can move the elements,
    // so references into inputs must not be held across a call.
    auto place = [&](int position, korhost::Matrix matrix) {
        if (inputs.size() < static_cast<size_t>(position)) inputs.resize(position);
        inputs[position - 1] = std::move(matrix);
    };
    // --smooth gcv or df=K: the value is chosen once the data are read.
    const std::string* smooth_text = parsed.value("--smooth");
    const AutomaticSmooth automatic =
        smooth_text != nullptr ? read_automatic_smooth(*smooth_text) : AutomaticSmooth();
    // When this is true, position 2 stays empty until the data are read, and it is filled just
    // before the fit.
    const bool choose_smooth = automatic.kind == AutomaticSmooth::gcv || automatic.kind == AutomaticSmooth::df;
    if (smooth_text != nullptr && !choose_smooth) place(2, smooth_argument(command, *smooth_text));
    if (parsed.value("--gcv-plot") != nullptr && !choose_smooth) {
        throw UsageError("option --gcv-plot draws the choice of --smooth gcv or --smooth df=K", command.usage);
    }
    // Handles the options whose text converts directly, here --delta, --nout and --slope. Special
    // ones have their own code around this loop.
    for (const auto& option : command.inputs) {
        const std::string* text = parsed.value(option.flag);
        if (text != nullptr && option.kind != ValueKind::Special) place(option.position, option_matrix(command, option, *text));
    }
    SplineType type;
    // Has to come before --end-derivatives, --sort and --at-data, since their checks read
    // type.parametric.
    if (const std::string* text = parsed.value("--type")) {
        type = read_type(command, *text);
        place(5, type_argument(type));
    }
    if (const std::string* text = parsed.value("--end-derivatives")) {
        std::vector<double> derivatives;
        if (!parse_number_list(*text, &derivatives) || derivatives.size() != 2 ||
            korhost::is_missing_value(derivatives[0]) || korhost::is_missing_value(derivatives[1])) {
            throw UsageError("option --end-derivatives needs two numbers D0,D1 (dy/dx at the first and the last "
                             "point), not \"" + printable(*text) + "\"",
                             command.usage);
        }
        if (type.parametric) {
            throw UsageError("option --end-derivatives is for ordinary fits; give --slope angles for a parametric one",
                             command.usage);
        }
        // The routine takes the tangent's direction in degrees.
        korhost::Matrix angles =
            korhost::Matrix::row({std::atan(derivatives[0]) * kDegreesPerRadian, std::atan(derivatives[1]) * kDegreesPerRadian});
        // The angles take the place that --slope would fill: --end-derivatives 0,1 gives atan(0) =
        // 0 and atan(1) = 0.7854 radians, so the row is 0 and 45 degrees.
        angles.name = "SLOPE";
        place(6, angles);
    }
    if (sort && type.parametric) {
        throw UsageError("option --sort is for ordinary fits: a parametric curve follows the rows' order", command.usage);
    }
    if (at_data && type.parametric) {
        throw UsageError("option --at-data is for ordinary fits (y as a function of x)", command.usage);
    }
    const std::string* x_choice = parsed.value("--x");
    const std::string* y_choice = parsed.value("--y");
    const std::string* w_choice = parsed.value("--w");
    // Comparing the two null tests is true when exactly one option is given; the message then
    // names the one that is absent.
    if ((x_choice == nullptr) != (y_choice == nullptr)) {
        throw UsageError(std::string("option ") + (x_choice ? "--y" : "--x") + " is needed with " +
                             (x_choice ? "--x" : "--y"),
                         command.usage);
    }
    if (w_choice != nullptr && x_choice == nullptr) {
        throw UsageError("option --w needs --x and --y as well", command.usage);
    }

    const std::string& data_path = parsed.operands[0];
    CsvTable table = read_csv_file(data_path);
    // Zero-based table columns in the order the routine expects: x, y, then an optional weight.
    std::vector<int> columns;
    if (x_choice != nullptr) {
        columns = find_columns(table, *x_choice, "--x", command.usage);
        std::vector<int> y = find_columns(table, *y_choice, "--y", command.usage);
        if (columns.size() != 1 || y.size() != 1) {
            throw UsageError("options --x and --y take one column each", command.usage);
        }
        columns.push_back(y[0]);
        if (w_choice != nullptr) {
            std::vector<int> w = find_columns(table, *w_choice, "--w", command.usage);
            if (w.size() != 1) throw UsageError("option --w takes one column", command.usage);
            columns.push_back(w[0]);
        }
    } else if (!table.header.empty() && table.matrix.columns >= 3) {
        // Reached only with a header and at least three columns, when no columns were named. The
        // choice is a guess from position, so it is announced on standard error, which keeps it
        // out of results on standard output.
        columns = {0, 1, 2};
        std::cerr << "korcurve: note: " << data_path << " has " << table.matrix.columns
                  << " columns; taking x = " << printable(column_name(table, 0, "column 1"))
                  << ", y = " << printable(column_name(table, 1, "column 2"))
                  << ", weight = " << printable(column_name(table, 2, "column 3"))
                  << " (choose others with --x, --y, --w)\n";
    } else {
        // A table without a header, or with one or two columns, goes to the routine with its
        // columns unchanged, whatever their number.
        for (int k = 0; k < table.matrix.columns; ++k) columns.push_back(k);
    }
    const std::string x_name = column_name(table, columns.size() > 0 ? columns[0] : -1, "x");
    const std::string y_name = column_name(table, columns.size() > 1 ? columns[1] : -1, "y");
    korhost::Matrix data = columns.size() == static_cast<size_t>(table.matrix.columns) && columns.size() <= 3 &&
                                   std::is_sorted(columns.begin(), columns.end())
                               ? std::move(table.matrix)
                               : take_columns(table, columns);
    // Releases the numbers left behind when columns were copied out. The rest of the table is
    // still needed to explain failures in terms of the file.
    table.matrix = korhost::Matrix();
    data.name = matrix_name_for(data_path);
    // order[i] is the input row of data row i. It starts as the identity, so later code can use it
    // whether or not the rows were sorted.
    std::vector<int64_t> order(static_cast<size_t>(data.rows));
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int64_t>(i);
    if (sort) order = sort_rows_by_first_column(&data);
    // data is empty after this move; from here on the rows are reached through inputs[0].
    inputs[0] = std::move(data);
    std::string smooth_title = smooth_text != nullptr ? trim(*smooth_text) : "";
    if (choose_smooth) {
        // Takes a zero-based index, so 4 and 5 are the type and slope of positions 5 and 6. It
        // returns null for an input that was not given. The pointers into inputs are used up
        // before place runs, which matters because place may resize the vector.
        auto given = [&](size_t k) { return k < inputs.size() && inputs[k] ? &*inputs[k] : nullptr; };
        place(2, automatic_smooth_input(*inputs[0], given(4), given(5), automatic, parsed.value("--gcv-plot"),
                                        std::cerr));
        // Shows the request and the chosen value together in the plot title: for --smooth gcv with
        // 12.5 chosen, the text is "gcv 12.5".
        smooth_title += " " + shortest_double(inputs[1]->numbers[0]);
    }

    // SPLINEC gives the coefficients that the values at the data need.
    const std::string routine = at_data ? "SPLINEC" : command.routine;
    korhost::CallOutcome outcome;
    try {
        outcome = session.call(routine, inputs, std::cerr, std::cerr);
    } catch (const RoutineError& error) {
        // Receives the table, the chosen columns and the row order, which together lead from an
        // element of the fitted matrix back to its place in the file.
        explain_spline_failure(error, routine, table, columns, order, parsed.values, *inputs[0]);
        throw;
    }
    const korhost::Matrix& fitted_data = *inputs[0];
    for (const auto& message : outcome.messages) {
        // The note tells of a curve the user did not ask for, so it is skipped when --type already
        // said parametric.
        if (message.number == 92 && !type.parametric) {
            std::cerr << "korcurve: note: " << parametric_switch_note(table, fitted_data, order, x_name) << '\n';
        }
    }

    // Five columns are the form knot, a, b, c, d, where y is a function of x; only then can the
    // curve be evaluated at a given x. The test comes before the first result is written.
    if (at_data && outcome.results.at(1).columns != 5) {
        throw CommandError("--at-data needs y as a function of x, but " + x_name +
                           " does not increase in " + data_path + "; give --sort to sort the rows by " + x_name);
    }
    std::vector<std::string> curve_header = {x_name, y_name};
    const std::string* out_path = parsed.value("--out");
    // The table at the data replaces the fitted curve in the main output. The plot and the --coeff
    // and --ends files still come from the fit itself.
    if (at_data) {
        korhost::Matrix values = values_at_data(session, fitted_data, outcome.results.at(1), order);
        write_result(out_path, values, {x_name, y_name, "fitted"});
    } else {
        write_result(out_path, outcome.results.at(0), curve_header);
    }
    if (with_coefficients) {
        for (const char* flag : {"--coeff", "--ends"}) {
            const std::string* path = parsed.value(flag);
            if (path == nullptr) continue;
            // flag is a char pointer, so one side is made a std::string to compare the text
            // instead of the addresses.
            int result = flag == std::string("--coeff") ? 2 : 3;
            const korhost::Matrix& matrix = outcome.results.at(result - 1);
            write_csv_file(*path, matrix, result_header(routine, result, matrix));
        }
    }
    if (const std::string* plot_path = parsed.value("--plot")) {
        // Uses the command's routine, not the local one, so a spline fit with --at-data is still
        // titled SPLINE although SPLINEC was called.
        std::string title = command.routine + " fit of " + file_name(data_path);
        const std::string* smooth = parsed.value("--smooth");
        title += smooth != nullptr ? ", smooth = " + smooth_title : ", interpolating";
        PlotPanel panel = spline_panel(title, fitted_data, outcome.results.at(0));
        panel.x_label = x_name;
        panel.y_label = y_name;
        write_svg_file(*plot_path, {panel});
    }
    outputs.commit();
    return 0;
}

// Fits a thin-plate spline to a design matrix and a response, taken either from chosen columns of
// one table or from two files. Both ways end with the same variables filled, so the code after the
// branch need not know which was used.
int run_thin_plate(ModuleSession& session, const Subcommand& command, const ParsedWords& parsed) {
    OutputBatch outputs;
    // The design and the response. A third element exists only with --lambda, which is why later
    // code tests the size before looking at inputs[2].
    Inputs inputs(2);
    if (const std::string* text = parsed.value("--lambda")) {
        inputs.resize(3);
        // This index 2 is the place of --lambda in the table's option list, not its routine
        // position, which is 3.
        inputs[2] = option_matrix(command, command.inputs[2], *text);
    }
    std::vector<std::string> x_names;
    std::string y_name = "y";
    const std::string* x_choice = parsed.value("--x");
    const std::string* y_choice = parsed.value("--y");
    std::string source;
    // Where each element of the design and the response came from, for messages.
    CsvTable x_table, y_table;
    std::vector<int> x_columns, y_columns;
    if (x_choice != nullptr || y_choice != nullptr) {
        if (x_choice == nullptr || y_choice == nullptr) {
            throw UsageError("options --x and --y go together: the design columns and the response column",
                             command.usage);
        }
        CsvTable table = read_csv_file(parsed.operands[0]);
        x_columns = find_columns(table, *x_choice, "--x", command.usage);
        std::vector<int> y_column = find_columns(table, *y_choice, "--y", command.usage);
        if (y_column.size() != 1) throw UsageError("option --y takes one column", command.usage);
        y_columns = y_column;
        for (size_t k = 0; k < x_columns.size(); ++k) {
            // The fallback names count from one: x1, x2 and so on.
            x_names.push_back(column_name(table, x_columns[k], "x" + std::to_string(k + 1)));
        }
        y_name = column_name(table, y_column[0], "y");
        inputs[0] = take_columns(table, x_columns);
        inputs[1] = take_columns(table, y_column);
        inputs[0]->name = "X";
        inputs[1]->name = "Y";
        source = file_name(parsed.operands[0]);
        // Drops the numbers before the table is copied, so x_table and y_table carry only what
        // messages need.
        table.matrix = korhost::Matrix();
        x_table = table;
        y_table = std::move(table);
    } else {
        x_table = read_csv_file(parsed.operands[0]);
        y_table = read_csv_file(parsed.operands[1]);
        for (int k = 0; k < x_table.matrix.columns; ++k) x_columns.push_back(k);
        y_columns = {0};
        for (int k = 0; k < x_table.matrix.columns; ++k) {
            x_names.push_back(column_name(x_table, k, x_table.matrix.columns == 1 ? "x" : "x" + std::to_string(k + 1)));
        }
        y_name = column_name(y_table, 0, "y");
        // The loops above count x_table.matrix.columns, so the matrices must not be moved out
        // before them.
        inputs[0] = std::move(x_table.matrix);
        inputs[1] = std::move(y_table.matrix);
        inputs[0]->name = matrix_name_for(parsed.operands[0]);
        inputs[1]->name = matrix_name_for(parsed.operands[1]);
        source = file_name(parsed.operands[1]);
    }
    const std::string* plot_path = parsed.value("--plot");
    // Tested before the call, so that a design that cannot be drawn is refused without waiting for
    // a fit.
    if (plot_path != nullptr && inputs[0]->columns != 1 && inputs[0]->columns != 2) {
        throw CommandError("--plot draws fits of one or two variables; the design has " +
                           std::to_string(inputs[0]->columns) + " columns");
    }

    korhost::CallOutcome outcome;
    {
        // The enclosing block destroys the status line before notes and results are written. It is
        // created only above 1000 rows; a fit of exactly 1000 points gets none.
        std::unique_ptr<StatusLine> status;
        if (long_fit(*inputs[0])) {
            const int32_t variables = inputs[0]->columns;
            status = std::make_unique<StatusLine>("TPSPLINE: " + std::to_string(inputs[0]->rows) + " points, " +
                                                  std::to_string(variables) +
                                                  (variables == 1 ? " variable" : " variables"));
        }
        try {
            outcome = session.call("TPSPLINE", inputs, std::cerr, std::cerr);
        } catch (const RoutineError& error) {
            // Ends the status line first, so that it does not mix with the explanations on
            // standard error.
            status.reset();
            explain_missing_value(error, {{&*inputs[0], &x_table, &x_columns}, {&*inputs[1], &y_table, &y_columns}});
            if (inputs.size() >= 3 && inputs[2]) {
                // Reports at most one missing value: the message quotes the whole option text, so
                // repeating it would add nothing.
                for (double value : inputs[2]->numbers) {
                    if (!korhost::is_missing_value(value)) continue;
                    std::cerr << "korcurve: option --lambda " << printable(*parsed.value("--lambda"))
                              << ": the values of log10(n*lambda) must be numbers; TPSPLINE return code "
                              << error.code << '\n';
                    break;
                }
            }
            throw;
        }
    }
    // Passes the number of --lambda values, or 0 when the option was not given.
    note_thin_plate_edge(outcome, inputs.size() >= 3 && inputs[2] ? inputs[2]->rows : 0, std::cerr);

    // Indexed by result number minus 1. The last entry has two names because the scores are
    // written with a column for log10(n*lambda) in front.
    const std::vector<std::string> headers[] = {
        {"fitted"}, {"coef"}, {"leverage"}, {"log10_n_lambda", "gcv"}};
    for (size_t k = 0; k < command.results.size(); ++k) {
        const ResultOption& option = command.results[k];
        const std::string* path = parsed.value(option.flag);
        // Only the first result falls back to standard output; the others are skipped without a
        // path.
        if (path == nullptr && k != 0) continue;
        const korhost::Matrix& result = outcome.results.at(option.result - 1);
        if (option.result == 4) {
            // The scores beside the log10(n*lambda) values they were computed for.
            std::vector<double> table;
            const korhost::Matrix* grid = inputs.size() >= 3 && inputs[2] ? &*inputs[2] : nullptr;
            std::optional<double> chosen = chosen_log_n_lambda(outcome);
            for (int32_t i = 0; i < result.rows; ++i) {
                // Row i is paired with the i-th --lambda value: -3,-2,-1 gives three rows starting
                // with those numbers. Without the option the chosen value is used, and if there is
                // none either, the cell is a missing value.
                double at = grid != nullptr && i < grid->rows ? grid->numbers[i]
                                                               : (chosen ? *chosen : korhost::missing_value());
                table.push_back(at);
                table.push_back(result.numbers[i]);
            }
            write_result(path, korhost::Matrix::numeric(result.rows, 2, std::move(table)), headers[3]);
            continue;
        }
        write_result(path, result, headers[option.result - 1]);
    }
    if (plot_path != nullptr) {
        std::vector<PlotPanel> panels;
        panels.push_back(thin_plate_panel(session, "TPSPLINE fit of " + source, *inputs[0], *inputs[1],
                                          outcome.results.at(1), std::cerr));
        // Refers into panels, so it must not be used after the next push_back, which may move the
        // elements.
        PlotPanel& fit = panels.back();
        if (std::optional<double> chosen = chosen_log_n_lambda(outcome)) {
            fit.title += ", log10(n lambda) = " + format_short(*chosen, 4);
        }
        // With one variable the response is the vertical axis. With two, both axes belong to the
        // design, and the response's name goes to the first map, if there is one.
        if (inputs[0]->columns == 1) {
            fit.x_label = x_names.at(0);
            fit.y_label = y_name;
        } else {
            fit.x_label = x_names.at(0);
            fit.y_label = x_names.at(1);
            if (!fit.maps.empty()) fit.maps.front().label = y_name;
        }
        // The score curve needs at least two --lambda values; a single one would be just a point.
        if (inputs.size() >= 3 && inputs[2] && inputs[2]->rows > 1) {
            panels.push_back(gcv_panel(*inputs[2], outcome.results.at(3), chosen_log_n_lambda(outcome)));
        }
        write_svg_file(*plot_path, panels);
    }
    if (const std::string* path = parsed.value("--summary")) {
        if (outcome.tables.empty()) {
            throw CommandError("TPSPLINE wrote no summary table; " + *path + " was not written");
        }
        write_summary_csv(*path, outcome.tables.front());
    }
    outputs.commit();
    return 0;
}

// Evaluates an existing fit for SPLINEV and TPSPLNEV. Numeric options are converted first, then
// the operand files are read, then the files named by options, so a malformed number is reported
// before a file is opened.
int run_evaluation(ModuleSession& session, const Subcommand& command, const ParsedWords& parsed) {
    OutputBatch outputs;
    Inputs inputs(command.operands.size());
    for (const auto& option : command.inputs) {
        const std::string* text = parsed.value(option.flag);
        if (text == nullptr || option.kind == ValueKind::CsvFile) continue;
        korhost::Matrix matrix = option_matrix(command, option, *text);
        // Options may lie beyond the operands: splinev has one file, so --nout at position 3 grows
        // the vector to three and leaves position 2 empty unless --delta or --grid fills it.
        if (inputs.size() < static_cast<size_t>(option.position)) inputs.resize(option.position);
        inputs[option.position - 1] = std::move(matrix);
    }
    std::vector<CsvTable> tables;
    for (size_t k = 0; k < command.operands.size(); ++k) {
        tables.push_back(read_csv_file(parsed.operands[k]));
        // Copied, not moved, because the tables are used again after the call, for the failure
        // text and for the coordinates of the new points.
        inputs[k] = tables.back().matrix;
        inputs[k]->name = matrix_name_for(parsed.operands[k]);
    }
    // Stays empty when no CSV option is given, and is passed to the failure explanation in that
    // state too.
    CsvTable grid_table;
    for (const auto& option : command.inputs) {
        const std::string* text = parsed.value(option.flag);
        if (text == nullptr || option.kind != ValueKind::CsvFile) continue;
        if (inputs.size() < static_cast<size_t>(option.position)) inputs.resize(option.position);
        grid_table = read_csv_file(*text);
        inputs[option.position - 1] = grid_table.matrix;
        inputs[option.position - 1]->name = matrix_name_for(*text);
    }
    korhost::CallOutcome outcome;
    try {
        outcome = session.call(command.routine, inputs, std::cerr, std::cerr);
    } catch (const RoutineError& error) {
        if (command.routine == "SPLINEV") explain_splinev_failure(error, tables[0], grid_table, parsed.values);
        throw;
    }
    const korhost::Matrix& result = outcome.results.at(0);
    std::vector<std::string> header = result_header(command.routine, 1, result);
    if (command.routine == "TPSPLNEV") {
        // The new points' coordinates beside their values.
        const CsvTable& points = tables[0];
        const size_t d = static_cast<size_t>(points.matrix.columns);
        header.clear();
        for (size_t k = 0; k < d; ++k) {
            header.push_back(column_name(points, static_cast<int>(k), d == 1 ? "x" : "x" + std::to_string(k + 1)));
        }
        header.push_back("value");
        std::vector<double> table;
        table.reserve(static_cast<size_t>(result.rows) * (d + 1));
        for (int32_t i = 0; i < result.rows; ++i) {
            for (size_t k = 0; k < d; ++k) {
                // Elements lie row after row, so with d = 2 the row i = 3 is read from numbers[6]
                // and numbers[7]. A result row without a matching point gets missing coordinates.
                table.push_back(i < points.matrix.rows ? points.matrix.numbers[static_cast<size_t>(i) * d + k]
                                                       : korhost::missing_value());
            }
            // Takes the first column of the result, whatever its width.
            table.push_back(result.numbers[static_cast<size_t>(i) * static_cast<size_t>(result.columns)]);
        }
        write_result(parsed.value("--out"),
                     korhost::Matrix::numeric(result.rows, static_cast<int32_t>(d + 1), std::move(table)), header);
    } else {
        write_result(parsed.value("--out"), result, header);
    }
    outputs.commit();
    return 0;
}

}  // namespace

// Accepts the text only if each field between commas is a number; "1,,2", "1,2," and empty text
// are refused. On failure *values may hold the numbers read so far, so it is meaningful only after
// a true return.
bool parse_number_list(const std::string& text, std::vector<double>* values) {
    values->clear();
    for (const auto& part : split_commas(text)) {
        double value;
        std::string field = trim(part);
        if (field.empty() || !parse_number(field, &value)) return false;
        values->push_back(value);
    }
    return !values->empty();
}

std::string matrix_name_for(const std::string& path) {
    std::string stem = std::filesystem::path(path).stem().string();
    // "data/run.csv" gives "run" and "a.b.csv" gives "a.b". A path that ends in a slash has no
    // stem, and the path itself is used so that the name is not empty.
    return stem.empty() ? path : stem;
}

bool is_subcommand(const std::string& name) { return find_subcommand(name) != nullptr; }

// An unknown name gives an empty string, not an error.
std::string subcommand_usage(const std::string& name) {
    const Subcommand* command = find_subcommand(name);
    return command != nullptr ? command->usage : "";
}

std::vector<std::string> all_usage_lines() {
    std::vector<std::string> lines;
    for (const auto& command : subcommands()) lines.push_back(command.usage);
    // These forms are not in the subcommand table, so their lines have to be kept up to date by
    // hand.
    lines.push_back("korcurve run SCRIPT");
    lines.push_back("korcurve [demo] [--plots DIR] [--examples DIR]");
    lines.push_back("korcurve SUBCOMMAND --help | korcurve --version");
    return lines;
}

// Column names for a routine's numbered result. For spline coefficients the number alone is not
// enough and the width decides; a combination not listed gives an empty header.
std::vector<std::string> result_header(const std::string& routine, int result, const korhost::Matrix& matrix) {
    if (routine == "SPLINE" || routine == "SPLINEC" || routine == "SPLINEV") {
        if (result == 1) return {"x", "y"};
        // Nine columns are the parametric form: the parameter t, then four coefficients each for
        // x(t) and y(t).
        if (result == 2 && matrix.columns == 9) return {"t", "ax", "bx", "cx", "dx", "ay", "by", "cy", "dy"};
        if (result == 2) return {"knot", "a", "b", "c", "d"};
        if (result == 3) return {"angle_first", "angle_last"};
    }
    if (routine == "TPSPLINE") {
        static const char* names[] = {"fitted", "coef", "leverage", "gcv"};
        // The range test keeps the index inside the four names.
        if (result >= 1 && result <= 4) return {names[result - 1]};
    }
    if (routine == "TPSPLNEV" && result == 1) return {"value"};
    return {};
}

// Entry point for one subcommand. The last return takes a routine not matched above, so a new
// table entry lands in run_evaluation unless it gets its own branch here.
int run_subcommand(ModuleSession& session, const std::string& name, const std::vector<std::string>& words) {
    const Subcommand* command = find_subcommand(name);
    if (command == nullptr) throw UsageError("unknown subcommand " + printable(name), "");
    ParsedWords parsed = parse_words(*command, words);
    if (command->routine == "SPLINE" || command->routine == "SPLINEC") return run_spline(session, *command, parsed);
    if (command->routine == "TPSPLINE") return run_thin_plate(session, *command, parsed);
    return run_evaluation(session, *command, parsed);
}

}  // namespace korcmd
