// The fit report as JSON, written with nlohmann::json: its strings are escaped and its
// numbers written so that they read back to the same double, and a reader gets the
// same structure from any JSON library.  Keys keep the order in which they are set.
#include "command/fit_report.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "command/errors.h"
#include "command/output_files.h"
#include "command/routine_arguments.h"
#include "command/smoothing_line.h"
#include "command/thin_plate_edge.h"

namespace korcmd {
namespace {

using Json = nlohmann::ordered_json;

// A number, or null where the fit has none (not finite).
Json number_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Given slopes take precedence: a request with both slopes and periodic set is reported as
// "slopes".
const char* ends_name(const SmoothingRequest& request) {
    if (request.slopes_given) return "slopes";
    return request.periodic ? "periodic" : "natural";
}

// The interpolation case breaks to the final return, so the switch needs no default and a compiler
// can still warn about an enumerator left out.
const char* choice_name(SmoothChoice choice) {
    switch (choice) {
    case SmoothChoice::given: return "given";
    case SmoothChoice::gcv: return "gcv";
    case SmoothChoice::df: return "df";
    case SmoothChoice::interpolation: break;
    }
    return "interpolation";
}

// Rows with a usable weight: every row without a weight column.
int64_t weighted_rows(const korhost::Matrix& data) {
    // The weight is the third column, so narrower data has none and every row counts.
    if (data.columns < 3) return data.rows;
    int64_t rows = 0;
    const size_t width = static_cast<size_t>(data.columns);
    for (size_t i = 0; i < static_cast<size_t>(data.rows); ++i) {
        const double w = data.numbers[i * width + 2];
        // Zero, negative and missing weights drop the row: weights 1, 0, 2 and missing count as 2
        // rows.
        if (w > 0.0 && !korhost::is_missing_value(w)) ++rows;
    }
    return rows;
}

// df, GCV, RSS and sigma of a smoothing fit; an interpolating fit has df = its points
// and no residual to estimate a variance from.
void add_smoothness(const CubicFitFacts& facts, Json* report) {
    Json& r = *report;
    r["smooth"] = facts.smooth;
    r["lambda"] = facts.r_lambda ? Json(*facts.r_lambda) : Json(nullptr);
    if (facts.criterion) {
        const CriterionValue& value = *facts.criterion;
        r["df"] = value.df;
        r["gcv"] = number_or_null(value.gcv);
        r["rss"] = value.rss;
        r["sigma"] = number_or_null(residual_sigma(value, facts.parametric ? 2 : 1));
    } else {
        // Without a criterion there are two cases: an interpolating fit still has a known df, its
        // number of distinct points, while a smoothing fit whose criterion could not be computed
        // gets null.
        r["df"] = facts.choice == SmoothChoice::interpolation ? Json(facts.distinct_points) : Json(nullptr);
        r["gcv"] = nullptr;
        r["rss"] = nullptr;
        r["sigma"] = nullptr;
    }
}

// Every key is set whatever the choice, with null or an empty array where nothing applies, so a
// reader finds the same keys in each cubic report.
void add_choice(const CubicFitFacts& facts, Json* report) {
    Json& r = *report;
    r["choice"] = choice_name(facts.choice);
    r["target_df"] = facts.choice == SmoothChoice::df ? Json(facts.target_df) : Json(nullptr);
    r["edge"] = facts.edge.empty() ? Json(nullptr) : Json(facts.edge);
    r["notes"] = Json::array();
    for (const std::string& note : facts.notes) r["notes"].push_back(note);
}

// The smooth end is written as "polynomial", the word the cubic report's edge uses too.
const char* thin_plate_edge_name(SearchEnd end) {
    switch (end) {
    case SearchEnd::interpolation: return "interpolating";
    case SearchEnd::smooth: return "polynomial";
    case SearchEnd::none: break;
    }
    return "none";
}

// Labels become keys, so a repeated label keeps its first place but takes the last value. Rows
// marked integer are stored as integers and print as 25, not 25.0.
Json summary_rows(const korhost::SummaryTable& table) {
    Json rows = Json::object();
    for (const korhost::SummaryRow& row : table.rows) {
        rows[row.label] = row.integer ? Json(static_cast<int64_t>(row.value)) : number_or_null(row.value);
    }
    return rows;
}

std::string text_of(const Json& report) { return report.dump(2) + "\n"; }

}  // namespace

// Takes the counts from the smoothing problem when one can be built, and otherwise from the rows
// themselves. The request, smooth value and criterion must already be in facts.
void complete_cubic_facts(const korhost::Matrix& data, bool smoothing, int64_t rows_before_merging,
                          CubicFitFacts* facts) {
    facts->parametric = facts->request.parametric;
    SmoothingProblem problem;
    std::string error;
    // Character data is tested first, so its numbers are never handed to the problem builder.
    if (!data.character && build_smoothing_problem(data.numbers.data(), data.rows, data.columns, facts->request,
                                                   &problem, &error)) {
        facts->parametric = problem.parametric;
        facts->distinct_points = problem.observations();
        facts->rows_used = smoothing ? problem.rows_used : rows_before_merging;
    } else {
        // Too few points for a smoothing criterion: every usable row is a point of its own.
        const int64_t rows = weighted_rows(data);
        // The closing row of a periodic fit repeats the first and is no point of its own: 10 rows
        // give 9 points. A single row is left as 1.
        facts->distinct_points = facts->request.periodic && rows > 1 ? rows - 1 : rows;
        facts->rows_used = smoothing ? rows : rows_before_merging;
    }
    // This must come after the branch above, which may replace the request's parametric flag with
    // the problem's own.
    if (facts->criterion && has_r_lambda(facts->request) && !facts->parametric) {
        facts->r_lambda = r_lambda(data, facts->smooth);
    }
}

// Only data is required. The helper returns null for a slot that is empty or past the end of the
// list, and its pointers lead into inputs, so they hold only as long as inputs does.
CubicFitFacts cubic_call_facts(const std::string& routine, const Inputs& inputs) {
    auto given = [&](size_t k) { return k < inputs.size() && inputs[k] ? &*inputs[k] : nullptr; };
    const korhost::Matrix& data = *inputs.at(kSplineData);
    const korhost::Matrix* smooth = given(kSplineSmooth);
    CubicFitFacts facts;
    facts.routine = routine;
    facts.data = data.name;
    facts.request = smoothing_request(given(kSplineType), given(kSplineSlope));
    // The emptiness test must precede the reading of numbers[0]. A smooth value below the smallest
    // one leaves the defaults in place: interpolation, with smooth 0.
    if (smooth != nullptr && !smooth->character && !smooth->numbers.empty() &&
        smooth->numbers[0] >= smallest_smoothing_value()) {
        facts.choice = SmoothChoice::given;
        facts.smooth = smooth->numbers[0];
        CriterionValue value;
        // If the criterion cannot be computed it stays unset, and the report then gives null for
        // df, GCV, RSS and sigma.
        if (smoothing_value(data, facts.request, facts.smooth, &value)) facts.criterion = value;
    }
    complete_cubic_facts(data, facts.choice != SmoothChoice::interpolation, weighted_rows(data), &facts);
    return facts;
}

// With RSS 16, residual df 2 and two coordinates this is sqrt(16 / 4) = 2. A residual df of 0
// gives infinity or NaN, which the cubic report writes as null.
double residual_sigma(const CriterionValue& value, int32_t coordinates) {
    return std::sqrt(value.rss / (coordinates * value.residual_df));
}

// The order of these assignments is the order of the keys in the file, and report_row passes the
// same order on to the script.
std::string cubic_report_text(const CubicFitFacts& facts) {
    Json report;
    report["routine"] = facts.routine;
    report["data"] = facts.data;
    report["n"] = facts.rows_used;
    report["distinct_points"] = facts.distinct_points;
    report["ends"] = ends_name(facts.request);
    report["kind"] = facts.parametric ? "parametric" : "ordinary";
    add_smoothness(facts, &report);
    add_choice(facts, &report);
    return text_of(report);
}

std::string thin_plate_report_text(const korhost::CallOutcome& outcome, const std::string& data,
                                   int32_t variables, int32_t lambda_count, const std::vector<std::string>& notes) {
    const ThinPlateSummary summary = read_thin_plate_summary(outcome);
    Json report;
    report["routine"] = "TPSPLINE";
    report["data"] = data;
    report["n"] = static_cast<int64_t>(summary.observations);
    report["distinct_points"] = static_cast<int64_t>(summary.unique_points);
    report["variables"] = variables;
    report["lambda"] = number_or_null(summary.lambda);
    report["log10_n_lambda"] = number_or_null(thin_plate_log_n_lambda(summary));
    report["df"] = number_or_null(thin_plate_effective_df(summary));
    report["gcv"] = number_or_null(thin_plate_gcv_score(summary));
    report["rss"] = number_or_null(summary.rss);
    report["sigma"] = number_or_null(std::sqrt(summary.rss / summary.trace));
    // Exactly one lambda counts as given; none or several count as a GCV search, and only a search
    // reports an edge.
    const bool searched = lambda_count != 1;
    report["choice"] = searched ? "gcv" : "given";
    report["edge"] = searched ? Json(thin_plate_edge_name(thin_plate_search_end(outcome))) : Json(nullptr);
    report["notes"] = Json::array();
    for (const std::string& note : notes) report["notes"].push_back(note);
    // Only the first table is used. Without one the key holds an empty object, so report_row can
    // still walk through it.
    report["summary"] = outcome.tables.empty() ? Json::object() : summary_rows(outcome.tables.front());
    return text_of(report);
}

// Tests the path in steps, from the cheapest to a real attempt at creating a file, and leaves
// nothing behind when it succeeds.
void check_report_path(const std::string& option, const std::string& path, const std::string& usage) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target(path);
    if (path.empty() || fs::is_directory(target, error)) {
        throw UsageError("option " + option + " " + path + ": cannot write the report there: it is a folder",
                         usage);
    }
    // A bare name such as "fit.json" has an empty parent path, so the current folder is checked in
    // its place.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (!fs::is_directory(folder, error)) {
        throw UsageError("option " + option + " " + path + ": cannot write the report: the folder " +
                             folder.string() + " does not exist",
                         usage);
    }
    // The file appears under a temporary name beside its place: the folder must take it.
    const fs::path probe = folder / (".korcurve-report-probe-" + target.filename().string());
    // Cleared so that a value left by an earlier call is not taken for the reason of this failure.
    // It is copied right after the open, before other calls can change it; if it is still 0, a
    // general text is used.
    errno = 0;
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    const int reason = errno;
    if (!out) {
        throw UsageError("option " + option + " " + path + ": cannot write the report: " +
                             (reason != 0 ? std::strerror(reason) : "the folder refuses new files"),
                         usage);
    }
    // The probe is closed before it is removed because Windows may refuse to delete an open file.
    // A failed removal is ignored.
    out.close();
    fs::remove(probe, error);
}

void write_report_file(const std::string& path, const std::string& text) {
    write_file_whole(path, [&](std::ostream& out) { out << text; });
}

// Works from the finished JSON text rather than from the facts, so one function serves both cubic
// and thin-plate reports and the script sees the numbers the file holds.
ReportRow report_row(const std::string& report_text) {
    const Json report = Json::parse(report_text);
    ReportRow row;
    auto add = [&](const std::string& name, const Json& value) {
        if (value.is_number()) {
            row.names.push_back(name);
            row.values.push_back(value.get<double>());
        } else if (value.is_null()) {
            // A null keeps its name and gets a missing value, so names and values stay the same
            // length and match by index.
            row.names.push_back(name);
            row.values.push_back(korhost::missing_value());
        } else if (value.is_string()) {
            row.texts.emplace_back(name, value.get<std::string>());
        }
    };
    for (const auto& item : report.items()) {
        if (item.key() == "summary") {
            // Summary rows are flattened into the same lists under their own labels. A label equal
            // to a top-level key therefore appears twice, as nothing here removes duplicates.
            for (const auto& line : item.value().items()) add(line.key(), line.value());
        } else if (item.key() != "notes") {
            add(item.key(), item.value());
        }
    }
    return row;
}

}  // namespace korcmd
