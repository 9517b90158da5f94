// The fit report (--report FILE.json) of spline, splinec and tpspline, and the script's
// fitinfo: every report meets the schema in expected/fit_report.schema.json; its
// numbers are those of the smoothing line, of the summary table and of the routine's
// own GCV result; a choice at an end of its range says so; a report that cannot be
// written is refused before the fit, and a failed run leaves none.
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "command_support.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::contains;
using cmdtest::number_after;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// A check of `value` against a schema of the JSON Schema keywords the report's schema
// uses: type (one or a list), enum, minimum, required, properties,
// additionalProperties: false, items, and $ref into the definitions.  Returns the
// first fault, empty when there is none.
class SchemaCheck {
public:
    explicit SchemaCheck(Json schema) : root_(std::move(schema)) {}

    std::string fault(const Json& schema, const Json& value, const std::string& where) const {
        if (schema.contains("$ref")) return fault(resolve(schema["$ref"]), value, where);
        if (schema.contains("type") && !type_matches(schema["type"], value)) {
            return where + ": type " + std::string(value.type_name()) + " where " + schema["type"].dump();
        }
        if (schema.contains("enum")) {
            bool found = false;
            for (const Json& allowed : schema["enum"]) found = found || allowed == value;
            if (!found) return where + ": " + value.dump() + " is none of " + schema["enum"].dump();
        }
        if (schema.contains("minimum") && value.is_number() && value.get<double>() < schema["minimum"].get<double>()) {
            return where + ": " + value.dump() + " below " + schema["minimum"].dump();
        }
        if (value.is_object()) return object_fault(schema, value, where);
        if (value.is_array() && schema.contains("items")) {
            for (size_t k = 0; k < value.size(); ++k) {
                std::string inner = fault(schema["items"], value[k], where + "[" + std::to_string(k) + "]");
                if (!inner.empty()) return inner;
            }
        }
        return "";
    }

    // The definition a report of `routine` must meet.
    const Json& definition(const std::string& routine) const {
        return root_["definitions"][routine == "TPSPLINE" ? "thin_plate" : "cubic"];
    }

    // The whole schema: exactly one of its definitions.
    std::string report_fault(const Json& report) const {
        int met = 0;
        std::string faults;
        for (const Json& choice : root_["oneOf"]) {
            std::string f = fault(choice, report, "report");
            if (f.empty()) ++met;
            faults += f + "; ";
        }
        return met == 1 ? "" : "meets " + std::to_string(met) + " definitions: " + faults;
    }

private:
    static bool type_matches(const Json& type, const Json& value) {
        if (type.is_array()) {
            for (const Json& one : type) {
                if (type_matches(one, value)) return true;
            }
            return false;
        }
        const std::string name = type.get<std::string>();
        if (name == "integer") return value.is_number_integer();
        if (name == "number") return value.is_number();
        if (name == "string") return value.is_string();
        if (name == "null") return value.is_null();
        if (name == "array") return value.is_array();
        if (name == "object") return value.is_object();
        return false;
    }

    std::string object_fault(const Json& schema, const Json& value, const std::string& where) const {
        if (schema.contains("required")) {
            for (const Json& key : schema["required"]) {
                if (!value.contains(key.get<std::string>())) return where + ": no " + key.dump();
            }
        }
        const Json none = Json::object();
        const Json& properties = schema.contains("properties") ? schema["properties"] : none;
        for (const auto& item : value.items()) {
            if (properties.contains(item.key())) {
                std::string inner = fault(properties[item.key()], item.value(), where + "." + item.key());
                if (!inner.empty()) return inner;
            } else if (schema.value("additionalProperties", true) == false) {
                return where + ": unexpected key \"" + item.key() + "\"";
            }
        }
        return "";
    }

    const Json& resolve(const Json& reference) const {
        const std::string text = reference.get<std::string>();
        const std::string prefix = "#/definitions/";
        return root_["definitions"][text.substr(prefix.size())];
    }

    Json root_;
};

const SchemaCheck& schema() {
    static const SchemaCheck check(Json::parse(cmdtest::read_text(cmdtest::expected("fit_report.schema.json"))));
    return check;
}

// Label -> value of a --summary CSV.
std::map<std::string, double> summary_csv(const std::string& text) {
    std::map<std::string, double> rows;
    for (const auto& row : cmdtest::parse_csv(text).rows) rows[row[0]] = std::stod(row[1]);
    return rows;
}

const char kLine[] = "x,y\n0,0.01\n1,0.99\n2,2.02\n3,2.98\n4,4.01\n5,5\n6,5.99\n7,7.01\n";
const char kSine[] = "x,y\n0,0\n1,0.84\n2,0.91\n3,0.14\n4,-0.76\n5,-0.96\n6,-0.28\n7,0.66\n8,0.99\n9,0.41\n";
// Ties at x = 2 and 5, and weights.
const char kWeighted[] = "x,y,w\n1,1.3,1\n2,0.7,2\n2,1.1,1\n3,2.4,1\n4,2.2,0.5\n5,3.9,1\n5,3.1,1\n6,4.4,3\n"
                         "7,4.0,1\n8,5.6,1\n";

class FitReportTest : public CommandTest {
protected:
    // Runs the command with --report and returns the report, checked against the schema.
    Json report_of(std::vector<std::string> args, cmdtest::RunResult* result) {
        args.push_back("--report");
        args.push_back("fit.json");
        *result = run(args);
        EXPECT_EQ(result->status, 0) << result->err;
        EXPECT_TRUE(exists("fit.json")) << result->err;
        Json report = Json::parse(read("fit.json"));
        EXPECT_EQ(schema().report_fault(report), "") << report.dump(2);
        return report;
    }
};

// Every smoothing fit's report holds the numbers of its smoothing line, bit for bit.
TEST_F(FitReportTest, CubicReportsCarryTheSmoothingLine) {
    write("noisy.csv", cmdtest::read_text(cmdtest::example("noisy.csv")));
    write("weighted.csv", kWeighted);
    write("curve.csv", cmdtest::read_text(cmdtest::example("closed_curve.csv")));
    struct Case {
        std::vector<std::string> args;
        const char* choice;
        const char* ends;
        const char* kind;
        bool lambda;
    };
    const Case cases[] = {
        {{"spline", "noisy.csv", "--smooth", "gcv"}, "gcv", "natural", "ordinary", true},
        {{"spline", "noisy.csv", "--smooth", "0.3"}, "given", "natural", "ordinary", true},
        {{"splinec", "noisy.csv", "--smooth", "df=5"}, "df", "natural", "ordinary", true},
        {{"spline", "weighted.csv", "--smooth", "gcv"}, "gcv", "natural", "ordinary", true},
        {{"spline", "noisy.csv", "--smooth", "gcv", "--type", "periodic"}, "gcv", "periodic", "ordinary", false},
        {{"spline", "noisy.csv", "--smooth", "1", "--slope", "10,-20"}, "given", "slopes", "ordinary", false},
        {{"splinec", "curve.csv", "--smooth", "0.01", "--type", "periodic,parametric"}, "given", "periodic",
         "parametric", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[3]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", "curve_out.csv"});
        cmdtest::RunResult fit;
        const Json report = report_of(args, &fit);
        EXPECT_EQ(report["choice"], c.choice);
        EXPECT_EQ(report["ends"], c.ends);
        EXPECT_EQ(report["kind"], c.kind);
        EXPECT_EQ(report["smooth"].get<double>(), number_after(fit.err, "smoothing: smooth=")) << fit.err;
        EXPECT_EQ(report["df"].get<double>(), number_after(fit.err, " df=")) << fit.err;
        EXPECT_EQ(report["gcv"].get<double>(), number_after(fit.err, " gcv=")) << fit.err;
        EXPECT_EQ(report["rss"].get<double>(), number_after(fit.err, " rss=")) << fit.err;
        if (c.lambda) {
            EXPECT_EQ(report["lambda"].get<double>(), number_after(fit.err, " lambda=")) << fit.err;
        } else {
            EXPECT_TRUE(report["lambda"].is_null());
            EXPECT_FALSE(contains(fit.err, "lambda=")) << fit.err;
        }
        // GCV = n RSS / (n - df)^2 defines n; sigma^2 = RSS / (n - df) per coordinate.
        const double n = report["n"].get<double>();
        const double df = report["df"].get<double>();
        const double rss = report["rss"].get<double>();
        EXPECT_NEAR(report["gcv"].get<double>(), n * rss / ((n - df) * (n - df)), 1e-12 * report["gcv"].get<double>());
        const double coordinates = c.kind == std::string("parametric") ? 2.0 : 1.0;
        EXPECT_NEAR(report["sigma"].get<double>(), std::sqrt(rss / (coordinates * (n - df))), 1e-12);
    }
}

// Rows, distinct points and an interpolating fit's report.
TEST_F(FitReportTest, CubicReportsCountRowsAndDistinctPoints) {
    write("weighted.csv", kWeighted);
    cmdtest::RunResult fit;
    Json smoothing = report_of({"spline", "weighted.csv", "--smooth", "0.5", "--out", "c.csv"}, &fit);
    EXPECT_EQ(smoothing["n"], 10);
    EXPECT_EQ(smoothing["distinct_points"], 8);
    EXPECT_EQ(smoothing["data"], "weighted.csv");
    // Interpolation: the rows on one x are merged into their mean; no residual variance.
    Json interpolating = report_of({"spline", "weighted.csv", "--out", "c.csv"}, &fit);
    EXPECT_EQ(interpolating["choice"], "interpolation");
    EXPECT_EQ(interpolating["n"], 10);
    EXPECT_EQ(interpolating["distinct_points"], 8);
    EXPECT_EQ(interpolating["df"], 8);
    EXPECT_EQ(interpolating["smooth"], 0.0);
    for (const char* key : {"gcv", "rss", "sigma", "lambda", "edge"}) EXPECT_TRUE(interpolating[key].is_null()) << key;
}

// The GCV choice at either end of its range, and inside it.
TEST_F(FitReportTest, CubicReportsSayWhereTheGcvChoiceLies) {
    write("line.csv", kLine);
    write("sine.csv", kSine);
    write("noisy.csv", cmdtest::read_text(cmdtest::example("noisy.csv")));
    const std::pair<const char*, const char*> cases[] = {
        {"line.csv", "polynomial"}, {"sine.csv", "interpolating"}, {"noisy.csv", "none"}};
    for (const auto& c : cases) {
        cmdtest::RunResult fit;
        const Json report = report_of({"spline", c.first, "--smooth", "gcv", "--nout", "2"}, &fit);
        EXPECT_EQ(report["edge"], c.second) << c.first << "\n" << fit.err;
        EXPECT_EQ(contains(fit.err, "note: the GCV choice lies at"), std::string(c.second) != "none") << fit.err;
    }
    cmdtest::RunResult fit;
    const Json by_df = report_of({"spline", "noisy.csv", "--smooth", "df=4", "--nout", "2"}, &fit);
    EXPECT_TRUE(by_df["edge"].is_null());
    EXPECT_EQ(by_df["target_df"], 4.0);
    EXPECT_NEAR(by_df["df"].get<double>(), 4.0, 1e-5);
}

// A report's notes are the notes the run printed, in order, a line each: the rows left
// out or merged, the columns taken, a choice at an end of its range, points of --at
// outside the data, whatever the routine noted; a run without notes has none.
TEST_F(FitReportTest, ReportsHoldEveryNoteTheRunPrinted) {
    write("sine.csv", kSine);
    write("noisy.csv", cmdtest::read_text(cmdtest::example("noisy.csv")));
    // A missing y, a missing and a negative weight, a tie at x = 4; R's row names.
    write("rough.csv", "x,y,w\n1,2,1\n2,NA,1\n3,5,NA\n4,4,1\n4,4.4,1\n5,7,-1\n6,6,1\n7,8,1\n");
    write("named.csv", "\"\",x,y\n\"1\",0,1\n\"2\",1,3\n\"3\",2,2\n\"4\",3,5\n\"5\",4,4\n");
    write("beyond.csv", "x\n-1\n3\n12\n");
    // A design in thousandths: GCV's lambda would lie below the range TPSPLINE searches.
    std::string small = "a,b,y\n";
    for (int i = 0; i < 7; ++i) {
        for (int j = 0; j < 7; ++j) {
            const double a = i / 6.0, b = j / 6.0;
            small += std::to_string(a * 1e-3) + "," + std::to_string(b * 1e-3) + "," +
                     std::to_string(a + b * b + 0.05 * std::sin(17.0 * (7 * i + j))) + "\n";
        }
    }
    write("small.csv", small);
    struct Case {
        std::vector<std::string> args;
        size_t notes;
    };
    const Case cases[] = {
        {{"spline", "rough.csv", "--out", "c.csv"}, 4},
        {{"spline", "named.csv", "--smooth", "1", "--out", "c.csv"}, 1},
        {{"spline", "sine.csv", "--smooth", "gcv", "--out", "c.csv"}, 1},
        {{"splinec", "sine.csv", "--smooth", "1", "--at", "beyond.csv", "--out", "c.csv"}, 1},
        {{"spline", "noisy.csv", "--smooth", "0.3", "--out", "c.csv"}, 0},
        {{"tpspline", "small.csv", "--x", "a,b", "--y", "y", "--fitted", "c.csv"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        cmdtest::RunResult fit;
        const Json report = report_of(c.args, &fit);
        std::vector<std::string> printed;
        std::istringstream lines(fit.err);
        for (std::string line; std::getline(lines, line);) {
            if (contains(line, "note:")) printed.push_back(line);
        }
        EXPECT_EQ(printed.size(), c.notes) << fit.err;
        ASSERT_EQ(report["notes"].size(), printed.size()) << report["notes"].dump(2) << "\n" << fit.err;
        for (size_t k = 0; k < printed.size(); ++k) EXPECT_EQ(report["notes"][k], printed[k]);
    }
}

// The thin-plate report: every summary row as --summary writes it, the effective df
// and sigma from them, and the GCV score equal to the routine's own at its choice.
TEST_F(FitReportTest, ThinPlateReportsCarryTheSummaryAndTheGcvScore) {
    const std::string x = cmdtest::example("surface_x.csv");
    const std::string y = cmdtest::example("surface_y.csv");
    struct Case {
        std::vector<std::string> lambda;
        const char* choice;
    };
    const Case cases[] = {{{}, "gcv"}, {{"--lambda", "-2"}, "given"}, {{"--lambda", "-3,-2,-1"}, "gcv"}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"tpspline", x, y, "--summary", "s.csv", "--gcv", "g.csv", "--fitted", "f.csv"};
        args.insert(args.end(), c.lambda.begin(), c.lambda.end());
        cmdtest::RunResult fit;
        const Json report = report_of(args, &fit);
        EXPECT_EQ(report["choice"], c.choice);
        const std::map<std::string, double> summary = summary_csv(read("s.csv"));
        ASSERT_EQ(summary.size(), 10u);
        ASSERT_EQ(report["summary"].size(), 10u);
        for (const auto& row : summary) EXPECT_EQ(report["summary"][row.first].get<double>(), row.second) << row.first;
        const double n = summary.at("Number of Observations");
        const double trace = summary.at("Trace of (I-A)");
        EXPECT_EQ(report["n"], n);
        EXPECT_EQ(report["distinct_points"], summary.at("Number of Unique Design Points"));
        EXPECT_EQ(report["variables"], 2);
        EXPECT_EQ(report["lambda"].get<double>(), summary.at("GCV Estimate of Lambda"));
        EXPECT_EQ(report["df"].get<double>(), n - trace);
        EXPECT_NEAR(report["sigma"].get<double>(), std::sqrt(summary.at("Sigma^2 Estimate")), 1e-15);
        const std::vector<double> scores = cmdtest::column(cmdtest::parse_csv(read("g.csv")), 1);
        if (c.lambda.size() != 2 || c.lambda[1].find(',') == std::string::npos) {
            // One score, at the lambda the fit uses: the routine's own evaluation.
            ASSERT_EQ(scores.size(), 1u);
            EXPECT_NEAR(report["gcv"].get<double>(), scores[0], 1e-12 * scores[0]);
        }
        EXPECT_EQ(report["edge"].is_null(), std::string(c.choice) == "given");
    }
}

// A report that cannot be written is an option error before any fit; a failed fit
// leaves no report.
TEST_F(FitReportTest, UnwritableReportsAreRefusedAndFailedRunsLeaveNone) {
    write("noisy.csv", cmdtest::read_text(cmdtest::example("noisy.csv")));
    fs::create_directories(dir_ / "folder");
    const std::pair<std::string, std::string> cases[] = {
        {"folder", "it is a folder"}, {"missing/fit.json", "the folder missing does not exist"}};
    for (const auto& c : cases) {
        for (const char* subcommand : {"spline", "tpspline"}) {
            std::vector<std::string> args = {subcommand, "noisy.csv", "--report", c.first, "--out", "c.csv"};
            if (std::string(subcommand) == "tpspline") args = {subcommand, "noisy.csv", "--x", "x", "--y", "y",
                                                               "--report", c.first, "--fitted", "c.csv"};
            const auto result = run(args);
            EXPECT_EQ(result.status, 2) << result.err;
            EXPECT_TRUE(contains(result.err, "option --report " + c.first + ": cannot write the report")) << result.err;
            EXPECT_TRUE(contains(result.err, c.second)) << result.err;
            EXPECT_TRUE(contains(result.err, "usage: korcurve " + std::string(subcommand))) << result.err;
            EXPECT_FALSE(exists("c.csv"));
        }
    }
    // The routine refuses the fit: no report appears, and an old one keeps its contents.
    write("two.csv", "x,y\n1,2\n1,3\n");
    write("fit.json", "old");
    const auto refused = run({"spline", "two.csv", "--report", "fit.json"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(read("fit.json"), "old");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename().string());
    for (const auto& name : left) EXPECT_FALSE(contains(name, ".part-") || contains(name, "probe")) << name;
}

// The script's fitinfo gives the numbers of the report of its last fit.
TEST_F(FitReportTest, FitinfoGivesTheReportsNumbers) {
    write("noisy.csv", cmdtest::read_text(cmdtest::example("noisy.csv")));
    cmdtest::RunResult fit;
    const Json cubic = report_of({"spline", "noisy.csv", "--smooth", "0.3", "--out", "c.csv"}, &fit);
    const Json surface = report_of({"tpspline", cmdtest::example("surface_x.csv"), cmdtest::example("surface_y.csv"),
                                    "--fitted", "f.csv"}, &fit);
    write("info.kor",
          "data = read(\"noisy.csv\");\n"
          "call SPLINE(fit, data, 0.3);\n"
          "write(fitinfo(), \"cubic.csv\", fitinfo(\"names\"));\n"
          "print fitinfo(\"ends\"), fitinfo(\"KIND\"), fitinfo(\"df\");\n"
          "x = read(\"" + cmdtest::example("surface_x.csv") + "\");\n"
          "y = read(\"" + cmdtest::example("surface_y.csv") + "\");\n"
          "call TPSPLINE(f, c, l, g, x, y);\n"
          "write(fitinfo(), \"surface.csv\", fitinfo(\"names\"));\n"
          "print fitinfo(\"Trace of (I-A)\");\n");
    const auto script = run({"run", "info.kor"});
    ASSERT_EQ(script.status, 0) << script.err;
    const struct {
        const char* file;
        const Json* report;
    } tables[] = {{"cubic.csv", &cubic}, {"surface.csv", &surface}};
    for (const auto& t : tables) {
        const cmdtest::Csv csv = cmdtest::parse_csv(read(t.file));
        ASSERT_EQ(csv.rows.size(), 1u) << t.file;
        for (size_t k = 0; k < csv.header.size(); ++k) {
            const std::string& name = csv.header[k];
            const Json& value = t.report->contains(name) ? (*t.report)[name] : (*t.report)["summary"][name];
            if (value.is_null()) {
                EXPECT_EQ(csv.rows[0][k], ".") << name;
            } else if (name != "data") {
                EXPECT_EQ(std::stod(csv.rows[0][k]), value.get<double>()) << t.file << " " << name;
            }
        }
    }
    EXPECT_TRUE(contains(script.out, "natural ordinary ")) << script.out;
    const auto early = run({"run", "-"}, "", "print fitinfo();\n");
    EXPECT_EQ(early.status, 1);
    EXPECT_TRUE(contains(early.err, "fitinfo: no fit yet")) << early.err;
}

}  // namespace
